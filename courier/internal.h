// What the pieces of the bus share: the wire format, the socket helpers
// with deadlines, and the state of this process's server and callback
// client. Private to courier/.
//
// Requests travel over a Unix stream socket, one connection per request:
//   client -> server  header {magic, kind, length} + length bytes
//   server -> client  reply size word (int32) + min(size, LM_REPLY_BUF) bytes
// A client with a notification callback keeps one connection open (kind
// "subscribe"); the server acknowledges it with kSubAck and then writes
// every message posted for lm as {length} + bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "courier.h"

namespace courier_internal {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kForever = Clock::time_point::max();

constexpr uint32_t kMagic = 0x31424d4c; // "LMB1"
constexpr uint32_t kKindRequest = 1, kKindSubscribe = 2;
constexpr uint32_t kMaxFrame = 64 * 1024;
constexpr uint32_t kSubAck = 0xffffffffu;
constexpr int kReplyWriteMs = 2000; // time to hand a reply to a client

struct FrameHeader {
  uint32_t magic, kind, len;
};

// ---------------------------------------------------------------- sockets (frame.cpp)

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

Clock::time_point after_ms(long long ms);
// Milliseconds left until dl, rounded up; -1 for no deadline.
int ms_left(Clock::time_point dl);

// Whole writes or reads on a non-blocking socket within dl. false on
// time-out, end of file, error, or when wakefd (if given) becomes readable.
bool send_all(int fd, const void *buf, size_t len, Clock::time_point dl);
bool recv_all(int fd, void *buf, size_t len, Clock::time_point dl, int wakefd = -1);

std::string default_lock_path();
// The bus socket's address: the lock path + ".sock".
bool sock_addr(const std::string &lockpath, sockaddr_un &sa);
// Connects to the server's socket within dl; a full backlog is retried.
Fd connect_bus(const std::string &lockpath, Clock::time_point dl);
// Wakes whoever polls the eventfd.
void wake_up(const Fd &efd);

// ---------------------------------------------------------------- server (server.cpp)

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

extern std::atomic<int> g_read_limit_ms; // time to send a whole request
extern std::atomic<QuickTest> g_quick_test;
// What the bus threads use is never destroyed: a program may end without
// Com_Finalize while they run.
extern Server &g_srv;
extern std::mutex &g_msg_m; // the message lock (setMsgMutex)
extern std::condition_variable &g_msg_cv;
extern bool g_msg_held;

int server_start(const std::string &path, CmdHandler handler);
void server_stop();
// Delivers a posted message to every subscriber. All of them share one
// short wait (kSubWriteMs): a subscriber that does not read, however many
// there are, costs a post at most that much once; it is then shut down and
// left for the leader to reap, and the others still get their frames.
void post_to_subscribers(const void *data, int len);

// ---------------------------------------------------------------- callback client (client.cpp)

struct Subscriber {
  bool running = false;
  NotifyCallback cb = nullptr;
  std::string lockpath;
  Fd wake;
  std::thread th;
};
extern Subscriber &g_cli;

// Opens a subscription; returns the connection once the server confirmed it.
Fd subscribe(const std::string &lockpath);
// The callback client's thread: delivers what arrives on conn, and
// subscribes again when the connection is lost, until subscriber_stop.
void subscriber_main(Fd conn);
void subscriber_stop();

} // namespace courier_internal
