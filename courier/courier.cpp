// The message bus. Requests travel over a Unix stream socket, one
// connection per request:
//   client -> server  header {magic, kind, length} + length bytes
//   server -> client  reply size word (int32) + min(size, LM_REPLY_BUF) bytes
// A client with a notification callback keeps one connection open (kind
// "subscribe"); the server acknowledges it with kSubAck and then writes
// every message posted for lm as {length} + bytes.
#include "courier.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/proto.h"
#include "origin.h"

int syc_PostMsg = 0;
int m_bApplyprofile = 0;
int m_iWaitResult = 0;

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kForever = Clock::time_point::max();

constexpr uint32_t kMagic = 0x31424d4c; // "LMB1"
constexpr uint32_t kKindRequest = 1, kKindSubscribe = 2;
constexpr uint32_t kMaxFrame = 64 * 1024;
constexpr uint32_t kSubAck = 0xffffffffu;
// Limits of requests being read or waiting, and of subscriptions. Each
// non-root user has its own share; root is always served.
constexpr size_t kMaxOpenConns = 512;  // all non-root users together
constexpr size_t kMaxOpenPerUid = 32;  // one non-root user
constexpr size_t kMaxSubscribers = 64; // per class: root, and all others together
constexpr size_t kMaxSubsPerUid = 8;   // one non-root user
constexpr int kReplyWriteMs = 2000; // time to hand a reply to a client
constexpr int kSubWriteMs = 200;    // time to write a subscription's acknowledgement
constexpr int kSubAckMs = 1000;     // time for the server to confirm a subscription
constexpr int kResubscribeMs = 500; // pause before a lost subscription is retried
constexpr int kTakeOverMs = 2;      // a request answered longer by the leader: another listens

struct FrameHeader {
  uint32_t magic, kind, len;
};

std::atomic<int> g_read_limit_ms{5000}; // time to send a whole request

// ---------------------------------------------------------------- fd helpers

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd &operator=(Fd &&o) noexcept {
    std::swap(fd, o.fd); // our old fd closes with o
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) (void)close(std::exchange(fd, -1));
  }
};

