// The trigger-wait-read loop against a scripted driver: refusals, the
// first wait, polling while results are not ready, buffer growth, stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "common/fields.h"
#include "event_stream.h"
#include "libnetq/scan_decode.h"
#include "libnetq/seams.h"

namespace {

// A wireless driver as the scan sees it through its three ioctls.
struct FakeDriver {
  // When nonzero, `get_range` fails with -1 and this errno before the range is filled in; when
  // zero, the range comes from `range_24ghz` with `we_version`.
  int range_errno = 0; // range information fails with this
  uint8_t we_version = WIRELESS_EXT;
  int trigger_errno = 0;       // the trigger fails with this
  std::deque<int> read_errors; // errors answered by the next reads, in order
  // Used only once `read_errors` is empty: each later read then answers EAGAIN, so results never
  // become ready.
  bool always_eagain = false;
  std::vector<char> result; // what a read delivers when the buffer is large enough
  // E2BIG is raised only when `result` is larger than the offered length. With the hint, `*len` is
  // rewritten to the result size if that fits in 16 bits (for example 10000 against 4096); without
  // it, or above 65535, the offered length is left as it was.
  bool size_hint = true;    // on E2BIG, tell the size the result needs

  // Counts every trigger call, failed ones included.
  int triggers = 0;
  // Records `*len` on entry, before any error is chosen, so its size is the number of reads and
  // its contents are the sizes the scan offered.
  std::vector<size_t> offered; // buffer size of every read
  // Runs at the start of every read, before the scripted error is taken; the stop tests use it to
  // ask for a stop in the middle of polling.
  std::function<void()> on_read;

  // The lambdas capture `this`, so the driver must outlive the ioctls installed from it; the
  // fixture holds it as a member and TearDown uninstalls them.
  ScanIoctls ops() {
    ScanIoctls io;
    io.get_range = [this](int, const char *, struct iw_range *r) {
      if (range_errno) {
        errno = range_errno;
        return -1;
      }
      *r = range_24ghz(we_version);
      return 0;
    };
    io.trigger = [this](int, const char *) {
      ++triggers;
      if (trigger_errno) {
        errno = trigger_errno;
        return -1;
      }
      return 0;
    };
    // Order inside a read: record the length, run the hook, take a scripted error or EAGAIN, and
    // only then check the size, so a scripted error always wins over E2BIG.
    io.read = [this](int, const char *, char *buf, uint16_t *len) {
      offered.push_back(*len);
      if (on_read) on_read();
      int err = 0;
      if (!read_errors.empty()) {
        err = read_errors.front();
        read_errors.pop_front();
      } else if (always_eagain) {
        err = EAGAIN;
      }
      if (!err && result.size() > *len) {
        err = E2BIG;
        if (size_hint && result.size() <= 0xFFFF) *len = static_cast<uint16_t>(result.size());
      }
      if (err) {
        errno = err;
        return -1;
      }
      // The copy happens only when the result fit. An empty result succeeds with length 0.
      if (!result.empty()) std::memcpy(buf, result.data(), result.size());
      *len = static_cast<uint16_t>(result.size());
      return 0;
    };
    return io;
  }
};

class ScanLoop : public ::testing::Test {
protected:
  // The sleeper records each wait and returns true without sleeping, so waits cost no time and
  // tests check them through `sleeps`.
  void SetUp() override {
    std::memset(&list, 0, sizeof list);
    lm_set_scan_ioctls(driver.ops());
    lm_set_sleeper([this](unsigned ms) {
      sleeps.push_back(ms);
      return true;
    });
  }
  // Every seam is reset so that no later test calls into this fixture's destroyed driver or
  // sleeper.
  void TearDown() override {
    lm_set_scan_ioctls({});
    lm_set_sleeper({});
    lm_set_thread_stop(nullptr);
    lm_set_debug(0);
  }

  // Runs a scan and keeps its debug trace.
  int scan() {
    // Debug output is on only for this call, so `trace` holds just the stderr of one scan.
    lm_set_debug(1);
    ::testing::internal::CaptureStderr();
    int rc = print_scanning_info(7, "wlan0", &list);
    trace = ::testing::internal::GetCapturedStderr();
    lm_set_debug(0);
    return rc;
  }
  // Total time the scan would have waited.
  unsigned slept() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0u); }
  std::string essid(int i) { return lm_get_text(list.entries[i].Essid); }

  FakeDriver driver;
  AccessPointList list;
  std::vector<unsigned> sleeps;
  std::string trace;
};

// Three cells whose BSSIDs differ only in the last byte, each with its own name and a different
// quality.
EventStream three_cells() {
  EventStream s;
  s.cell({0, 1, 2, 3, 4, 5}, "one", true, 10)
      .cell({0, 1, 2, 3, 4, 6}, "two", false, 20)
      .cell({0, 1, 2, 3, 4, 7}, "three", true, 30);
  return s;
}

