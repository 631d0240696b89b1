// Who may change the machine's networking: the managers are root and the
// members of the system group "lumetra". Shared by the daemon (which checks
// every request) and the desktop programs (which open read-only for others).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Name of the managers' group.
#define LM_MANAGERS_GROUP "lumetra"

// What a refused caller is told (desktop programs and lmctl).
#define LM_NOT_ALLOWED_TEXT "Only members of the group lumetra may change location profiles"

// Gid of the managers' group (the group database is read at most once a
// second, so a group made or removed while the daemon runs takes effect
// within a second); nothing when the system has no such group.
std::optional<gid_t> lm_managers_gid();

// Tests: replace the group lookup (an empty function restores the real one,
// getgrnam_r).
using GroupLookup = std::function<std::optional<gid_t>(const std::string &name)>;
void lm_set_group_lookup(GroupLookup lookup);

// Is a caller with these credentials a manager? Root always; others when
// their primary or one of their supplementary groups is the managers' group.
bool lm_is_manager(uid_t uid, gid_t gid, const std::vector<gid_t> &groups);

// Is this process a manager (effective uid, effective gid, getgroups)?
bool lm_self_is_manager();

// May the daemon take decisions from the settings file? Only when no one
// but root and the managers can change it: owned by root, not writable by
// others, and writable by its group only when that group is root's or the
// managers'.
bool lm_settings_file_trusted(const std::string &path);

// Bring an existing settings file to owner root, group managers (mode
// 0664), or, without a managers' group, root:root 0644, as a new file with
// the same content (descriptors opened on the old one write nowhere). When
// others than root and the managers could write the old file,
// "appleyWithoutRoot=" is set back to false (*reset_apply tells). Also
// makes the writers' lock file (SettingsLock). Only root can; 0, or -1
// (errno) when it could not. A missing file stays missing (0).
int lm_secure_settings_file(const std::string &path, bool *reset_apply = nullptr);

// Mode and group a settings file gets when it is created by this process:
// 0664 and the managers' group when there is one and the process may give
// it, else the process's own group (0664 for a manager, 0644 for root
// without a managers' group).
struct SettingsFileOwner {
  mode_t mode;
  gid_t gid; // (gid_t)-1: leave as created
};
SettingsFileOwner lm_settings_new_file_owner();

// ---------------------------------------------------------------- root actions

// The fixed command line of a root action (LmRootAction), below
// LUMETRA_ROOT: the radio tool's verbs and the start-up script's restart,
// as the desktop programs run them. Empty for an unknown action.
std::string lm_root_action_command(uint32_t action);
// The action whose fixed command line this is, or 0 for any other line.
uint32_t lm_root_action_for(const std::string &command);
// Short name of an action for traces and the error log ("setradioon").
const char *lm_root_action_name(uint32_t action);
