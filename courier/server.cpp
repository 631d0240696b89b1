// The bus's server: the listener and its workers, the limits on requests
// and subscriptions, the peer's credentials, and the delivery of posted
// messages to the subscribed callback clients.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>

#include "common/proto.h"
#include "internal.h"

namespace courier_internal {

std::atomic<int> g_read_limit_ms{5000};
std::atomic<QuickTest> g_quick_test{nullptr};
Server &g_srv = *new Server;
std::mutex &g_msg_m = *new std::mutex;
std::condition_variable &g_msg_cv = *new std::condition_variable;
bool g_msg_held = false;

namespace {

// Limits of requests being read or waiting, and of subscriptions. Each
// non-root user has its own share; root is always served.
constexpr size_t kMaxOpenConns = 512;  // all non-root users together
constexpr size_t kMaxOpenPerUid = 32;  // one non-root user
constexpr size_t kMaxSubscribers = 64; // per class: root, and all others together
constexpr size_t kMaxSubsPerUid = 8;   // one non-root user
constexpr int kSubWriteMs = 200;    // time to write a subscription's acknowledgement
constexpr int kTakeOverMs = 2;      // a request answered longer by the leader: another listens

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

} // namespace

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

} // namespace courier_internal
