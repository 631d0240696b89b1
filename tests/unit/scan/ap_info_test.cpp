// lm_get_ap_info on this machine, which has no wireless adapter: the scan
// must fail cleanly and give its socket back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <string>

#include "libnetq/netq.h"
#include "libnetq/scan_decode.h"
#include "libnetq/seams.h"
#include "tests/support/sandbox.h"

namespace {

int open_fds() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d))
    ++n;
  closedir(d);
  return n;
}

const char kWirelessHeader[] =
    "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";

struct NoScanCase {
  const char *name;
  std::string wireless; // content of /proc/net/wireless in the sandbox
  std::string ifname;   // the interface the scan is tried on
};

void PrintTo(const NoScanCase &c, std::ostream *os) {
  *os << c.name;
}

class ApInfoWithoutAdapter : public ::testing::TestWithParam<NoScanCase> {
protected:
  void SetUp() override {
    m_wl_id[0] = 0; // forget an interface found by an earlier test
    box.write("/proc/net/wireless", GetParam().wireless);
  }
  void TearDown() override { m_wl_id[0] = 0; }
  Sandbox box;
};

TEST_P(ApInfoWithoutAdapter, FailsAndClosesSocket) {
  AccessPointList list;
  std::memset(&list, 0, sizeof list);
  int before = open_fds();
  lm_set_debug(1);
  ::testing::internal::CaptureStderr();
  int rc = lm_get_ap_info(&list);
  std::string trace = ::testing::internal::GetCapturedStderr();
  lm_set_debug(0);
  EXPECT_EQ(rc, -1);
  // The scan got as far as asking the driver for its range.
  EXPECT_NE(trace.find("lm_get_ap_info dev:" + GetParam().ifname + "\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Interface doesn't support scanning: reason:not has range"),
            std::string::npos)
      << trace;
  EXPECT_EQ(open_fds(), before);
  EXPECT_LE(m_skfd, 0);
  EXPECT_EQ(list.Count, 0);
  // Again: nothing left over from the first attempt.
  EXPECT_EQ(lm_get_ap_info(&list), -1);
  EXPECT_EQ(open_fds(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApInfoWithoutAdapter,
    ::testing::Values(NoScanCase{"NoWirelessInterface", kWirelessHeader, ""},
                      NoScanCase{"EmptyWirelessFile", "", ""},
                      NoScanCase{"ListedInterfaceMissing",
                                 std::string(kWirelessHeader) +
                                     "lmnowl0: 0000   70.  -40.  -256        0      0      0      "
                                     "0      0        0\n",
                                 "lmnowl0"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApInfo, NullListFails) {
  EXPECT_EQ(lm_get_ap_info(nullptr), -1);
}

// The daemon's stop closes the scan socket (closeskfd) from another thread
// while the scan is still using it. The descriptor the scan goes on with
// must never be one that was opened meanwhile by someone else (the lowest
// free number goes to the next open), and that one must stay open.
TEST(ApInfo, SocketClosedDuringTheScanNeverReachesAnotherDescriptor) {
  int before = open_fds();
  int other = -1;
  std::vector<int> used;
  ScanIoctls io;
  io.get_range = [&](int skfd, const char *, struct iw_range *range) {
    used.push_back(skfd);
    range->we_version_compiled = 22;
    return 0;
  };
  io.trigger = [&](int skfd, const char *) {
    used.push_back(skfd);
    EXPECT_EQ(closeskfd(), 0); // as the stop does
    other = open("/dev/null", O_RDONLY | O_CLOEXEC);
    errno = EPERM; // read what is there, without the first wait
    return -1;
  };
  io.read = [&](int skfd, const char *, char *, uint16_t *) {
    used.push_back(skfd);
    errno = EIO;
    return -1;
  };
  lm_set_scan_ioctls(io);
  AccessPointList list;
  std::memset(&list, 0, sizeof list);
  EXPECT_NE(lm_get_ap_info(&list), 0);
  lm_set_scan_ioctls({});
  ASSERT_GE(other, 0);
  ASSERT_EQ(used.size(), 3u);
  EXPECT_NE(used[2], other) << "the scan read from a descriptor opened by someone else";
  EXPECT_NE(fcntl(other, F_GETFD), -1) << "the scan closed a descriptor that was not its own";
  (void)close(other);
  EXPECT_EQ(open_fds(), before) << "the scan's socket is given back";
  EXPECT_LE(m_skfd, 0);
}

} // namespace
