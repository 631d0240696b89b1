/*
 * Gathers helpers the desktop programs share: the running program, fixed paths, the settings file,
 * commands that need root rights, waiting for the daemon, dotted address text and profile
 * defaults. One mutex guards the program choice, the test runner and the root override. The
 * root-command functions copy the runner and the root decision under that mutex. They then run the
 * suffixed line through bash as root, or ask the daemon for the matching root action. Settings
 * reads and writes first create a missing file, so that it gets the managers' group and mode.
 */
#include "UService.h"

#include <QFileInfo>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TExecService.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "URights.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/rights.h"
#include "common/settings.h"
#include "libnetq/seams.h"

uint8_t BusDebugFlag = 0;

namespace {
std::mutex g_mutex;
GuiProgram g_program = GuiProgram::Lm;
// Empty by default; then RealRootRun does the work.
GuiCmdRunner g_root_runner;
// When set, it replaces the geteuid() check in RunningAsRoot, RunAsRoot and RunAsRootInBackground.
std::optional<bool> g_root_override;

// Creates the settings file empty when it is missing: writable by the
// managers' group, never by everyone (docs/rights.md).
void EnsureFile(const std::string &path) {
  SettingsFileOwner owner = lm_settings_new_file_owner();
  // O_EXCL makes this fail on an existing file, so a file already there keeps its owner, group and
  // mode.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner.mode);
  if (fd < 0) return; // exists, or cannot be created: reading finds no value
  // A gid of -1 means no group to set, and uid -1 keeps the owner; fchmod repeats the mode because
  // open reduces it by the process umask.
  if (owner.gid != static_cast<gid_t>(-1)) (void)fchown(fd, static_cast<uid_t>(-1), owner.gid);
  (void)fchmod(fd, owner.mode);
  (void)close(fd);
}
} // namespace

void SetGuiProgram(GuiProgram program) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_program = program;
}

GuiProgram CurrentGuiProgram() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_program;
}

uint8_t ParseDebugFlag(int argc, char **argv) {
  return (argc > 1 && argv[1] && std::strcmp(argv[1], "-d") == 0) ? 1 : 0;
}

std::string SettingFilePath() {
  return lm_path(LM_SETTING_FILE);
}
std::string LockFilePath() {
  return lm_path(LM_LOCK_FILE);
}
std::string PictureDir() {
  return lm_path(LM_DIR "/bin/resource/gifs/");
}

QString PicturePath(const QString &name) {
  QString path = QString::fromStdString(PictureDir()) + name;
  if (QFileInfo(path).isFile()) return path;
  int dot = path.lastIndexOf('.');
  if (dot > 0) {
    QString png = path.left(dot) + ".png";
    if (QFileInfo(png).isFile()) return png;
  }
  return {};
}

// ---------------------------------------------------------------- settings

std::string ReadSetting(const std::string &path, const std::string &key) {
  // An empty path or key returns empty before the file is touched.
  if (path.empty() || key.empty()) return {};
  EnsureFile(path);
  // A missing key becomes the empty string, the same as an empty value.
  return setting_read(path, key, SettingFlavour::Gui).value_or(std::string());
}

bool ReadBoolSetting(const std::string &path, const std::string &key) {
  return ReadSetting(path, key) == "true";
}

void WriteSetting(const std::string &path, const std::string &key, const std::string &value) {
  if (path.empty() || key.empty()) return;
  EnsureFile(path);
  if (setting_write(path, key, value, true) != 0)
    dprintf("WriteSetting: cannot write %s: %s\n", path.c_str(), strerror(errno));
}

void WriteBoolSetting(const std::string &path, const std::string &key, bool value) {
  WriteSetting(path, key, value ? "true" : "false");
}

// ---------------------------------------------------------------- commands

std::string RootCommandLine(const std::string &command) {
  // A plain substring test, so 'concatenate' matches through 'cat'. Example: 'echo 1 > f' becomes
  // 'echo 1 > f 2>/dev/null', keeping standard output, while 'ifdown eth0' gets '&>/dev/null', a
  // bash form that RealRootRun's /bin/bash understands.
  bool keep_output = command.find("echo") != std::string::npos ||
                     command.find("cat") != std::string::npos ||
                     command.find("sed") != std::string::npos;
  return command + (keep_output ? " 2>/dev/null" : " &>/dev/null");
}

void SetRootRunner(GuiCmdRunner runner) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_root_runner = std::move(runner);
}

