// The bus's socket helpers: whole reads and writes within a deadline, the
// socket's address, and connecting to the server.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "common/paths.h"
#include "internal.h"

namespace courier_internal {

Clock::time_point after_ms(long long ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

int ms_left(Clock::time_point dl) {
  if (dl == kForever) return -1;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(dl - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>((us + 999) / 1000, 0, 86400000));
}

namespace {

// Whole reads or writes (out) on a non-blocking socket within dl. false on
// time-out, end of file, error, or when wakefd (if given) becomes readable.
bool io_all(int fd, void *buf, size_t len, bool out, Clock::time_point dl, int wakefd = -1) {
  auto *p = static_cast<char *>(buf);
  while (len > 0) {
    ssize_t n =
        out ? send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT) : recv(fd, p, len, MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ECONNRESET; // the peer closed the connection
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd pf[2] = {{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0}, {wakefd, POLLIN, 0}};
    int r = poll(pf, wakefd >= 0 ? 2 : 1, ms_left(dl));
    if (r == 0) errno = ETIMEDOUT;
    if (r == 0 || (r < 0 && errno != EINTR) || (r > 0 && pf[1].revents)) return false;
  }
  return true;
}

} // namespace

bool send_all(int fd, const void *buf, size_t len, Clock::time_point dl) {
  return io_all(fd, const_cast<void *>(buf), len, true, dl);
}
bool recv_all(int fd, void *buf, size_t len, Clock::time_point dl, int wakefd) {
  return io_all(fd, buf, len, false, dl, wakefd);
}

std::string default_lock_path() {
  return lm_path(LM_LOCK_FILE);
}

bool sock_addr(const std::string &lockpath, sockaddr_un &sa) {
  std::string path = lockpath + ".sock";
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof sa.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  return true;
}

Fd connect_bus(const std::string &lockpath, Clock::time_point dl) {
  sockaddr_un sa;
  if (!sock_addr(lockpath, sa)) return Fd();
  Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return Fd();
  for (;;) { // AF_UNIX connects at once, or says EAGAIN while the backlog is full
    if (connect(s.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) return s;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && ms_left(dl) == 0) errno = ETIMEDOUT;
    if (errno != EAGAIN) return Fd(); // ENOENT, ECONNREFUSED: nobody listens
    (void)poll(nullptr, 0, std::min(2, ms_left(dl)));
  }
}

void wake_up(const Fd &efd) {
  uint64_t one = 1;
  (void)!write(efd.fd, &one, sizeof one);
}

} // namespace courier_internal
