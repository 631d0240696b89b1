// The bus's public calls: joining and leaving it (the daemon's
// single-instance lock), requests, posting notifications and holding
// requests while the daemon initialises. The pieces: frame.cpp (sockets
// with deadlines), server.cpp (the daemon's side), client.cpp (the
// callback client); internal.h says what they share.
#include "courier.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/paths.h"
#include "common/proto.h"
#include "internal.h"
#include "origin.h"

using namespace courier_internal;

int syc_PostMsg = 0;
int m_bApplyprofile = 0;
int m_iWaitResult = 0;

namespace {

std::mutex g_life; // Com_Initialize / Com_Finalize

std::mutex g_path_m;
std::string g_client_path; // lock path remembered by Com_Initialize

// Client registrations of this process, oldest first (guarded by g_life):
// the id and whether it brought the callback connection. Com_Finalize ends
// the newest; a process with none left ends its server.
struct ClientJoin {
  int id;
  bool callback;
};
std::vector<ClientJoin> g_joins;
std::string g_server_path; // lock path of this process's server (g_life)

std::mutex g_lock_m;
struct {
  int fd = -1;
  pid_t pid = 0;
  std::string path;
} g_lock;

} // namespace

// ---------------------------------------------------------------- public API

int courier_port(int base_port) {
  const char *env = getenv("LUMETRA_PORT_OFFSET");
  if (!env || !*env) return base_port;
  char *end = nullptr;
  errno = 0;
  long off = strtol(env, &end, 10);
  long port = base_port + off;
  if (errno != 0 || *end != '\0' || port < 1 || port > 65535) return base_port;
  return static_cast<int>(port);
}

void Com_SetQuickRequests(QuickTest quick) {
  g_quick_test = quick;
}

void courier_set_read_limit_ms(int ms) {
  g_read_limit_ms = ms > 0 ? ms : 5000;
}

namespace {

// Only this process's user may open the lock file: anyone who can open it
// can flock it, even read-only, and so keep every later daemon out.
bool lock_file_private(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// Opens the single-instance lock file, created 0600. A file others could
// open (an older install made it 0644) is replaced by a new one, so that a
// descriptor someone opened on the old file locks nothing that counts; but
// not while a daemon answers on the socket next to it (an older daemon
// holds its lock on the old file).
int open_instance_lock(const std::string &path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (lock_file_private(fd)) return fd;
    (void)close(fd);
    if (attempt > 0) break;
    if (connect_bus(path, Clock::now()).fd >= 0) {
      errno = EWOULDBLOCK;
      return -1;
    }
    std::string tmp = path + ".new";
    (void)unlink(tmp.c_str());
    int nfd = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (nfd < 0) return -1;
    (void)close(nfd);
    if (rename(tmp.c_str(), path.c_str()) != 0) {
      int e = errno;
      (void)unlink(tmp.c_str());
      errno = e;
      return -1;
    }
  }
  errno = EPERM;
  return -1;
}

} // namespace

int Com_LockServer(const char *lockpath) {
  std::string path = lockpath && *lockpath ? lockpath : default_lock_path();
  std::lock_guard<std::mutex> g(g_lock_m);
  if (g_lock.fd >= 0 && g_lock.pid != getpid()) {
    // Inherited through fork: the parent owns that lock; forget our copy.
    (void)close(g_lock.fd);
    g_lock.fd = -1;
  }
  if (g_lock.fd >= 0 && g_lock.path == path) return 0;
  int fd = open_instance_lock(path);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    (void)close(fd);
    errno = e;
    return -1;
  }
  if (g_lock.fd >= 0) (void)close(g_lock.fd);
  g_lock.fd = fd;
  g_lock.pid = getpid();
  g_lock.path = path;
  return 0;
}

namespace {
// Joins as the daemon (id 0, handler) or as a client (optional callback).
int join_bus(int id, const char *lockpath, CmdHandler handler, NotifyCallback callback, int debug) {
  if (debug) lm_set_debug(1);
  std::string path = lockpath && *lockpath ? lockpath : default_lock_path();
  std::lock_guard<std::mutex> life(g_life);
  if (id == 0 ? (!handler || g_srv.running) : (callback && g_cli.running)) {
    errno = id == 0 && !handler ? EINVAL : EBUSY;
    return -1;
  }
  if (id == 0 && (Com_LockServer(path.c_str()) != 0 || server_start(path, handler) != 0)) return -1;
  if (id == 0) g_server_path = path;
  if (id != 0 && callback) {
    Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.fd < 0) return -1;
    g_cli.wake = std::move(wake);
    g_cli.cb = callback;
    g_cli.lockpath = path;
    // First attempt here, so that a running daemon has registered us on
    // return; without one the bus thread keeps trying.
    g_cli.th = std::thread(subscriber_main, subscribe(path));
    g_cli.running = true;
  }
  if (id != 0) g_joins.push_back({id, callback != nullptr});
  std::lock_guard<std::mutex> g(g_path_m);
  g_client_path = path;
  return 0;
}

// Ends the server side: its threads, socket file and lock (g_life held).
void leave_as_server() {
  server_stop();
  {
    std::lock_guard<std::mutex> g(g_lock_m);
    if (g_lock.fd >= 0 && g_lock.pid == getpid()) (void)close(g_lock.fd);
    g_lock.fd = -1;
    g_lock.path.clear();
  }
  g_server_path.clear();
  if (g_joins.empty()) {
    std::lock_guard<std::mutex> g(g_path_m);
    g_client_path.clear();
  }
}
} // namespace