int RealRootRun(const std::string &cmdline) {
  // The child reports a failed setuid or exec through this pipe; a
  // successful exec closes it (O_CLOEXEC) without a word.
  int fds[2];
  // O_CLOEXEC closes the write end in the child on a successful exec, so the parent then reads 0
  // bytes.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    dprintf("RunAsRoot: no pipe (%s): '%s' not run\n", strerror(errno), cmdline.c_str());
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    dprintf("RunAsRoot: fork failed (%s): '%s' not run\n", strerror(errno), cmdline.c_str());
    (void)close(fds[0]);
    (void)close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // report[0] names the failed step (1 setuid, 2 exec) and report[1] carries its errno.
    int report[2] = {0, 0};
    if (setuid(0) != 0) {
      report[0] = 1;
      report[1] = errno;
    } else {
      execl("/bin/bash", "bash", "-c", cmdline.c_str(), static_cast<char *>(nullptr));
      report[0] = 2;
      report[1] = errno;
    }
    (void)!write(fds[1], report, sizeof report);
    // _exit leaves the parent's atexit handlers and stdio buffers alone; 127 is the shell's code
    // for a command that could not run.
    _exit(127);
  }
  (void)close(fds[1]);
  int report[2] = {0, 0};
  ssize_t n;
  // Blocks until the child writes its report or its exec closes the pipe; EINTR retries.
  do {
    n = read(fds[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  (void)close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Only a full report means failure. With 0 bytes the exec took place, and status is the wait
  // status: 0 on success, 256 on Linux for exit code 1.
  if (n == static_cast<ssize_t>(sizeof report)) {
    dprintf("RunAsRoot: %s failed (%s): '%s' not run\n", report[0] == 1 ? "setuid(0)" : "exec",
            strerror(report[1]), cmdline.c_str());
    return -1;
  }
  return status;
}

void SetRunningAsRootOverride(std::optional<bool> root) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_root_override = root;
}

bool RunningAsRoot() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_root_override ? *g_root_override : geteuid() == 0;
}

bool RunAsRoot(const std::string &command) {
  GuiCmdRunner runner;
  bool root;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    runner = g_root_runner;
    root = g_root_override ? *g_root_override : geteuid() == 0;
  }
  if (root) {
    std::string line = RootCommandLine(command);
    dprintf("RunAsRoot: %s\n", line.c_str());
    int status = runner ? runner(line) : RealRootRun(line);
    if (status != 0) dprintf("RunAsRoot: '%s' ended with status %d\n", line.c_str(), status);
    return status == 0;
  }
  // Not root: the daemon runs the fixed command line of the action for the
  // managers; any other command line is never run.
  uint32_t action = lm_root_action_for(command);
  if (action == 0) {
    dprintf("RunAsRoot: not root, and '%s' is no root action: not run\n", command.c_str());
    return false;
  }
  dprintf("RunAsRoot: asking the daemon for %s\n", lm_root_action_name(action));
  // Like the root path, it blocks the calling thread until the command ended.
  if (RequestRootAction(action, false)) return true;
  dprintf("RunAsRoot: the daemon answered \"%s\" for %s\n", lm_status_text(LastRequestStatus),
          lm_root_action_name(action));
  // A busy or not-allowed status gets ShowIfNotAllowed's message; any other failure gets a generic
  // box with the action name and status text.
  if (!ShowIfNotAllowed())
    ShowMessage(QStringLiteral("Could not run \"%1\": %2")
                    .arg(QString::fromUtf8(lm_root_action_name(action)),
                         QString::fromUtf8(lm_status_text(LastRequestStatus))));
  return false;
}

bool RunAsRootInBackground(const std::string &command) {
  GuiCmdRunner runner;
  bool root;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    runner = g_root_runner;
    root = g_root_override ? *g_root_override : geteuid() == 0;
  }
  // On the root path the action is only captured, not used.
  const uint32_t action = lm_root_action_for(command);
  if (!root) {
    if (action == 0) {
      dprintf("RunAsRoot: not root, and '%s' is no root action: not run\n", command.c_str());
      return false;
    }
    // Unlike RunAsRoot, a non-manager is stopped here: the worker shows no message, so a refusal
    // would go unseen.
    if (!IsManager()) {
      dprintf("RunAsRoot: this user may not run root actions: %s not attempted\n",
              lm_root_action_name(action));
      return false;
    }
  }
  // The lambda holds copies of command and runner, so they outlive this call; true only means the
  // task was queued, not that it ran or succeeded.
  QThreadPool::globalInstance()->start([command, root, action, runner] {
    if (root) {
      const std::string line = RootCommandLine(command);
      dprintf("RunAsRoot: %s\n", line.c_str());
      const int status = runner ? runner(line) : RealRootRun(line);
      if (status != 0) dprintf("RunAsRoot: '%s' ended with status %d\n", line.c_str(), status);
      return;
    }
    dprintf("RunAsRoot: asking the daemon for %s\n", lm_root_action_name(action));
    if (!RequestRootAction(action, false))
      dprintf("RunAsRoot: the daemon answered \"%s\" for %s\n", lm_status_text(LastRequestStatus),
              lm_root_action_name(action));
  });
  return true;
}

