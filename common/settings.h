// The key=value settings file shared by all programs. A key includes its
// '='; a line matches a key only when it starts with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The daemon's and the desktop programs' readings (text after the key, and
// the last line-length minus key-length characters) are the same text now
// that a key must start its line; the flavour names the caller.
enum class SettingFlavour {
  Daemon,
  Gui,
};

// Value of the first line starting with key, or nothing (no line, no file).
// Never waits for a lock someone who is not a manager can take: root and
// the managers read under the writers' lock (shared), everyone else reads
// without a lock and reads again while the file changes under the read.
std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour);

// Replace every line starting with key by key+value (append when none does) and
// rewrite the file: atomically, keeping its group and mode (without write
// rights for others), or in place when the writer may change the file but
// not its folder. Writers hold the writers' lock (SettingsLock), so no
// change is lost; a reader never sees a half-written file. A file this
// call creates gets lm_settings_new_file_owner(). With create=false a
// missing file is left missing. Returns 0, or -1 when the file could not
// be written (errno).
int setting_write(const std::string &path, std::string_view key, std::string_view value,
                  bool create);

// The writers' lock of a settings file: flock on a separate file next to it
// (<path>.lock) that only root and the managers can open (root:managers
// 0640, or root:root 0600 without a managers' group). A lock on the
// settings file itself could be taken by anyone who can read it. Root
// creates the lock file when it is missing and replaces one that others
// could open; anyone else who cannot open it (not a manager, or no lock
// file yet) goes on without the lock (held() is false).
class SettingsLock {
public:
  SettingsLock(const std::string &settings_path, bool exclusive);
  ~SettingsLock();
  SettingsLock(const SettingsLock &) = delete;
  SettingsLock &operator=(const SettingsLock &) = delete;
  bool held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// Path of the writers' lock file of a settings file.
std::string setting_lock_path(const std::string &settings_path);

// The same operations on text, for the file functions and for tests.
std::optional<std::string> setting_parse(std::string_view content, std::string_view key,
                                         SettingFlavour flavour);
std::string setting_replace(std::string_view content, std::string_view key,
                            std::string_view value);

// Settings keys.
#define KEY_CUR_PROFILE "curProfile="
#define KEY_RF "rf="
#define KEY_SAVELOG "savelog="
#define KEY_APPLY_WITHOUT_ROOT "appleyWithoutRoot="
#define KEY_DISPLAY_PROCESS "displayProcess="
#define KEY_ALLOW_LOCPOP "allowLocpop="
#define KEY_AUTORUN "autoRun="
// The wired adapter to use when the machine has several (an interface name).
#define KEY_ETH_ADAPTER "ethAdapter="
