// Utilities shared by the desktop programs: which program runs, the
// settings file, commands with root rights, waiting for the daemon, the
// context help, address text and the defaults of a new profile.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/fields.h"
#include "common/records.h"

// ---------------------------------------------------------------- program

// The three programs carry the same code; a few functions behave
// differently in one of them.
enum class GuiProgram { Lm, LmBack, Locpop };
void SetGuiProgram(GuiProgram program);
GuiProgram CurrentGuiProgram();

// Bus debug flag: 1 when the first command-line argument is exactly "-d".
extern uint8_t BusDebugFlag;
uint8_t ParseDebugFlag(int argc, char **argv);

// Fixed paths (below LUMETRA_ROOT).
std::string SettingFilePath(); // /opt/orvex/lm/cfg/setting.conf
std::string LockFilePath();    // /opt/orvex/lm/cfg/lock.lm
std::string PictureDir();      // /opt/orvex/lm/bin/resource/gifs/
// A picture of the resource folder by its file name; when that file is
// missing, the same name ending in ".png" is tried. Empty when neither exists.
QString PicturePath(const QString &name);

// ---------------------------------------------------------------- names

// Profile names and other record texts <-> Qt text (UTF-8).
template <size_t N> inline QString FieldText(const char (&field)[N]) {
  return QString::fromStdString(lm_get_text(field));
}
inline std::string NameBytes(const QString &text) {
  return text.toStdString();
}

// ---------------------------------------------------------------- settings

// Value of the first line of the file that contains key anywhere: the last
// (line length - key length) characters of that line; empty when no line
// does. A missing file is created empty first (managers' group, 0664; see
// docs/rights.md).
std::string ReadSetting(const std::string &path, const std::string &key);
// True only for the exact value "true".
bool ReadBoolSetting(const std::string &path, const std::string &key);
// Replace every line containing key by key + value, or append it; the file
// is rewritten whole (atomically, or in place by a manager who may not
// write the folder). Nothing happens for an empty path or key.
void WriteSetting(const std::string &path, const std::string &key, const std::string &value);
void WriteBoolSetting(const std::string &path, const std::string &key, bool value);

// ---------------------------------------------------------------- commands

// Runs a command line; returns its wait status or -1.
using GuiCmdRunner = std::function<int(const std::string &cmdline)>;

// Runs a fixed command line with root rights and waits for it; true when it
// ran and succeeded. A program that runs as root runs it itself: the line
// gets " 2>/dev/null" when it contains "echo", "cat" or "sed", else
// " &>/dev/null". Any other program sends the matching root action
// (lm_root_action_for) to the daemon, which runs it for the managers only;
// a refusal or failure is shown to the user; a line that is no root action
// is never run.
bool RunAsRoot(const std::string &command);
// The same for what a program does on its own, not at the user's word (the
// switch notice stopping the popup): runs on a worker thread (the global
// thread pool) and shows nothing; the outcome is only traced. Not attempted
// at all, and false, when the program is not root and the user is no
// manager (the daemon would refuse), or for a line that is no root action.
// True when it was started.
bool RunAsRootInBackground(const std::string &command);
// Tests: take the root path (true) or the daemon path (false) whatever the
// effective uid; nothing restores the real check.
void SetRunningAsRootOverride(std::optional<bool> root);
// Whether this program runs as root (or what the override says).
bool RunningAsRoot();
// The suffix rule alone.
std::string RootCommandLine(const std::string &command);
// Tests: replace the root runner (it receives the composed line).
void SetRootRunner(GuiCmdRunner runner);
// The real one: fork, setuid(0), /bin/bash -c line; the parent waits. When
// setuid(0) or the exec fails, the reason is traced and nothing runs.
int RealRootRun(const std::string &cmdline);

// Waits (at most 10 x 2 seconds) for "1" in the daemon's start-up flag file.
void WaitDaemonInited();

// The help index; a window's own page: UHelp.h (the opener is there).
std::string ContextHelpCommand();
void ShowContextHelp();

// ---------------------------------------------------------------- addresses

// Four octets as dotted decimal text.
std::string IpToStr(const uint8_t octets[4]);
inline std::string IpToStr(const Ipv4Slot &slot) {
  return IpToStr(slot.b);
}
// Dotted text to four octets, without validation (callers check the text):
// each part's leading digits give the octet (low 8 bits); a missing or
// non-numeric part gives 0.
void StrToIp(const std::string &text, uint8_t octets[4]);
inline void StrToIp(const std::string &text, Ipv4Slot &slot) {
  StrToIp(text, slot.b);
}

// ---------------------------------------------------------------- profiles

// Sets the defaults of a new profile; bytes it does not name keep what the
// caller had.
void InitProfileDefaults(LocationProfile &profile);
