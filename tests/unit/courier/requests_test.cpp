// Requests and replies: sizes, time-outs, the message lock, concurrency.
#include "bus_fixture.h"

#include <grp.h>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>

using namespace bustest;
using Clock = std::chrono::steady_clock;

namespace {

long ms_since(Clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

bool untouched(const std::vector<char> &buf, size_t from) {
  for (size_t i = from; i < buf.size(); ++i)
    if (buf[i] != '\x5a') return false;
  return true;
}

} // namespace

// What the client copies for a given reported reply size and receive length.
TEST_F(BusServer, ReplySizeAndReceiveLengthDecideWhatIsCopied) {
  struct Case {
    const char *name;
    int reported, recvlen, expect;
  } cases[] = {
      {"status only into a bigger buffer", 8, 100, 8},
      {"reply cut to the receive length", 8383, 8380, 8380},
      {"receive length of the status word", 8376, 4, 4},
      {"size beyond the reply buffer", 40000, 30000, 28612},
      {"nothing written", 0, 64, 0},
      {"negative size counts as nothing", -5, 64, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out;
    int n = send(words({T_SIZE, c.reported}), out, c.recvlen);
    ASSERT_EQ(n, c.expect);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(static_cast<uint8_t>(out[i]), pattern_byte(i)) << i;
    EXPECT_TRUE(untouched(out, static_cast<size_t>(n)));
  }
}

// Bytes a handler did not write are zero, never left over from an earlier
// reply (which may have gone to another user).
TEST_F(BusServer, ReplyBufferIsClearedForEveryRequest) {
  std::vector<char> out;
  ASSERT_EQ(send(words({T_SIZE, 28612}), out, 28612), 28612);
  ASSERT_EQ(send(words({T_SILENT, 2000}), out, 2000), 2000);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(out[i], 0) << i;
}

TEST_F(BusServer, HandlerSeesRequestBytesAndCallerCredentials) {
  std::vector<char> req = words({T_ECHO, 0x01020304, -1});
  req.push_back('x'); // odd length
  std::vector<char> out;
  ASSERT_EQ(send(req, out, 64), 13);
  EXPECT_EQ(0, std::memcmp(out.data(), req.data(), req.size()));
  EXPECT_EQ(g_stats.last_uid, static_cast<int>(getuid()));
  EXPECT_EQ(g_stats.last_pid, static_cast<int>(getpid()));

  // Another user in another process: the socket admits it and the handler
  // learns who it is.
  if (getuid() != 0) GTEST_SKIP() << "needs root to switch user";
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int32_t r[3] = {-1, -1, -1};
    std::vector<char> q = words({T_PEER});
    int n = SendandRetriveMsg(0, 2, 4, q.data(), sizeof r, r);
    _exit(n == 12 && r[0] == 65534 && r[1] == 65534 && r[2] == getpid() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(g_stats.last_uid, 65534);
  EXPECT_EQ(g_stats.last_gid, 65534);
  EXPECT_EQ(g_stats.last_pid, static_cast<int>(child));
}

// The caller gives up after its wait; the handler's late answer must not
// reach the caller's buffer or the next request.
TEST_F(BusServer, TimeOutLeavesBufferAndLateReplyIsDiscarded) {
  std::vector<char> out;
  auto t0 = Clock::now();
  errno = 0;
  EXPECT_EQ(send(words({T_SLEEP, 1500}), out, 64, 1), -1);
  EXPECT_EQ(errno, ETIMEDOUT) << "a caller tells a busy daemon from an absent one";
  long waited = ms_since(t0);
  EXPECT_GE(waited, 950);
  EXPECT_LT(waited, 1400);
  EXPECT_TRUE(untouched(out, 0));

  ASSERT_EQ(send(words({T_ECHO, 77}), out, 64, 2), 8);
  int32_t w[2];
  std::memcpy(w, out.data(), 8);
  EXPECT_EQ(w[0], static_cast<int32_t>(T_ECHO));
  EXPECT_EQ(w[1], 77);
  EXPECT_EQ(g_stats.calls, 2);
}

TEST_F(BusServer, MessageLockHoldsRequestsUntilReleased) {
  setMsgMutex(1);
  std::atomic<int> result{-2};
  std::vector<char> out(16, 0);
  std::thread client([&] {
    std::vector<char> q = words({T_ECHO, 5});
    result = SendandRetriveMsg(0, 5, 8, q.data(), 16, out.data());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(g_stats.calls, 0);
  EXPECT_EQ(result, -2); // still waiting, not failed
  setMsgMutex(0);
  client.join();
  EXPECT_EQ(result, 8);
  EXPECT_EQ(g_stats.calls, 1);
}

// A server stopped while requests of both kinds wait behind the message
// lock leaves nothing behind: a new server in the same process (tests,
// the GUI tests' stand-in daemon) answers both kinds again.
TEST_F(BusServer, StopWithRequestsHeldLeavesTheNextServerWorking) {
  Com_SetQuickRequests([](const char *req, int len) { return word(req, len, 1) == 1; });
  struct Reset {
    ~Reset() { Com_SetQuickRequests(nullptr); }
  } reset;
  setMsgMutex(1);
  std::vector<std::thread> clients;
  for (int32_t quick : {0, 1})
    clients.emplace_back([quick] {
      std::vector<char> q = words({T_ECHO, quick}), out(8);
      (void)SendandRetriveMsg(0, 1, 8, q.data(), 8, out.data());
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // both taken, held
  Com_Finalize();
  for (auto &c : clients)
    c.join();
  setMsgMutex(0);
  ASSERT_EQ(Com_Initialize(0, dir.lock().c_str(), test_handler, 0), 0);
  std::vector<char> out;
  for (int32_t quick : {0, 1, 0}) {
    ASSERT_EQ(send(words({T_ECHO, quick}), out, 8, 2), 8) << "quick " << quick;
    int32_t w[2];
    std::memcpy(w, out.data(), 8);
    EXPECT_EQ(w[1], quick);
  }
}

// Several clients at once: each gets its own reply and the handler never
// runs twice at the same time.
TEST_F(BusServer, ConcurrentClientsGetTheirOwnReplies) {
  constexpr int kThreads = 8, kEach = 50;
  std::atomic<int> wrong{0};
  std::vector<std::thread> th;
  for (int t = 0; t < kThreads; ++t)
    th.emplace_back([t, &wrong] {
      for (int i = 0; i < kEach; ++i) {
        std::vector<char> q = words({T_SLEEP, i % 10 == 0 ? 2 : 0, t, i});
        int32_t r[4] = {};
        int n = SendandRetriveMsg(0, 5, 16, q.data(), 16, r);
        if (n != 16 || r[2] != t || r[3] != i) ++wrong;
      }
    });
  for (auto &x : th)
    x.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(g_stats.calls, kThreads * kEach);
  EXPECT_EQ(g_stats.overlaps, 0);
}

// Clients that send garbage, lie about lengths or stall must not crash the
// server or keep it from serving others.
TEST_F(BusServer, MalformedClientsAreDroppedAndOthersServed) {
  courier_set_read_limit_ms(300);
  struct Case {
    const char *name;
    std::vector<char> bytes;
    bool dropped_at_once; // else only when the read limit passes
  } cases[] = {
      {"text instead of a frame",
       {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '\r', '\n'},
       true},
      {"absurd length", frame_header(kMagic, kKindRequest, 0x7fffffff), true},
      {"unknown kind", frame_header(kMagic, 9, 4), true},
      {"subscribe with a body", frame_header(kMagic, kKindSubscribe, 4), true},
      {"silent client", {}, false},
      {"half a header", {'L', 'M', 'B', '1', 1}, false},
      {"body shorter than announced",
       [] {
         auto h = frame_header(kMagic, kKindRequest, 100);
         h.resize(h.size() + 10, 1);
         return h;
       }(),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int fd = raw_connect(dir.lock());
    ASSERT_GE(fd, 0);
    if (!c.bytes.empty()) {
      ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    }

    // A well-formed request is answered while that connection is open.
    std::vector<char> out;
    auto t0 = Clock::now();
    EXPECT_EQ(send(words({T_ECHO, 1}), out, 8), 8);
    EXPECT_LT(ms_since(t0), 250);

    // Then the server closes the bad connection without answering.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char b;
    EXPECT_EQ(read(fd, &b, 1), 0);
    long closed_after = ms_since(t0);
    if (c.dropped_at_once) {
      EXPECT_LT(closed_after, 250);
    } else {
      EXPECT_GE(closed_after, 200);
    }
    (void)close(fd);
  }
  // A client that connects and leaves at once.
  int fd = raw_connect(dir.lock());
  ASSERT_GE(fd, 0);
  (void)close(fd);
  std::vector<char> out;
  EXPECT_EQ(send(words({T_ECHO, 2}), out, 8), 8);
  EXPECT_EQ(g_stats.calls, static_cast<int>(std::size(cases)) + 1);
}

// A program that leaves the bus as a client (lmback around its requests)
// in a process that also holds the server (a test's stand-in daemon) ends
// only its own registration: the server keeps answering, and the callback
// connection ends with the registration that made it.
TEST_F(BusServer, ClientFinalizeLeavesServerOfSameProcessRunning) {
  std::vector<char> out;
  ASSERT_EQ(Com_Initialize(1, dir.lock().c_str(), [](const char *, int) {}, 0), 0);
  ASSERT_EQ(Com_Initialize(6, dir.lock().c_str(), nullptr, 0), 0);
  Com_Finalize(); // client 6
  EXPECT_EQ(send(words({T_ECHO, 7}), out, 8), 8);
  // The callback registration is still there: a second one is refused.
  EXPECT_EQ(Com_Initialize(1, dir.lock().c_str(), [](const char *, int) {}, 0), -1);
  Com_Finalize(); // client 1 and its callback connection
  EXPECT_EQ(send(words({T_ECHO, 8}), out, 8), 8);
  ASSERT_EQ(Com_Initialize(1, dir.lock().c_str(), [](const char *, int) {}, 0), 0);
  Com_FinalizeServer(); // the server alone
  EXPECT_EQ(send(words({T_ECHO, 9}), out, 8), -1);
  Com_Finalize(); // client 1
  ASSERT_EQ(Com_Initialize(0, dir.lock().c_str(), test_handler, 0), 0); // for TearDown
}

TEST(BusClient, FailsAtOnceWithoutServerAndRejectsBadArguments) {
  TempDir dir;
  ASSERT_EQ(Com_Initialize(6, dir.lock().c_str(), nullptr, 0), 0);
  char buf[8] = {};
  int32_t code = 0;
  auto t0 = Clock::now();
  EXPECT_EQ(SendandRetriveMsg(0, 3, 4, &code, 8, buf), -1);
  EXPECT_LT(ms_since(t0), 500);
  EXPECT_TRUE(errno == ENOENT || errno == ECONNREFUSED) << strerror(errno);
  // A socket file left behind by a daemon that died: refused, not a time-out.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  snprintf(sa.sun_path, sizeof sa.sun_path, "%s.sock", dir.lock().c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  (void)close(stale);
  EXPECT_EQ(SendandRetriveMsg(0, 3, 4, &code, 8, buf), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(SendandRetriveMsg(0, 1, -1, &code, 8, buf), -1);
  EXPECT_EQ(SendandRetriveMsg(0, 1, 4, nullptr, 8, buf), -1);
  EXPECT_EQ(SendandRetriveMsg(0, 1, 70000, &code, 8, buf), -1);
  Com_Finalize();
}

// Without Com_Initialize a client finds the daemon at the fixed lock path
// below LUMETRA_ROOT; here the daemon is another process.
TEST(BusClient, DefaultLockPathReachesServerInAnotherProcess) {
  TempDir root;
  ASSERT_EQ(system(("mkdir -p '" + root.path + "/opt/orvex/lm/cfg'").c_str()), 0);
  ASSERT_EQ(setenv("LUMETRA_ROOT", root.path.c_str(), 1), 0);
  ServerProcess srv;
  ASSERT_TRUE(srv.start(root.path + "/opt/orvex/lm/cfg/lock.lm"));
  struct stat st;
  ASSERT_EQ(stat((root.path + "/opt/orvex/lm/cfg/lock.lm.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  int32_t r[3] = {};
  std::vector<char> q = words({T_PEER});
  EXPECT_EQ(SendandRetriveMsg(0, 2, 4, q.data(), sizeof r, r), 12);
  EXPECT_EQ(r[2], static_cast<int32_t>(getpid()));
  srv.stop();
  (void)unsetenv("LUMETRA_ROOT");
}
