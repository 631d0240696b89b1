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
std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour);

// Replace every line starting with key by key+value (append when none does) and
// rewrite the file: atomically, keeping its group and mode (without write
// rights for others), or in place when the writer may change the file but
// not its folder. Writers and readers lock the file, so no change is lost
// and no half-written file is read. A file this call creates gets
// lm_settings_new_file_owner(). With create=false a missing file is left
// missing. Returns 0, or -1 when the file could not be written (errno).
int setting_write(const std::string &path, std::string_view key, std::string_view value,
                  bool create);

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
