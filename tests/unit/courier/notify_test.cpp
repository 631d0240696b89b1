// Notifications: UDP datagrams to the desktop programs' ports and delivery
// to a client's callback.
#include "bus_fixture.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>

using namespace bustest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBases[] = {8980, 8981, 8982, 8983};

// Four UDP receivers on 127.0.0.1 at the program ports plus a free offset,
// announced to the bus through LUMETRA_PORT_OFFSET.
struct PortReceivers {
  std::map<int, int> fd_of_base;
  bool open() {
    for (int off = 20000 + getpid() % 20000, tries = 0; tries < 40; ++tries, off += 11) {
      close_all();
      bool ok = true;
      for (int base : kBases) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(base + off));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
          (void)close(fd);
          ok = false;
          break;
        }
        fd_of_base[base] = fd;
      }
      if (ok) return setenv("LUMETRA_PORT_OFFSET", std::to_string(off).c_str(), 1) == 0;
    }
    return false;
  }
  void close_all() {
    for (auto &[b, fd] : fd_of_base)
      (void)close(fd);
    fd_of_base.clear();
  }
  // The next datagram on a port, or nothing within wait_ms.
  std::optional<std::vector<char>> next(int base, int wait_ms) {
    pollfd p{fd_of_base[base], POLLIN, 0};
    if (poll(&p, 1, wait_ms) != 1) return std::nullopt;
    std::vector<char> b(65536);
    ssize_t n = recv(p.fd, b.data(), b.size(), 0);
    if (n < 0) return std::nullopt;
    b.resize(static_cast<size_t>(n));
    return b;
  }
  ~PortReceivers() {
    close_all();
    (void)unsetenv("LUMETRA_PORT_OFFSET");
  }
};

// What the callback has received.
struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<char>> msgs;
  bool wait_count(size_t n, int ms) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return msgs.size() >= n; });
  }
  size_t count() {
    std::lock_guard<std::mutex> g(m);
    return msgs.size();
  }
};
Inbox g_inbox;

void on_notify(const char *data, int len) {
  std::lock_guard<std::mutex> g(g_inbox.m);
  g_inbox.msgs.emplace_back(data, data + len);
  g_inbox.cv.notify_all();
}

std::vector<char> message(uint32_t code, size_t len, char fill) {
  std::vector<char> b(len, fill);
  std::memcpy(b.data(), &code, 4);
  return b;
}

} // namespace

TEST(BusPost, DatagramsReachBothPortsOfEachTargetedProgram) {
  PortReceivers rx;
  ASSERT_TRUE(rx.open());
  struct Case {
    int target;
    std::vector<int> ports;
  } cases[] = {
      {-1, {8980, 8981, 8982, 8983}},
      {1, {8982, 8983}},
      {2, {8980, 8981}},
      {4, {8982, 8983}},
  };
  char fill = 'a';
  for (const Case &c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.target));
    std::vector<char> msg = message(257, 184, fill++);
    msg[100] = '\0'; // binary content passes unchanged
    ASSERT_EQ(PostMsg(c.target, static_cast<int>(msg.size()), msg.data()), 0);
    for (int base : kBases) {
      bool expected = std::find(c.ports.begin(), c.ports.end(), base) != c.ports.end();
      auto got = rx.next(base, expected ? 1000 : 50);
      ASSERT_EQ(got.has_value(), expected) << "port " << base;
      if (got) {
        EXPECT_EQ(*got, msg) << "port " << base;
      }
    }
  }

  // The largest message passes whole; larger ones and unknown targets are refused.
  std::vector<char> big = message(256, 20480, 'z');
  ASSERT_EQ(PostMsg(2, 20480, big.data()), 0);
  auto got = rx.next(8980, 1000);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, big);
  (void)rx.next(8981, 1000);
  std::vector<char> huge(20481, 'h');
  EXPECT_EQ(PostMsg(-1, 20481, huge.data()), -1);
  EXPECT_EQ(PostMsg(3, 8, huge.data()), -1);
  EXPECT_EQ(PostMsg(0, 8, huge.data()), -1);
  EXPECT_EQ(PostMsg(1, -1, huge.data()), -1);
  for (int base : kBases)
    EXPECT_FALSE(rx.next(base, 50).has_value()) << base;
}

TEST(BusPost, PortOffsetComesFromTheEnvironmentWhenValid) {
  struct Case {
    const char *env;
    int expect;
  } cases[] = {
      {nullptr, 8982}, {"", 8982},    {"100", 9082},   {"-80", 8902},
      {"12x", 8982},   {"abc", 8982}, {"60000", 8982}, {"-9000", 8982},
  };
  for (const Case &c : cases) {
    if (c.env)
      (void)setenv("LUMETRA_PORT_OFFSET", c.env, 1);
    else
      (void)unsetenv("LUMETRA_PORT_OFFSET");
    EXPECT_EQ(courier_port(8982), c.expect) << (c.env ? c.env : "(unset)");
  }
  (void)unsetenv("LUMETRA_PORT_OFFSET");
}

