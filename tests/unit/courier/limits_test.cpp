// Per-user limits of the bus: one user's idle connections or subscriptions
// never lock root out, subscribers that end are reaped at once, and
// subscribers that never read do not slow a post down. Other users are
// played by forked children running as uid 65534.
#include <grp.h>
#include <sys/resource.h>

#include <functional>

#include "bus_fixture.h"

using namespace bustest;

namespace {

using Clock = std::chrono::steady_clock;

// Runs fn in a child process as uid 65534; the child reports one byte
// (fn's result) on a pipe and then keeps its descriptors until killed.
struct Nobody {
  pid_t pid = -1;
  int result = -1;
  bool run(const std::function<int()> &fn) {
    int p[2];
    if (pipe(p) != 0) return false;
    pid = fork();
    if (pid == 0) {
      (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
      (void)close(p[0]);
      rlimit rl{4096, 4096};
      (void)setrlimit(RLIMIT_NOFILE, &rl);
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      char r = static_cast<char>(fn());
      (void)!write(p[1], &r, 1);
      for (;;)
        pause();
    }
    (void)close(p[1]);
    char r = 0;
    bool ok = pid > 0 && read(p[0], &r, 1) == 1;
    (void)close(p[0]);
    result = static_cast<unsigned char>(r);
    return ok;
  }
  ~Nobody() {
    if (pid > 0) {
      (void)kill(pid, SIGKILL);
      (void)waitpid(pid, nullptr, 0);
    }
  }
};

// The bus's socket address and a subscription's frame, made before a fork:
// a child of this threaded process may only make system calls (another
// thread may have held the allocator's lock at the fork, and the child
// would wait for it forever).
struct RawBus {
  explicit RawBus(const std::string &lock) : header(frame_header(kMagic, kKindSubscribe, 0)) {
    address.sun_family = AF_UNIX;
    const std::string p = lock + ".sock";
    std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
  }
  // A connection that never sends a byte, or -1.
  int Connect() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      (void)close(fd);
      fd = -1;
    }
    return fd;
  }
  // A subscription: the connection when the server acknowledged it, else -1.
  int Subscribe() const {
    int fd = Connect();
    uint32_t ack = 0;
    timeval tv{2, 0};
    if (fd >= 0) (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (fd < 0 || write(fd, header.data(), header.size()) != 12 || read(fd, &ack, 4) != 4 ||
        ack != 0xffffffffu) {
      if (fd >= 0) (void)close(fd);
      return -1;
    }
    return fd;
  }
  sockaddr_un address{};
  std::vector<char> header;
};

} // namespace

using BusLimits = BusServer;

TEST_F(BusLimits, IdleConnectionsOfOneUserNeverKeepRootOut) {
  Nobody flood;
  const RawBus bus(dir.lock());
  ASSERT_TRUE(flood.run([&] {
    int opened = 0;
    for (int i = 0; i < 2000; ++i)
      opened += bus.Connect() >= 0; // connected, never a byte sent
    return opened > 0 ? 1 : 0;
  }));
  ASSERT_EQ(flood.result, 1);
  int served = 0;
  for (int i = 0; i < 20; ++i) {
    std::vector<char> out;
    served += send(words({T_ECHO, i}), out, 8, 1) == 8;
  }
  EXPECT_EQ(served, 20) << "root's requests while uid 65534 holds 2000 idle connections";
}

TEST_F(BusLimits, SubscriptionsHaveAShareEachAndEndedOnesAreReapedAtOnce) {
  Nobody subs;
  // A child of its own that reports how many of 64 subscriptions were
  // accepted, closes one and tries again (no post in between).
  const RawBus bus(dir.lock());
  ASSERT_TRUE(subs.run([&] {
    int fds[64];
    int accepted = 0;
    for (int i = 0; i < 64; ++i)
      if (int fd = bus.Subscribe(); fd >= 0) fds[accepted++] = fd;
    if (accepted == 0) return 0;
    (void)close(fds[accepted - 1]);
    bool again = false;
    for (int i = 0; i < 20 && !again; ++i) {
      int fd = bus.Subscribe();
      again = fd >= 0;
      if (!again) usleep(50 * 1000);
    }
    return accepted * 2 + (again ? 1 : 0);
  }));
  EXPECT_EQ(subs.result / 2, 8) << "one user's share";
  EXPECT_EQ(subs.result % 2, 1) << "a closed subscription frees its place without a post";
  // Root still subscribes.
  int mine = bus.Subscribe();
  EXPECT_GE(mine, 0);
  if (mine >= 0) (void)close(mine);
}

TEST_F(BusLimits, SubscribersThatNeverReadDoNotSlowAPost) {
  std::vector<int> stalled;
  for (int i = 0; i < 60; ++i)
    if (int fd = RawBus(dir.lock()).Subscribe(); fd >= 0) stalled.push_back(fd);
  ASSERT_EQ(stalled.size(), 60u);
  std::vector<char> msg(20480, 'q');
  uint32_t code = 256;
  std::memcpy(msg.data(), &code, 4);
  auto t0 = Clock::now();
  for (int i = 0; i < 40; ++i) // far more than their socket buffers hold
    ASSERT_EQ(PostMsg(1, static_cast<int>(msg.size()), msg.data()), 0);
  // A send that waited for each stalled reader took 13 s here; dropping them
  // takes milliseconds. The bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(),
            10000);
  // Each was cut off after what its buffer took: its stream ends.
  std::vector<char> b(65536);
  for (int fd : stalled) {
    ssize_t n;
    while ((n = read(fd, b.data(), b.size())) > 0) {
    }
    EXPECT_EQ(n, 0);
    (void)close(fd);
  }
}
