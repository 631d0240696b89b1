// Quick requests: answered by a second dispatcher while a long request
// runs, with each client's replies in the order of its requests.
#include "bus_fixture.h"

#include <future>

using namespace bustest;

namespace {

// Echo and peer requests are quick (reads), the others are not; T_QHOLD is a
// quick request that blocks like T_HOLD.
constexpr int32_t T_QHOLD = 1000 + T_HOLD;

bool quick_codes(const char *req, int len) {
  int32_t c = word(req, len, 0);
  return c == T_ECHO || c == T_PEER || c == T_QHOLD;
}

void quick_handler(const char *req, int reqlen, char *reply, int *replysize, const PeerInfo &peer) {
  if (word(req, reqlen, 0) == T_QHOLD) {
    std::vector<char> r(req, req + reqlen);
    int32_t hold = T_HOLD;
    std::memcpy(r.data(), &hold, 4);
    test_handler(r.data(), reqlen, reply, replysize, peer);
    return;
  }
  test_handler(req, reqlen, reply, replysize, peer);
}

class QuickBus : public ::testing::Test {
protected:
  TempDir dir;
  void SetUp() override {
    g_stats.reset();
    {
      std::lock_guard<std::mutex> l(g_holds.m);
      g_holds.released = false;
    }
    Com_SetQuickRequests(quick_codes);
    ASSERT_EQ(Com_Initialize(0, dir.lock().c_str(), quick_handler, 0), 0) << strerror(errno);
  }
  void TearDown() override {
    release_holds();
    for (auto &f : pending)
      f.wait();
    setMsgMutex(0);
    Com_Finalize();
    Com_SetQuickRequests(nullptr);
  }
  // A request from this process on a thread of its own; the reply's
  // second word (or -1 when there was no reply of 8 bytes).
  std::shared_future<int> async_request(int32_t code, int32_t tag, int wait = 30) {
    auto f = std::async(std::launch::async, [=] {
               std::vector<char> q = words({code, tag});
               int32_t r[2] = {0, -1};
               int n = SendandRetriveMsg(0, wait, 8, q.data(), 8, r);
               return n == 8 ? r[1] : -1;
             }).share();
    pending.push_back(f);
    return f;
  }
  // A request from another process (another client): its reply's second
  // word, or -1.
  int request_from_child(int32_t code, int32_t tag, int wait) {
    pid_t c = fork();
    if (c == 0) {
      std::vector<char> q = words({code, tag});
      int32_t r[2] = {0, -1};
      int n = SendandRetriveMsg(0, wait, 8, q.data(), 8, r);
      _exit(n == 8 && r[1] == tag ? 0 : 1);
    }
    int st = 0;
    (void)waitpid(c, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? tag : -1;
  }
  void wait_holds(int n) {
    while (g_holds.waiting.load() < n)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::shared_future<int>> pending;
};

bool ready(const std::shared_future<int> &f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// While a long request runs, reads of every client (its own included) are
// answered; other requests wait for it, in order.
TEST_F(QuickBus, ReadsAreAnsweredWhileALongRequestRuns) {
  auto hold = async_request(T_HOLD, 1);
  wait_holds(1);
  std::vector<char> out;
  std::vector<char> q = words({T_ECHO, 2});
  out.assign(8, 0);
  EXPECT_EQ(SendandRetriveMsg(0, 30, 8, q.data(), 8, out.data()), 8) << "same client";
  EXPECT_EQ(request_from_child(T_ECHO, 3, 30), 3) << "another client";
  auto write = async_request(T_SILENT, 4);
  EXPECT_EQ(request_from_child(T_ECHO, 5, 30), 5);
  EXPECT_FALSE(ready(hold));
  EXPECT_FALSE(ready(write)) << "a request that is not quick waits for the long one";
  release_holds();
  EXPECT_EQ(hold.get(), 1);
  write.wait();
  EXPECT_EQ(g_stats.calls, 5);
}

// A client's read does not overtake its own earlier request that is still
// waiting; another client's read does.
TEST_F(QuickBus, ReadWaitsBehindTheSameClientsWaitingRequest) {
  auto hold = async_request(T_HOLD, 1);
  wait_holds(1);
  // This client's second request is not quick: it waits behind the hold.
  // Written whole before the read is sent, so it is queued first.
  int fd = raw_connect(dir.lock());
  ASSERT_GE(fd, 0);
  std::vector<char> req = frame_header(kMagic, kKindRequest, 8);
  std::vector<char> body = words({T_SILENT, 0});
  req.insert(req.end(), body.begin(), body.end());
  ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  auto own_read = async_request(T_ECHO, 2);
  EXPECT_EQ(request_from_child(T_ECHO, 3, 30), 3) << "another client is answered at once";
  EXPECT_FALSE(ready(own_read)) << "behind its own waiting request";
  release_holds();
  EXPECT_EQ(own_read.get(), 2);
  int32_t size = -1;
  EXPECT_EQ(read(fd, &size, 4), 4);
  (void)close(fd);
  EXPECT_EQ(g_stats.calls, 4);
}

// A request of the first dispatcher does not start while the same client
// still waits for a read; another client's request does.
TEST_F(QuickBus, LongRequestWaitsForTheSameClientsRead) {
  auto read_hold = async_request(T_QHOLD, 1);
  wait_holds(1);
  EXPECT_EQ(request_from_child(T_SILENT, 2, 30), -1) << "T_SILENT writes no reply";
  EXPECT_EQ(g_stats.calls, 2) << "another client's request ran";
  auto own = async_request(T_HOLD, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(g_stats.calls, 2) << "not started before the client's read is answered";
  release_holds();
  EXPECT_EQ(read_hold.get(), 1);
  EXPECT_EQ(own.get(), 3);
}

TEST_F(QuickBus, MessageLockHoldsReadsToo) {
  setMsgMutex(1);
  auto r = async_request(T_ECHO, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ready(r));
  EXPECT_EQ(g_stats.calls, 0);
  setMsgMutex(0);
  EXPECT_EQ(r.get(), 1);
}