// Posts also go out as datagrams: they land on this test's own ports.
class BusCallback : public BusServer {
protected:
  PortReceivers rx;
  void SetUp() override {
    ASSERT_TRUE(rx.open());
    BusServer::SetUp();
    {
      std::lock_guard<std::mutex> g(g_inbox.m);
      g_inbox.msgs.clear();
    }
    ASSERT_EQ(Com_Initialize(1, dir.lock().c_str(), on_notify, 0), 0);
  }
  void TearDown() override {
    Com_Finalize(); // the callback client; the server stays until BusServer's
    BusServer::TearDown();
  }
};

// The callback client is lm: it gets what is posted to all and to lm, in
// order, as exact bytes; not what goes to lmback or the list receiver.
TEST_F(BusCallback, CallbackGetsMessagesForLm) {
  std::vector<char> to_back = message(257, 184, 'b'), to_list = message(96, 8, 0),
                    to_all = message(256, 10692, 's'), to_lm = message(254, 8, 0);
  to_lm[4] = 42;
  ASSERT_EQ(PostMsg(2, 184, to_back.data()), 0);
  ASSERT_EQ(PostMsg(4, 8, to_list.data()), 0);
  ASSERT_EQ(PostMsg(-1, static_cast<int>(to_all.size()), to_all.data()), 0);
  ASSERT_EQ(PostMsg(1, 8, to_lm.data()), 0);
  ASSERT_TRUE(g_inbox.wait_count(2, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> g(g_inbox.m);
  ASSERT_EQ(g_inbox.msgs.size(), 2u);
  EXPECT_EQ(g_inbox.msgs[0], to_all);
  EXPECT_EQ(g_inbox.msgs[1], to_lm);
}

// Subscribers that went away or stopped reading are dropped; posting neither
// fails nor stalls, and the live client keeps receiving.
TEST_F(BusCallback, DeadAndStalledSubscribersAreDropped) {
  auto raw_subscribe = [&] {
    int fd = raw_connect(dir.lock());
    auto h = frame_header(kMagic, kKindSubscribe, 0);
    uint32_t ack = 0;
    if (fd < 0 || write(fd, h.data(), h.size()) != 12 || read(fd, &ack, 4) != 4) return -1;
    return fd;
  };
  int gone = raw_subscribe(), stalled = raw_subscribe();
  ASSERT_GE(gone, 0);
  ASSERT_GE(stalled, 0);
  (void)close(gone);

  constexpr int kPosts = 40; // far more than a socket buffer holds
  std::vector<char> msg = message(256, 20480, 'q');
  auto t0 = Clock::now();
  for (int i = 0; i < kPosts; ++i) {
    msg[4] = static_cast<char>(i);
    ASSERT_EQ(PostMsg(1, static_cast<int>(msg.size()), msg.data()), 0);
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 1500);
  ASSERT_TRUE(g_inbox.wait_count(kPosts, 3000)) << g_inbox.count();
  {
    std::lock_guard<std::mutex> g(g_inbox.m);
    for (int i = 0; i < kPosts; ++i)
      EXPECT_EQ(g_inbox.msgs[i][4], static_cast<char>(i));
  }
  // The stalled one was cut off: after what it had buffered, its stream ends.
  size_t total = 0;
  std::vector<char> b(65536);
  ssize_t n;
  while ((n = read(stalled, b.data(), b.size())) > 0)
    total += static_cast<size_t>(n);
  EXPECT_EQ(n, 0);
  EXPECT_LT(total, kPosts * (msg.size() + 4));
  (void)close(stalled);
}

// A callback client outlives the daemon: it joins again when a new daemon
// appears. Forks servers, so it runs without a server in this process.
TEST(BusCallbackReconnect, CallbackClientRejoinsARestartedDaemon) {
  TempDir dir;
  PortReceivers rx;
  ASSERT_TRUE(rx.open());
  {
    std::lock_guard<std::mutex> g(g_inbox.m);
    g_inbox.msgs.clear();
  }
  ServerProcess first;
  ASSERT_TRUE(first.start(dir.lock()));
  ASSERT_EQ(Com_Initialize(1, dir.lock().c_str(), on_notify, 0), 0);
  auto post_via_daemon = [&](char tag) {
    std::vector<char> q = words({T_POST, 1, 254, tag});
    int32_t r = -9;
    return SendandRetriveMsg(0, 2, static_cast<int>(q.size()), q.data(), 4, &r) == 4 && r == 0;
  };
  ASSERT_TRUE(post_via_daemon('A'));
  ASSERT_TRUE(g_inbox.wait_count(1, 2000));

  first.stop();
  ServerProcess second;
  ASSERT_TRUE(second.start(dir.lock()));
  bool got = false;
  for (int i = 0; i < 30 && !got; ++i) {
    ASSERT_TRUE(post_via_daemon('B'));
    got = g_inbox.wait_count(2, 100);
  }
  EXPECT_TRUE(got);
  Com_Finalize();
  std::lock_guard<std::mutex> g(g_inbox.m);
  EXPECT_EQ(g_inbox.msgs[0][4], 'A');
  EXPECT_EQ(g_inbox.msgs.back()[4], 'B');
}