int Com_Initialize(int id, const char *lockpath, CmdHandler handler, int debug) {
  return join_bus(id, lockpath, handler, nullptr, debug);
}
int Com_Initialize(int id, const char *lockpath, NotifyCallback callback, int debug) {
  return join_bus(id, lockpath, nullptr, callback, debug);
}
int Com_Initialize(int id, const char *lockpath, std::nullptr_t, int debug) {
  return join_bus(id, lockpath, nullptr, nullptr, debug);
}

void Com_Finalize() {
  std::lock_guard<std::mutex> life(g_life);
  if (g_joins.empty()) {
    // Only the server (or nothing) joined from this process.
    subscriber_stop();
    leave_as_server();
    return;
  }
  const ClientJoin last = g_joins.back();
  g_joins.pop_back();
  if (last.callback) subscriber_stop();
  if (!g_joins.empty()) return;
  // A server of this process stays reachable under its own path.
  std::lock_guard<std::mutex> g(g_path_m);
  g_client_path = g_server_path;
}

void Com_FinalizeServer() {
  std::lock_guard<std::mutex> life(g_life);
  leave_as_server();
}

int SendandRetriveMsg(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen,
                      void *recvbuf) {
  if (target != 0 || sendlen < 0 || static_cast<uint32_t>(sendlen) > kMaxFrame ||
      (sendlen > 0 && !sendbuf)) {
    errno = EINVAL;
    return -1;
  }
  Clock::time_point dl = after_ms(std::max(wait_sec, 0) * 1000LL);
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_path_m);
    path = g_client_path;
  }
  if (path.empty()) path = default_lock_path();
  Fd s = connect_bus(path, dl);
  if (s.fd < 0) return -1;
  std::vector<char> frame(sizeof(FrameHeader) + static_cast<size_t>(sendlen));
  FrameHeader h{kMagic, kKindRequest, static_cast<uint32_t>(sendlen)};
  std::memcpy(frame.data(), &h, sizeof h);
  if (sendlen > 0) std::memcpy(frame.data() + sizeof h, sendbuf, static_cast<size_t>(sendlen));
  if (!send_all(s.fd, frame.data(), frame.size(), dl)) return -1;
  // The reply frame (size word + min(size, LM_REPLY_BUF) bytes), read as it
  // arrives: it cannot be there yet, so wait first, then take all there is.
  constexpr size_t cap = 4 + LM_REPLY_BUF;
  auto reply = std::make_unique_for_overwrite<char[]>(cap); // only what arrives is read
  size_t got = 0, want = 4;
  int32_t size = 0;
  while (got < want) {
    pollfd p{s.fd, POLLIN, 0};
    int r = poll(&p, 1, ms_left(dl));
    if (r == 0) errno = ETIMEDOUT;
    if (r == 0 || (r < 0 && errno != EINTR)) return -1; // s closes: a late reply goes nowhere
    ssize_t n =
        r > 0 ? recv(s.fd, reply.get() + got, (want == 4 ? cap : want) - got, MSG_DONTWAIT) : -1;
    if (n == 0) errno = ECONNRESET;
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return -1;
    if (n > 0) got += static_cast<size_t>(n);
    if (got >= 4 && want == 4) {
      std::memcpy(&size, reply.get(), 4);
      want = 4 + static_cast<size_t>(std::clamp<int32_t>(size, 0, LM_REPLY_BUF));
    }
  }
  if (size <= 0) return 0;
  int n = std::min(static_cast<int>(want - 4), std::max(recvlen, 0));
  if (n > 0 && recvbuf) std::memcpy(recvbuf, reply.get() + 4, static_cast<size_t>(n));
  return recvbuf ? n : 0;
}

int PostMsg(int target, int len, const void *data) {
  std::vector<int> bases; // both candidate ports of each program
  if (target == TARGET_ALL || target == TARGET_LM || target == TARGET_LIST)
    bases.insert(bases.end(), {LM_PORT_LM, LM_PORT_LM_ALT});
  if (target == TARGET_ALL || target == TARGET_LMBACK)
    bases.insert(bases.end(), {LM_PORT_LMBACK, LM_PORT_LMBACK_ALT});
  if (bases.empty() || len < 0 || len > LM_UDP_MAX || (len > 0 && !data)) {
    errno = EINVAL;
    return -1;
  }
  // The datagrams leave from the process's privileged port, the receivers'
  // proof that they come from the daemon (origin.h).
  const bool can_send = courier_notify_socket() >= 0;
  const int err = errno;
  if (can_send) {
    for (int base : bases)
      (void)courier_send_to_port(courier_port(base), data, static_cast<size_t>(len));
  } else {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      dprintf("PostMsg: no privileged port to send notifications from (%s)\n", strerror(err));
  }
  // The callback client is lm's main window.
  if (target == TARGET_ALL || target == TARGET_LM) post_to_subscribers(data, len);
  if (!can_send) {
    errno = err;
    return -1;
  }
  return 0;
}

void setMsgMutex(int flag) {
  {
    std::lock_guard<std::mutex> g(g_msg_m);
    g_msg_held = flag != 0;
  }
  g_msg_cv.notify_all();
}

int getMsgMutex() {
  std::lock_guard<std::mutex> g(g_msg_m);
  return g_msg_held ? 1 : 0;
}
