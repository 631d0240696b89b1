// Shared pieces of the bus tests: a temporary lock folder, one command
// handler that the tests steer through request codes, a server running in
// a child process, and raw socket access for malformed clients.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "courier/courier.h"

namespace bustest {

// Request codes understood by test_handler (first word of the request).
enum : uint32_t {
  T_ECHO = 1,   // reply = the whole request
  T_SIZE = 2,   // fill the reply buffer with a pattern, report the size in word 1
  T_SLEEP = 3,  // sleep word 1 milliseconds, then echo
  T_PEER = 4,   // reply = uid, gid, pid of the caller
  T_SILENT = 5, // write nothing, report the size in word 1
  T_POST = 6,   // PostMsg(word 1, rest of the request); reply = its result
  T_HOLD = 7,   // wait until release_holds(), then echo
};

// Requests of kind T_HOLD wait here until released.
struct Holds {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> waiting{0};
};
inline Holds g_holds;
inline void release_holds() {
  {
    std::lock_guard<std::mutex> l(g_holds.m);
    g_holds.released = true;
  }
  g_holds.cv.notify_all();
}

inline uint8_t pattern_byte(int i) {
  return static_cast<uint8_t>(i * 7 + 3);
}

struct HandlerStats {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0}; // calls that found another call running
  std::atomic<int> last_uid{-1}, last_gid{-1}, last_pid{-1};
  void reset() {
    calls = 0;
    inside = 0;
    overlaps = 0;
    last_uid = last_gid = last_pid = -1;
  }
};
inline HandlerStats g_stats;

inline int32_t word(const char *req, int reqlen, int i) {
  int32_t v = 0;
  if (reqlen >= 4 * (i + 1)) std::memcpy(&v, req + 4 * i, 4);
  return v;
}

inline void test_handler(const char *req, int reqlen, char *reply, int *replysize,
                         const PeerInfo &peer) {
  if (g_stats.inside.fetch_add(1) != 0) ++g_stats.overlaps;
  ++g_stats.calls;
  g_stats.last_uid = static_cast<int>(peer.uid);
  g_stats.last_gid = static_cast<int>(peer.gid);
  g_stats.last_pid = static_cast<int>(peer.pid);
  switch (static_cast<uint32_t>(word(req, reqlen, 0))) {
  case T_HOLD: {
    ++g_holds.waiting;
    std::unique_lock<std::mutex> l(g_holds.m);
    g_holds.cv.wait(l, [] { return g_holds.released; });
    --g_holds.waiting;
    std::memcpy(reply, req, static_cast<size_t>(reqlen));
    *replysize = reqlen;
    break;
  }
  case T_SLEEP:
    std::this_thread::sleep_for(std::chrono::milliseconds(word(req, reqlen, 1)));
    [[fallthrough]];
  case T_ECHO:
    std::memcpy(reply, req, static_cast<size_t>(reqlen));
    *replysize = reqlen;
    break;
  case T_SIZE:
    for (int i = 0; i < 28612; ++i)
      reply[i] = static_cast<char>(pattern_byte(i));
    *replysize = word(req, reqlen, 1);
    break;
  case T_PEER: {
    int32_t v[3] = {static_cast<int32_t>(peer.uid), static_cast<int32_t>(peer.gid),
                    static_cast<int32_t>(peer.pid)};
    std::memcpy(reply, v, sizeof v);
    *replysize = sizeof v;
    break;
  }
  case T_SILENT:
    *replysize = word(req, reqlen, 1);
    break;
  case T_POST: {
    int32_t r = PostMsg(word(req, reqlen, 1), reqlen - 8, req + 8);
    std::memcpy(reply, &r, 4);
    *replysize = 4;
    break;
  }
  default:
    break; // nothing written
  }
  g_stats.inside.fetch_sub(1);
}

// A temporary folder, readable by every user, removed at the end.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/lmbus.XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
    (void)chmod(path.c_str(), 0755);
  }
  ~TempDir() {
    if (!path.empty()) (void)!system(("rm -rf '" + path + "'").c_str());
  }
  std::string lock() const { return path + "/lock.lm"; }
};

// A bus server in a child process, stopped by SIGKILL. Fork only while the
// test process runs no bus threads that hold locks.
struct ServerProcess {
  pid_t pid = -1;
  bool start(const std::string &lockpath) {
    int p[2];
    if (pipe(p) != 0) return false;
    pid = fork();
    if (pid == 0) {
      (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
      (void)close(p[0]);
      char ok = Com_Initialize(0, lockpath.c_str(), test_handler, 0) == 0 ? 1 : 0;
      (void)!write(p[1], &ok, 1);
      for (;;)
        pause();
    }
    (void)close(p[1]);
    char ok = 0;
    bool started = pid > 0 && read(p[0], &ok, 1) == 1 && ok == 1;
    (void)close(p[0]);
    return started;
  }
  void stop() {
    if (pid > 0) {
      (void)kill(pid, SIGKILL);
      (void)waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~ServerProcess() { stop(); }
};

// A raw connection to the bus socket (-1 on failure).
inline int raw_connect(const std::string &lockpath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::string p = lockpath + ".sock";
  std::strncpy(sa.sun_path, p.c_str(), sizeof sa.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// A request frame header as clients write it.
inline std::vector<char> frame_header(uint32_t magic, uint32_t kind, uint32_t len) {
  std::vector<char> h(12);
  std::memcpy(h.data(), &magic, 4);
  std::memcpy(h.data() + 4, &kind, 4);
  std::memcpy(h.data() + 8, &len, 4);
  return h;
}
constexpr uint32_t kMagic = 0x31424d4c, kKindRequest = 1, kKindSubscribe = 2;

// Request words as bytes.
inline std::vector<char> words(std::initializer_list<int32_t> w) {
  std::vector<char> b(w.size() * 4);
  std::memcpy(b.data(), w.begin(), b.size());
  return b;
}

// Fixture: a bus server in this process on a fresh lock path.
class BusServer : public ::testing::Test {
protected:
  TempDir dir;
  void SetUp() override {
    g_stats.reset();
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(Com_Initialize(0, dir.lock().c_str(), test_handler, 0), 0) << strerror(errno);
  }
  void TearDown() override {
    setMsgMutex(0);
    Com_Finalize();
    courier_set_read_limit_ms(0);
  }
  // Sends a request; the reply goes into out (resized to recvlen first).
  int send(const std::vector<char> &req, std::vector<char> &out, int recvlen, int wait = 2) {
    out.assign(static_cast<size_t>(recvlen), '\x5a');
    return SendandRetriveMsg(0, wait, static_cast<int>(req.size()), req.data(), recvlen,
                             out.data());
  }
};

} // namespace bustest