void WaitDaemonInited() {
  const std::string path = lm_path(LM_INITED_FILE);
  // About 20 s at most; when the flag never appears, the caller goes on anyway.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string content;
    if (lm_read_file(path, content) == 0) {
      // Only the first line counts, and a '1' anywhere in it ends the wait, 'x1' too; with no
      // newline, the whole text is that line.
      std::string first = content.substr(0, content.find('\n'));
      if (first.find('1') != std::string::npos) return;
    }
    (void)lm_sleep_ms(2000);
  }
  dprintf("WaitDaemonInited: the daemon has not finished starting\n");
}

// ---------------------------------------------------------------- addresses

std::string IpToStr(const uint8_t octets[4]) {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
         std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

void StrToIp(const std::string &text, uint8_t octets[4]) {
  // Digits add up until the first non-digit; the 0xffff mask keeps long runs from overflowing, and
  // the low 8 bits are returned. Example: '300' gives 44, '12a' gives 12, '' gives 0.
  auto number = [](std::string_view part) {
    unsigned v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      v = (v * 10 + static_cast<unsigned>(c - '0')) & 0xffffu;
    }
    return static_cast<uint8_t>(v & 0xffu);
  };
  std::string_view rest(text);
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    octets[i] = number(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  octets[3] = number(rest);
}

// ---------------------------------------------------------------- profiles

void InitProfileDefaults(LocationProfile &p) {
  // ProfileName, Ssid, HomePage and VpnProgram get only their first byte cleared; the other arrays
  // are zeroed whole.
  auto zero = [](void *field, size_t len) { std::memset(field, 0, len); };
  p.FormatVersion = LM_FORMAT_VERSION;
  p.ProfileName[0] = 0;
  p.LinkType = 0;
  p.AutoRule = 0;
  p.EthernetRank = 0;
  p.WirelessRank = 1;
  p.UseDhcp = 1;
  p.MacCount = 0;
  zero(p.MacEntries, sizeof p.MacEntries);
  zero(&p.IpAddress, sizeof p.IpAddress);
  zero(&p.SubnetMask, sizeof p.SubnetMask);
  zero(&p.Gateway, sizeof p.Gateway);
  p.AutoDns = 1;
  p.DnsCount = 0;
  zero(p.DnsServers, sizeof p.DnsServers);
  p.AppendPrimarySuffixes = 1;
  p.AppendParentSuffixes = 1;
  p.DnsSuffixCount = 0;
  zero(p.DnsSuffixes, sizeof p.DnsSuffixes);
  // wireless block
  p.Ssid[0] = 0;
  p.ConnectionType = 0;
  p.AdHocChannel = 0;
  p.DataEncryption = 0;
  p.WepAuthentication = 0;
  p.SecurityMode = 0;
  p.EapType = EAP_NONE;
  p.InnerAuth = 0;
  p.WepKeyIndex = 0;
  p.KeyFormat = 0;
  zero(p.UserName, sizeof p.UserName);
  zero(p.RoamingIdentity, sizeof p.RoamingIdentity);
  zero(p.CaCertFile, sizeof p.CaCertFile);
  zero(p.PrivateKeyFile, sizeof p.PrivateKeyFile);
  zero(p.reserved0, sizeof p.reserved0);
  zero(p.KeyMaterial, sizeof p.KeyMaterial);
  // browser block: ProxyType through SocksVersion, then NoProxyFor
  p.UseHomePage = 0;
  p.HomePage[0] = 0;
  // The proxy fields from ProxyType through SocksVersion are cleared as one byte range, which
  // holds only while they stay together in that order in LocationProfile.
  auto *bytes = reinterpret_cast<uint8_t *>(&p);
  const size_t proxy_from = offsetof(LocationProfile, ProxyType);
  const size_t proxy_to = offsetof(LocationProfile, SocksVersion) + sizeof p.SocksVersion;
  zero(bytes + proxy_from, proxy_to - proxy_from);
  zero(p.NoProxyFor, sizeof p.NoProxyFor);
  p.FirewallEnabled = 0;
  p.VpnEnabled = 0;
  p.VpnProgram[0] = 0;
  // Zeroes 1024 bytes from offset 7350 of the record, a range fixed by its layout.
  zero(bytes + 7350, 8374 - 7350);
}
