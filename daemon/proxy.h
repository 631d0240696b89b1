// Browser settings: the preference lines of Firefox's user.js, written into
// every Firefox profile directory of the user and read back from the first
// one whose name contains "default".
//
// The daemon runs as root and writes into a tree the user owns: every
// directory below the home directory is opened without following symbolic
// links, user.js is replaced by a rename (never written through an existing
// link) and given to the owner of its profile directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

#include "common/records.h"

// Whose browser gets the settings. The daemon's login name when it has one;
// otherwise the user of the requesting client (requester, when not root);
// otherwise the users of the active local graphical sessions (logind's
// session records); otherwise the effective user. Started by systemd the
// daemon has no login name and runs as root: without this the settings went
// to root's Firefox instead of the desktop user's.
std::vector<std::string> lm_proxy_users(uid_t requester);
// The users of the active, local, graphical sessions of logind's session
// records (/run/systemd/sessions, below the root), in record order.
std::vector<std::string> lm_desktop_users();
// The first of lm_proxy_users for the request being handled; "" when none.
std::string lm_proxy_user();
// A user's Firefox directory ("/root/.mozilla/firefox/" for root,
// "/home/<user>/.mozilla/firefox/" otherwise; with the root prefix), or ""
// for no user; lm_firefox_dir: that of lm_proxy_user().
std::string lm_firefox_dir_of(const std::string &user);
std::string lm_firefox_dir();

// The user.js text for a profile's browser settings.
std::string lm_proxy_prefs(const LocationProfile &p);

// Write user.js into every profile directory of each of lm_proxy_users'
// Firefox directories: 0 when one could be listed, else -1.
int lm_proxy_set_config(const LocationProfile *p);
// Write dir + "/user.js": 0, or -1 when it could not be created.
int lm_apply_proxy(const char *dir, const LocationProfile *p);
// Read the first profile directory whose name contains "default": 0 when
// the Firefox directory could be listed, else -1.
int lm_proxy_get_config(LocationProfile *p);
// Read dir + "/user.js" into the browser settings: 0, or -1.
int lm_get_proxy(const char *dir, LocationProfile *p);
// The value of key in a preference line, copied into value (size bytes):
// 1 when the key occurs, 0 when not, -1 for a null argument.
int get_value_from_proxy(char *value, size_t size, const char *line, const char *key);
