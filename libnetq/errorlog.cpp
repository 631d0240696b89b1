// Where the error log's lines go besides the file: the file is rotated at a
// size cap (one old copy, errorlog.txt.1), and each line is also sent to the
// system log socket (/dev/log: the journal on systemd systems, so that
// "journalctl -u locd" shows it; rsyslog or another syslog daemon
// elsewhere). Both paths are below LUMETRA_ROOT, so a sandbox never writes
// to the machine's log.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "common/paths.h"
#include "libnetq/seams.h"

namespace {
std::mutex g_rotate_mutex;
} // namespace

void lm_errorlog_rotate(const std::string &path, size_t incoming) {
  std::lock_guard<std::mutex> l(g_rotate_mutex);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (static_cast<size_t>(st.st_size) + incoming <= LM_ERRORLOG_MAX) return;
  // The old copy is replaced; a failed rename leaves the file growing
  // rather than losing lines.
  (void)rename(path.c_str(), (path + ".1").c_str());
}

std::string lm_syslog_line(const char *ident, int pid, const std::string &tag,
                           const std::string &msg, time_t when) {
  // The classic format every syslog reader takes: <priority>timestamp
  // ident[pid]: text. Priority: facility daemon (3), level err (3).
  struct tm tmv;
  localtime_r(&when, &tmv);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tmv);
  std::string text = tag + ": " + msg;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  for (char &c : text)
    if (c == '\n' || c == '\r') c = ' ';
  char head[128];
  snprintf(head, sizeof head, "<%d>%s %s[%d]: ", 3 * 8 + 3, stamp, ident, pid);
  return head + text;
}

void lm_syslog_send(const std::string &tag, const std::string &msg) {
  const std::string sock_path = lm_path("/dev/log");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (sock_path.size() >= sizeof addr.sun_path) return;
  memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // Non-blocking: a stuck log reader drops the line instead of stalling
  // the daemon.
  std::string line = lm_syslog_line(program_invocation_short_name, getpid(), tag, msg, time(nullptr));
  (void)sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&addr),
               sizeof addr);
  close(fd);
}