struct RefusalCase {
  const char *name;
  int range_errno;
  uint8_t we_version;
  const char *reason;
};

// gtest prints the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) {
  *os << c.name;
}

class ScanRefusal : public ScanLoop, public ::testing::WithParamInterface<RefusalCase> {};

// The refusal must come before the trigger: no trigger, no read and no wait, with the reason in
// the trace.
TEST_P(ScanRefusal, DriverThatCannotScanIsRefusedBeforeTrigger) {
  driver.range_errno = GetParam().range_errno;
  driver.we_version = GetParam().we_version;
  EXPECT_EQ(scan(), -1);
  EXPECT_EQ(driver.triggers, 0);
  EXPECT_TRUE(driver.offered.empty());
  EXPECT_TRUE(sleeps.empty());
  EXPECT_NE(trace.find(std::string("wlan0     Interface doesn't support scanning: reason:") +
                       GetParam().reason + "\n"),
            std::string::npos)
      << trace;
}

// NoRange fails the range query with ENODEV, so the version is never looked at;
// WirelessExtensions13 gets the range but with version 13.
INSTANTIATE_TEST_SUITE_P(Cases, ScanRefusal,
                         ::testing::Values(RefusalCase{"NoRange", ENODEV, 22, "not has range"},
                                           RefusalCase{"WirelessExtensions13", 0, 13,
                                                       "we_version_compiled < 14"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Version 14 passes the check, giving one trigger and one read.
TEST_F(ScanLoop, WirelessExtensions14IsEnough) {
  driver.we_version = 14;
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(driver.triggers, 1);
  EXPECT_EQ(driver.offered.size(), 1u);
}

// A trigger failure other than EPERM ends the scan with -1 before any read.
TEST_F(ScanLoop, FailedTriggerEndsScan) {
  driver.trigger_errno = EOPNOTSUPP;
  EXPECT_EQ(scan(), -1);
  EXPECT_TRUE(driver.offered.empty());
  EXPECT_NE(trace.find("Interface doesn't support scanning : Operation not supported"),
            std::string::npos)
      << trace;
}

// A successful trigger is followed by one 250 ms wait, then a first read offering 4096 bytes,
// which here is enough.
TEST_F(ScanLoop, TriggerWaits250msThenReadsAndDecodes) {
  driver.result = three_cells().bytes();
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(sleeps, (std::vector<unsigned>{250}));
  EXPECT_EQ(driver.offered, (std::vector<size_t>{4096}));
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(essid(0), "one");
  EXPECT_EQ(essid(2), "three");
  EXPECT_EQ(list.entries[2].Channel, 6);
}

// EPERM on the trigger still goes on to read, with no wait at all.
TEST_F(ScanLoop, TriggerWithoutPermissionReadsAtOnce) {
  driver.trigger_errno = EPERM;
  driver.result = three_cells().bytes();
  EXPECT_EQ(scan(), 0);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(driver.offered.size(), 1u);
  EXPECT_EQ(list.Count, 3);
}

// Each EAGAIN costs 100 ms before the next read: 250 + 3 × 100, and the fourth read succeeds.
TEST_F(ScanLoop, ResultsNotReadyArePolledEvery100ms) {
  driver.read_errors = {EAGAIN, EAGAIN, EAGAIN};
  driver.result = three_cells().bytes();
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(sleeps, (std::vector<unsigned>{250, 100, 100, 100}));
  EXPECT_EQ(driver.offered.size(), 4u);
  EXPECT_EQ(list.Count, 3);
}

struct BudgetCase {
  const char *name;
  int trigger_errno;
  unsigned slept;
  size_t reads;
};

void PrintTo(const BudgetCase &c, std::ostream *os) {
  *os << c.name;
}

class ScanBudget : public ScanLoop, public ::testing::WithParamInterface<BudgetCase> {};

// Results that never become ready end in -2, with the total wait kept within 15 seconds.
TEST_P(ScanBudget, ResultsNeverReadyFailWithin15Seconds) {
  driver.trigger_errno = GetParam().trigger_errno;
  driver.always_eagain = true;
  EXPECT_EQ(scan(), -2);
  EXPECT_EQ(slept(), GetParam().slept);
  EXPECT_LE(slept(), 15000u);
  EXPECT_EQ(driver.offered.size(), GetParam().reads);
  EXPECT_NE(trace.find("wlan0     Failed to read scan data : Resource temporarily unavailable\n\n"),
            std::string::npos);
}

// After a trigger: one read after 250 ms, then 147 waits of 100 ms each followed by a read, giving
// 148 reads and 14950 ms. Without permission there is no first wait, so 150 reads follow 149
// waits, 14900 ms. These counts fix the exact cutoff.
INSTANTIATE_TEST_SUITE_P(Cases, ScanBudget,
                         ::testing::Values(BudgetCase{"AfterTrigger", 0, 250 + 147 * 100, 148},
                                           BudgetCase{"WithoutPermission", EPERM, 149 * 100, 150}),
                         [](const auto &info) { return std::string(info.param.name); });

// Cells, ignored custom events up to `size` bytes, then one more cell.
EventStream result_of_size(size_t size) {
  // Twenty cells come first. Padding then goes in as 200-character custom events while at least
  // 232 bytes remain; after that, one piece of `left - 16` characters, so the assert in the growth
  // test can check an exact total.
  EventStream s;
  for (int i = 0; i < 20; ++i)
    s.cell({2, 0, 0, 0, 0, static_cast<uint8_t>(i)}, "cell" + std::to_string(i), i % 2, 50);
  EventStream last;
  last.cell({2, 0, 0, 0, 1, 0}, "last", true, 60);
  while (s.size() + last.size() < size) {
    size_t left = size - last.size() - s.size();
    s.custom(std::string(left >= 216 + 16 ? 200 : left - 16, 'x'));
  }
  // `last` is appended after the padding so that it lies past the earlier buffer sizes, and
  // finding it proves the whole result was decoded.
  s.bytes().insert(s.bytes().end(), last.bytes().begin(), last.bytes().end());
  return s;
}

// 10000 > 4096 gives E2BIG with a hint of 10000, and the second read offers exactly that.
TEST_F(ScanLoop, LargeResultGrowsBufferToDriverRequest) {
  driver.result = result_of_size(10000).bytes();
  ASSERT_EQ(driver.result.size(), 10000u);
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(driver.offered, (std::vector<size_t>{4096, 10000}));
  EXPECT_EQ(sleeps, (std::vector<unsigned>{250})); // growing costs no wait
  ASSERT_EQ(list.Count, 21);
  EXPECT_EQ(essid(20), "last");
  EXPECT_EQ(list.entries[20].Quality, 60);
}

// With no hint the offer doubles until 20000 fits: 4096, 8192, 16384, 32768.
TEST_F(ScanLoop, LargeResultWithoutHintDoublesBuffer) {
  driver.size_hint = false;
  driver.result = result_of_size(20000).bytes();
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(driver.offered, (std::vector<size_t>{4096, 8192, 16384, 32768}));
  EXPECT_EQ(essid(20), "last");
}

// Doubling 32768 would give 65536, which a 16-bit length cannot carry, so the last offer is 65535;
// 70000 never fits, and the E2BIG becomes the read failure.
TEST_F(ScanLoop, BufferGrowthStopsAtLargestRequest) {
  driver.size_hint = false;
  driver.result.assign(70000, 0); // more than any request can carry
  EXPECT_EQ(scan(), -2);
  EXPECT_EQ(driver.offered, (std::vector<size_t>{4096, 8192, 16384, 32768, 65535}));
  EXPECT_NE(trace.find("Failed to read scan data : Argument list too long"), std::string::npos);
}

// With version 16, E2BIG does not lead to a bigger buffer: the first read's error ends the scan
// with -2 and an empty list.
TEST_F(ScanLoop, TooBigFromOldDriverIsReadFailure) {
  driver.we_version = 16;
  driver.result = result_of_size(5000).bytes();
  EXPECT_EQ(scan(), -2);
  EXPECT_EQ(driver.offered, (std::vector<size_t>{4096}));
  EXPECT_EQ(list.Count, 0);
}

// An error other than EAGAIN or E2BIG ends the scan after one read, with nothing decoded.
TEST_F(ScanLoop, ReadErrorEndsScan) {
  driver.read_errors = {EBADF}; // the scan socket was closed under the scan
  driver.result = three_cells().bytes();
  EXPECT_EQ(scan(), -2);
  EXPECT_EQ(driver.offered.size(), 1u);
  EXPECT_EQ(list.Count, 0);
}

// The stop is requested inside the first read; the scan still takes the 100 ms poll wait and then
// ends with -2 without a second read.
TEST_F(ScanLoop, StopSignalEndsWaitingScan) {
  StopSignal stop;
  lm_set_thread_stop(&stop);
  driver.always_eagain = true;
  driver.on_read = [&] { stop.request(); }; // asked to stop while polling
  EXPECT_EQ(scan(), -2);
  EXPECT_EQ(driver.offered.size(), 1u);
  EXPECT_EQ(sleeps, (std::vector<unsigned>{250, 100}));
}

// A stop requested before the scan starts means no read, even though results are waiting.
TEST_F(ScanLoop, StopBeforeFirstReadReadsNothing) {
  StopSignal stop;
  stop.request();
  lm_set_thread_stop(&stop);
  driver.result = three_cells().bytes();
  EXPECT_EQ(scan(), -2);
  EXPECT_TRUE(driver.offered.empty());
  EXPECT_EQ(list.Count, 0);
}

} // namespace
