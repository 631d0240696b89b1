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

#include "common/records.h"

// The login name, or the effective user's name when there is none; "" when
// neither gives a usable name.
std::string lm_proxy_user();
// The user's Firefox directory ("/root/.mozilla/firefox/" for root,
// "/home/<user>/.mozilla/firefox/" otherwise; with the root prefix), or ""
// when no user name can be determined.
std::string lm_firefox_dir();

// The user.js text for a profile's browser settings.
std::string lm_proxy_prefs(const LocationProfile &p);

// Write user.js into every profile directory of the user's Firefox
// directory: 0 when the directory could be listed, else -1.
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