Clock::time_point after_ms(long long ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

// Milliseconds left until dl, rounded up; -1 for no deadline.
int ms_left(Clock::time_point dl) {
  if (dl == kForever) return -1;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(dl - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>((us + 999) / 1000, 0, 86400000));
}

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
bool send_all(int fd, const void *buf, size_t len, Clock::time_point dl) {
  return io_all(fd, const_cast<void *>(buf), len, true, dl);
}
bool recv_all(int fd, void *buf, size_t len, Clock::time_point dl, int wakefd = -1) {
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

// Connects to the server's socket within dl; a full backlog is retried.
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

// ---------------------------------------------------------------- state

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

struct Request {
  Fd fd;
  PeerInfo peer{};
  std::vector<char> body;
};

// A connection whose first frame is still being read.
struct Pending {
  Request req;
  Clock::time_point deadline;
  FrameHeader hdr{};
  size_t got = 0; // bytes of header + body read so far
};

// Requests are answered in arrival order, one at a time, except that a
// quick request (see Com_SetQuickRequests) may run beside another request.
// Three workers take turns. The leader listens (accepts, reads requests,
// watches subscribers) and answers a request that may start itself, so no
// request waits for another thread to wake; when an answer takes longer
// than kTakeOverMs, the `takeover` timer wakes an idle worker, which leads
// from then on. A request that may not start yet waits in its queue; the
// worker that ends the request before it takes it next.
struct Server {
  bool running = false;
  CmdHandler handler = nullptr;
  std::string sockpath;
  Fd listen_fd, wake, reap; // reap: a subscriber was marked dead
  Fd takeover;              // timer armed while the leader answers
  std::thread workers[3];
  std::mutex lead_m;
  bool led = false;        // a worker leads (lead_m)
  int leader = -1;         // which one (lead_m)
  bool answering = false;  // the leader answers a request (lead_m)
  std::list<Pending> pend; // requests being read (the leader's)
  std::mutex qm;
  std::deque<Request> queue, quick; // guarded by qm
  std::map<pid_t, int> quick_open;  // a client's unanswered quick requests (qm)
  bool main_busy = false, quick_busy = false; // a request of the kind runs (qm)
  std::atomic<bool> stop{false};
};
std::atomic<QuickTest> g_quick_test{nullptr};

// What the bus threads use is never destroyed: a program may end without
// Com_Finalize while they run.
Server &g_srv = *new Server;
std::mutex &g_msg_m = *new std::mutex;
std::condition_variable &g_msg_cv = *new std::condition_variable;
bool g_msg_held = false;
// Subscriber connections of the server. Only the leader closes them (it
// polls them and reaps those that end); a post that cannot deliver at once
// shuts a connection down and marks it dead.
struct Sub {
  int fd;
  uid_t uid;
  bool dead;
};
std::mutex &g_sub_m = *new std::mutex;
std::vector<Sub> &g_subs = *new std::vector<Sub>;

struct Subscriber {
  bool running = false;
  NotifyCallback cb = nullptr;
  std::string lockpath;
  Fd wake;
  std::thread th;
};
Subscriber &g_cli = *new Subscriber;

void wake_up(const Fd &efd) {
  uint64_t one = 1;
  (void)!write(efd.fd, &one, sizeof one);
}

// ---------------------------------------------------------------- server

void add_subscriber(Fd fd, uid_t uid) {
  std::lock_guard<std::mutex> g(g_sub_m);
  size_t same_uid = 0, same_class = 0;
  for (const Sub &s : g_subs) {
    same_uid += s.uid == uid;
    same_class += (s.uid == 0) == (uid == 0);
  }
  bool room = same_class < kMaxSubscribers && (uid == 0 || same_uid < kMaxSubsPerUid);
  uint32_t ack = kSubAck;
  if (!room) dprintf("courier: subscription of uid %u refused (limit)\n", static_cast<unsigned>(uid));
  if (room && send_all(fd.fd, &ack, sizeof ack, after_ms(kSubWriteMs)))
    g_subs.push_back({std::exchange(fd.fd, -1), uid, false});
}

// A request counts as quick unless the same client has a request waiting in
// the other queue: its replies keep their order.
void enqueue(Request r) {
  QuickTest quick = g_quick_test.load();
  bool fast = quick && quick(r.body.data(), static_cast<int>(r.body.size() - 4));
  std::lock_guard<std::mutex> g(g_srv.qm);
  for (const Request &w : g_srv.queue)
    fast = fast && w.peer.pid != r.peer.pid;
  if (fast) ++g_srv.quick_open[r.peer.pid];
  (fast ? g_srv.quick : g_srv.queue).push_back(std::move(r));
}

// Takes the next request that may start now: the first of the queue when
// no other such request runs and its client has no quick request left
// unanswered; else the first quick one when no quick one runs.
bool take_work(Request &r, bool &quick) {
  std::lock_guard<std::mutex> g(g_srv.qm);
  if (g_srv.stop) return false;
  quick = g_srv.main_busy || g_srv.queue.empty() ||
          g_srv.quick_open.count(g_srv.queue.front().peer.pid);
  std::deque<Request> &q = quick ? g_srv.quick : g_srv.queue;
  if (q.empty() || (quick && g_srv.quick_busy)) return false;
  r = std::move(q.front());
  q.pop_front();
  (quick ? g_srv.quick_busy : g_srv.main_busy) = true;
  return true;
}

bool frame_ok(const FrameHeader &h) {
  return h.magic == kMagic && h.len <= kMaxFrame &&
         (h.kind == kKindRequest || (h.kind == kKindSubscribe && h.len == 0));
}

// Reads what is available. false when the connection is finished with:
// handed on, or dropped for a bad frame, end of file or error.
bool read_pending(Pending &c) {
  for (;;) {
    const size_t hs = sizeof c.hdr, total = hs + (c.got < hs ? 0 : c.hdr.len);
    if (c.got < total) {
      char *dst =
          c.got < hs ? reinterpret_cast<char *>(&c.hdr) + c.got : c.req.body.data() + (c.got - hs);
      ssize_t n = recv(c.req.fd.fd, dst, total - c.got, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      c.got += static_cast<size_t>(n);
      if (c.got == hs) {
        if (!frame_ok(c.hdr)) {
          dprintf("courier: bad frame from pid %d dropped\n", static_cast<int>(c.req.peer.pid));
          return false;
        }
        c.req.body.assign(c.hdr.len + 4, 0); // spare zero bytes after the request
      }
      continue;
    }
    if (c.hdr.kind == kKindSubscribe) {
      add_subscriber(std::move(c.req.fd), c.req.peer.uid);
    } else {
      enqueue(std::move(c.req));
    }
    return false;
  }
}

// Requests of uid being read or waiting; with uid -1, those of all
// non-root users.
size_t open_of(const std::list<Pending> &pend, uid_t uid) {
  auto counts = [uid](const Request &r) {
    return uid == static_cast<uid_t>(-1) ? r.peer.uid != 0 : r.peer.uid == uid;
  };
  size_t n = 0;
  for (const Pending &c : pend)
    n += counts(c.req);
  std::lock_guard<std::mutex> g(g_srv.qm);
  for (const auto *q : {&g_srv.queue, &g_srv.quick})
    for (const Request &r : *q)
      n += counts(r);
  return n;
}

// Supplementary groups of the peer (empty when the kernel cannot tell).
std::vector<gid_t> peer_groups(int fd) {
  std::vector<gid_t> groups(32);
  for (int attempt = 0; attempt < 4; ++attempt) {
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
      groups.resize(len / sizeof(gid_t));
      return groups;
    }
    if (errno != ERANGE) break;
    groups.resize(len / sizeof(gid_t) + 1);
  }
  return {};
}

void accept_one(std::list<Pending> &pend) {
  int fd = accept4(g_srv.listen_fd.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) (void)poll(nullptr, 0, 50); // no busy loop
    return;
  }
  Pending c;
  c.req.fd = Fd(fd);
  ucred cr{};
  socklen_t l = sizeof cr;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &l) != 0) return;
  c.req.peer = PeerInfo{cr.pid, cr.uid, cr.gid, peer_groups(fd)};
  if (cr.uid != 0 && (open_of(pend, cr.uid) >= kMaxOpenPerUid ||
                      open_of(pend, static_cast<uid_t>(-1)) >= kMaxOpenConns)) {
    dprintf("courier: connection of uid %u refused (limit)\n", static_cast<unsigned>(cr.uid));
    return; // closed: the client reads it as no answer
  }
  c.deadline = after_ms(g_read_limit_ms.load());
  pend.push_back(std::move(c));
  // The client writes its request as it connects: most often it is here
  // already, and needs no poll round.
  if (!read_pending(pend.back())) pend.pop_back();
}

