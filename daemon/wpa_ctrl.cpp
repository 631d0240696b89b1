/*
 * Sends one text request to a supplicant's control socket and reads one reply, either through a
 * replaceable transport function or over a Unix datagram socket. lm_set_wpa_ctrl_call and
 * lm_set_wpa_ctrl_dir store their values under g_mutex. lm_wpa_ctrl_request copies both while
 * holding the lock and then works without it, so a request keeps the transport and folder it
 * started with even if a setter runs meanwhile. An empty transport selects socket_request, and an
 * empty folder selects m_wpaCtrlDir.
 */
#include "wpa_ctrl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

const char *const m_wpaCtrlDir = "/var/run/wpa_supplicant";

namespace {

// Guards g_call and g_dir. It is held only while they are copied or replaced, never during a
// request.
std::mutex g_mutex;
WpaCtrlCall g_call;
std::string g_dir;

// Each wait on poll gets the full 10000 ms. A skipped event message starts a new wait.
constexpr int kReplyWaitMs = 10000; // as wpa_cli waits

// Closes the descriptor on every return path of socket_request; a negative fd, from a failed
// socket call, is not closed.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

int socket_request(const std::string &dir, const std::string &ifname, const std::string &request,
                   std::string &reply) {
  // The name is joined to the folder as one path component. An empty name, a slash, "." or ".."
  // would point elsewhere, so these are refused.
  if (ifname.empty() || ifname.find('/') != std::string::npos || ifname == "." || ifname == "..")
    return -1;
  sockaddr_un dst{};
  dst.sun_family = AF_UNIX;
  const std::string path = dir + "/" + ifname;
  // The copy below includes the terminating NUL, so the path must be at least one byte shorter
  // than sun_path.
  if (path.size() >= sizeof dst.sun_path) return -1;
  memcpy(dst.sun_path, path.c_str(), path.size() + 1);

  Fd s{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return -1;
  // An automatically chosen abstract address, so that the supplicant can
  // answer without a file of ours in any folder.
  sockaddr_un self{};
  self.sun_family = AF_UNIX;
  // Binding with only the family's length asks Linux to autobind an abstract address, which gives
  // the supplicant a source to send its reply to.
  if (bind(s.fd, reinterpret_cast<sockaddr *>(&self), sizeof(sa_family_t)) != 0) return -1;
  if (connect(s.fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0) return -1;
  // A send that writes fewer bytes than the request counts as failure.
  if (send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return -1;
  char buf[4096];
  for (;;) {
    pollfd p{s.fd, POLLIN, 0};
    int r = poll(&p, 1, kReplyWaitMs);
    if (r < 0 && errno == EINTR) continue;
    // r == 0 is the timeout; any other error except EINTR also fails.
    if (r <= 0) return -1;
    ssize_t n = recv(s.fd, buf, sizeof buf, 0);
    if (n < 0) return -1;
    // Unsolicited event messages start with '<'; this socket is not
    // attached, but skip them as wpa_cli does.
    if (n > 0 && buf[0] == '<') continue;
    // A zero-length datagram is taken as an empty reply with result 0.
    reply.assign(buf, static_cast<size_t>(n));
    return 0;
  }
}

} // namespace

void lm_set_wpa_ctrl_call(WpaCtrlCall call) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_call = std::move(call);
}

void lm_set_wpa_ctrl_dir(const std::string &dir) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_dir = dir;
}

int lm_wpa_ctrl_request(const std::string &ifname, const std::string &request,
                        std::string &reply) {
  WpaCtrlCall call;
  std::string dir;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    call = g_call;
    dir = g_dir.empty() ? m_wpaCtrlDir : g_dir;
  }
  reply.clear();
  // reply was cleared first, so a transport or socket failure leaves it empty unless the transport
  // itself writes it.
  if (call) return call(ifname, request, reply);
  return socket_request(dir, ifname, request, reply);
}

bool lm_wpa_running(const std::string &ifname) {
  std::string reply;
  // Any reply that begins with "PONG" counts, such as "PONG\n". A shorter or empty reply compares
  // unequal.
  return lm_wpa_ctrl_request(ifname, "PING", reply) == 0 && reply.compare(0, 4, "PONG") == 0;
}
