// The key=value settings file shared by all programs. A key includes its
// '='; a line matches a key when it contains it anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class SettingFlavour {
  Daemon, // value = text after the key up to the end of the line
  Gui,    // value = last (line length - key length) characters of the line
};

// Value of the first line containing key, or nothing (no line, no file).
std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour);

// Replace every line containing key by key+value (append when none does) and
// rewrite the file atomically with mode 0666. With create=false a missing
// file is left missing. Returns 0, or -1 when the file could not be written.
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