// The leader's loop: until a request may start (true, the request taken)
// or the server stops (false).
bool listen_until_work(Request &work, bool &quick) {
  std::list<Pending> &pend = g_srv.pend;
  std::vector<pollfd> pfds;
  for (;;) {
    Clock::time_point now = Clock::now(), next = kForever;
    for (auto it = pend.begin(); it != pend.end();) {
      if (it->deadline > now) {
        next = std::min(next, it->deadline);
        ++it;
        continue;
      }
      dprintf("courier: request of pid %d not complete in time\n",
              static_cast<int>(it->req.peer.pid));
      it = pend.erase(it);
    }
    // Every connection is accepted and then kept or closed by the limits,
    // so root's never waits behind others in the backlog.
    pfds.assign({{g_srv.wake.fd, POLLIN, 0},
                  {g_srv.listen_fd.fd, POLLIN, 0},
                  {g_srv.reap.fd, POLLIN, 0}});
    for (auto &c : pend)
      pfds.push_back({c.req.fd.fd, POLLIN, 0});
    const size_t first_sub = pfds.size();
    {
      std::lock_guard<std::mutex> g(g_sub_m);
      for (const Sub &sub : g_subs)
        pfds.push_back({sub.fd, POLLIN | POLLRDHUP, 0});
    }
    int n = poll(pfds.data(), pfds.size(), ms_left(next));
    if (n < 0 && errno != EINTR) (void)poll(nullptr, 0, 50); // no busy loop
    if (n <= 0) continue;
    if (pfds[0].revents) return false; // stop
    if (pfds[2].revents) {
      uint64_t v;
      (void)!read(g_srv.reap.fd, &v, sizeof v);
    }
    // A subscriber never sends: anything readable is its end (or garbage).
    // Only this thread adds and closes subscribers, so the fds are current.
    {
      std::lock_guard<std::mutex> g(g_sub_m);
      for (size_t k = first_sub; k < pfds.size(); ++k)
        if (pfds[k].revents)
          for (Sub &sub : g_subs)
            if (sub.fd == pfds[k].fd) sub.dead = true;
      for (auto it = g_subs.begin(); it != g_subs.end();) {
        if (!it->dead) {
          ++it;
          continue;
        }
        dprintf("courier: subscriber of uid %u gone\n", static_cast<unsigned>(it->uid));
        (void)close(it->fd);
        it = g_subs.erase(it);
      }
    }
    size_t i = 3;
    for (auto it = pend.begin(); it != pend.end(); ++i)
      it = (pfds[i].revents && !read_pending(*it)) ? pend.erase(it) : std::next(it);
    if (pfds[1].revents) accept_one(pend);
    if (take_work(work, quick)) return true;
  }
}

// Answers a request once the message lock lets it (out: the reply frame).
void answer(Request &r, bool quick, std::vector<char> &out) {
  {
    std::unique_lock<std::mutex> g(g_msg_m);
    g_msg_cv.wait(g, [] { return !g_msg_held || g_srv.stop; });
    if (g_srv.stop) return;
  }
  // Cleared each time: no bytes of an earlier reply reach another caller.
  std::memset(out.data(), 0, out.size());
  int size = 0;
  g_srv.handler(r.body.data(), static_cast<int>(r.body.size() - 4), out.data() + 4, &size, r.peer);
  size = std::clamp(size, 0, LM_REPLY_BUF);
  std::memcpy(out.data(), &size, 4);
  if (!send_all(r.fd.fd, out.data(), 4 + static_cast<size_t>(size), after_ms(kReplyWriteMs)))
    dprintf("courier: reply to pid %d not delivered\n", static_cast<int>(r.peer.pid));
  r.fd.reset();
  std::lock_guard<std::mutex> g(g_srv.qm);
  (quick ? g_srv.quick_busy : g_srv.main_busy) = false;
  if (quick && --g_srv.quick_open[r.peer.pid] <= 0) g_srv.quick_open.erase(r.peer.pid);
}

void arm_takeover(int ms) {
  itimerspec t{};
  t.it_value.tv_nsec = ms * 1000000L;
  (void)timerfd_settime(g_srv.takeover.fd, 0, &t, nullptr);
}

// An idle worker waits until nobody leads or the leader's answer takes
// long; then it leads. false when the server stops.
bool become_leader(int me) {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(g_srv.lead_m);
      if (g_srv.stop) return false;
      if (!g_srv.led || g_srv.answering) { // the timer fired during an answer
        g_srv.led = true;
        g_srv.leader = me;
        g_srv.answering = false;
        return true;
      }
    }
    pollfd p[2] = {{g_srv.wake.fd, POLLIN, 0}, {g_srv.takeover.fd, POLLIN, 0}};
    if (poll(p, 2, -1) > 0 && p[1].revents) {
      uint64_t ticks;
      (void)!read(g_srv.takeover.fd, &ticks, sizeof ticks);
    }
  }
}

void worker_main(int me) {
  std::vector<char> out(4 + LM_REPLY_BUF); // reply frame: size word + the handler's buffer
  bool leading = false;
  for (;;) {
    Request r;
    bool quick = false;
    if (!leading && take_work(r, quick)) {
      answer(r, quick, out);
      continue;
    }
    if (!leading && !(leading = become_leader(me))) return;
    if (!take_work(r, quick) && !listen_until_work(r, quick)) {
      std::lock_guard<std::mutex> g(g_srv.lead_m);
      g_srv.led = false;
      return;
    }
    {
      std::lock_guard<std::mutex> g(g_srv.lead_m);
      g_srv.answering = true;
      arm_takeover(kTakeOverMs);
    }
    answer(r, quick, out);
    std::lock_guard<std::mutex> g(g_srv.lead_m);
    leading = g_srv.leader == me && g_srv.answering; // else another took over
    if (leading) {
      g_srv.answering = false;
      arm_takeover(0);
    }
  }
}

int server_start(const std::string &path, CmdHandler handler) {
  sockaddr_un sa;
  struct stat st;
  if (!sock_addr(path, sa)) return -1;
  if (lstat(sa.sun_path, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      errno = EEXIST; // not ours to remove
      return -1;
    }
    (void)unlink(sa.sun_path); // stale: we hold the lock
  }
  Fd ls(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  Fd reap(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  Fd takeover(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (ls.fd < 0 || wake.fd < 0 || reap.fd < 0 || takeover.fd < 0 ||
      bind(ls.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
    return -1;
  if (chmod(sa.sun_path, 0666) != 0 || listen(ls.fd, SOMAXCONN) != 0) {
    int e = errno;
    (void)unlink(sa.sun_path);
    errno = e;
    return -1;
  }
  g_srv.sockpath = sa.sun_path;
  g_srv.listen_fd = std::move(ls);
  g_srv.wake = std::move(wake);
  g_srv.reap = std::move(reap);
  g_srv.takeover = std::move(takeover);
  g_srv.handler = handler;
  g_srv.stop = false;
  g_srv.led = false;
  g_srv.answering = false;
  for (int i = 0; i < 3; ++i)
    g_srv.workers[i] = std::thread(worker_main, i);
  g_srv.running = true;
  return 0;
}

void server_stop() {
  if (!g_srv.running) return;
  g_srv.stop = true;
  // Take each mutex once so that no waiter misses the flag.
  { std::lock_guard<std::mutex> g(g_srv.qm); }
  { std::lock_guard<std::mutex> g(g_msg_m); }
  g_msg_cv.notify_all();
  wake_up(g_srv.wake);
  for (std::thread &t : g_srv.workers)
    t.join();
  g_srv.pend.clear();
  g_srv.queue.clear();
  g_srv.quick.clear();
  g_srv.quick_open.clear();
  g_srv.main_busy = g_srv.quick_busy = false; // a request stopped before its answer
  g_srv.listen_fd.reset();
  g_srv.wake.reset();
  g_srv.takeover.reset();
  (void)unlink(g_srv.sockpath.c_str());
  std::lock_guard<std::mutex> g(g_sub_m);
  g_srv.reap.reset();
  for (const Sub &sub : g_subs)
    (void)close(sub.fd);
  g_subs.clear();
  g_srv.running = false;
}

// ---------------------------------------------------------------- callback client

// Opens a subscription; returns the connection once the server confirmed it.
Fd subscribe(const std::string &lockpath) {
  Clock::time_point dl = after_ms(kSubAckMs);
  Fd s = connect_bus(lockpath, dl);
  FrameHeader h{kMagic, kKindSubscribe, 0};
  uint32_t ack = 0;
  if (s.fd < 0 || !send_all(s.fd, &h, sizeof h, dl) || !recv_all(s.fd, &ack, sizeof ack, dl) ||
      ack != kSubAck)
    return Fd();
  return s;
}

void subscriber_main(Fd conn) {
  std::vector<char> buf(LM_UDP_MAX);
  const int wake = g_cli.wake.fd;
  for (;;) {
    if (conn.fd < 0) {
      pollfd p{wake, POLLIN, 0};
      if (poll(&p, 1, kResubscribeMs) > 0) return; // stop
      conn = subscribe(g_cli.lockpath);
      continue;
    }
    uint32_t len = 0;
    if (!recv_all(conn.fd, &len, sizeof len, kForever, wake) || len > buf.size() ||
        !recv_all(conn.fd, buf.data(), len, after_ms(kReplyWriteMs), wake)) {
      conn.reset(); // lost (or stopping: the poll above sees the wake-up)
      continue;
    }
    g_cli.cb(buf.data(), static_cast<int>(len));
  }
}

void subscriber_stop() {
  if (!g_cli.running) return;
  wake_up(g_cli.wake);
  g_cli.th.join();
  g_cli.wake.reset();
  g_cli.running = false;
}

// Delivers a posted message to every subscriber. All of them share one
// short wait (kSubWriteMs): a subscriber that does not read, however many
// there are, costs a post at most that much once; it is then shut down and
// left for the leader to reap, and the others still get their frames.
void post_to_subscribers(const void *data, int len) {
  std::lock_guard<std::mutex> g(g_sub_m);
  if (g_subs.empty()) return;
  std::vector<char> frame(4 + static_cast<size_t>(len));
  uint32_t l = static_cast<uint32_t>(len);
  std::memcpy(frame.data(), &l, 4);
  if (len > 0) std::memcpy(frame.data() + 4, data, static_cast<size_t>(len));
  std::vector<std::pair<Sub *, size_t>> left; // subscriber, bytes written
  for (Sub &sub : g_subs)
    if (!sub.dead) left.push_back({&sub, 0});
  const Clock::time_point dl = after_ms(kSubWriteMs);
  bool dropped = false;
  while (!left.empty()) {
    for (auto it = left.begin(); it != left.end();) {
      ssize_t n = send(it->first->fd, frame.data() + it->second, frame.size() - it->second,
                       MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) it->second += static_cast<size_t>(n);
      bool failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
      if (failed || it->second == frame.size()) {
        it->first->dead = failed;
        dropped |= failed;
        it = left.erase(it);
      } else {
        ++it;
      }
    }
    int ms = ms_left(dl);
    if (left.empty() || ms <= 0) break;
    std::vector<pollfd> p;
    for (auto &w : left)
      p.push_back({w.first->fd, POLLOUT, 0});
    (void)poll(p.data(), p.size(), ms);
  }
  for (auto &w : left) {
    dprintf("courier: subscriber of uid %u dropped (not reading)\n",
            static_cast<unsigned>(w.first->uid));
    w.first->dead = dropped = true;
  }
  for (Sub &sub : g_subs)
    if (sub.dead) (void)shutdown(sub.fd, SHUT_RDWR);
  if (dropped && g_srv.reap.fd >= 0) wake_up(g_srv.reap);
}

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
