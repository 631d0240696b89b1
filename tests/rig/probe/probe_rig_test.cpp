// The DHCP server probe on a real link: the probe runs in the rig's laptop,
// the network side is a real dnsmasq, or, where the order of frames matters,
// a packet socket on the network's end of the cable that answers the
// DISCOVER with scripted traffic. Frames on the wire are captured in the
// network's namespace and compared with the frame layout byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "daemon/dhcp_frame.h"
#include "daemon/dhcp_probe.h"
#include "libnetq/seams.h"
#include "support/rig.h"
#include "tests/unit/probe/probe_frames.h"

using namespace probe_test;

namespace {

// The network end of the laptop's cable, inside the network's namespace.
constexpr const char *kJack = "jack";

bool parse_mac(const std::string &text, uint8_t out[6]) {
  unsigned v[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  for (int i = 0; i < 6; ++i)
    out[i] = uint8_t(v[i]);
  return true;
}

std::string plain_mac(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
  return text;
}

double real_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A packet socket for all protocols on ifname in the named network
// namespace, with kernel receive time stamps. The socket is made on a
// thread that entered the namespace; it stays bound to that namespace.
int packet_socket_in(const std::string &ns, const char *ifname) {
  int fd = -1;
  std::thread t([&] {
    const int nsfd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsfd < 0) return;
    const bool in = setns(nsfd, CLONE_NEWNET) == 0;
    close(nsfd);
    if (!in) return;
    const int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    int on = 1;
    struct sockaddr_ll sll {};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_ALL);
    sll.sll_ifindex = int(if_nametoindex(ifname));
    if (setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 || sll.sll_ifindex == 0 ||
        bind(s, reinterpret_cast<sockaddr *>(&sll), sizeof sll) != 0) {
      close(s);
      return;
    }
    fd = s;
  });
  t.join();
  return fd;
}

struct Frame {
  Bytes data;
  double t_ms = 0; // kernel receive time, CLOCK_REALTIME
};

// Reads one frame, waiting at most wait_ms; false when none came.
bool read_frame(int fd, Frame &f, int wait_ms) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  if (poll(&p, 1, wait_ms) <= 0) return false;
  uint8_t buf[2048];
  char ctrl[256];
  struct iovec iov {
    buf, sizeof buf
  };
  struct msghdr mh {};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  mh.msg_control = ctrl;
  mh.msg_controllen = sizeof ctrl;
  const ssize_t n = recvmsg(fd, &mh, MSG_DONTWAIT);
  if (n < 0) return false;
  f.data.assign(buf, buf + n);
  f.t_ms = real_ms();
  for (cmsghdr *c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      struct timespec ts;
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      f.t_ms = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
  }
  return true;
}

// A DHCP client's request from hw: IPv4, UDP 68 -> 67, from its address.
bool is_discover_from(const Bytes &f, const uint8_t hw[6]) {
  return f.size() >= 42 && std::memcmp(&f[6], hw, 6) == 0 && be16(&f[12]) == 0x0800 &&
         f[23] == 17 && be16(&f[34]) == 68 && be16(&f[36]) == 67;
}

// Every DISCOVER from hw captured on fd so far.
std::vector<Frame> discovers(int fd, const uint8_t hw[6]) {
  std::vector<Frame> out;
  Frame f;
  while (read_frame(fd, f, 0))
    if (is_discover_from(f.data, hw)) out.push_back(f);
  return out;
}

// Waits until fd has seen no frame for quiet_ms (at most max_ms): a new
// network's bridge announces its multicast groups for a second or two after
// it comes up, and any frame in the probe's first 4 s counts as an answer
// to its first DISCOVER.
bool wait_quiet(int fd, int quiet_ms = 1500, int max_ms = 8000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  Frame f;
  while (std::chrono::steady_clock::now() < end)
    if (!read_frame(fd, f, quiet_ms)) return true;
  return false;
}

// One probe in the laptop: "rc mac start_ms end_ms" (CLOCK_REALTIME).
std::string probe_once(const char *ifname = lmrig::Rig::kLaptopIf) {
  char mac[13] = "-";
  const double t0 = real_ms();
  const int rc = lm_get_dhcp_srcmac(mac, ifname);
  const double t1 = real_ms();
  char line[128];
  std::snprintf(line, sizeof line, "%d %s %.3f %.3f\n", rc, mac[0] ? mac : "-", t0, t1);
  return line;
}

struct ProbeResult {
  int rc = -2;
  std::string mac;
  double start_ms = 0, end_ms = 0;
  double ms() const { return end_ms - start_ms; }
};

std::vector<ProbeResult> parse_results(const std::string &out) {
  std::vector<ProbeResult> v;
  std::istringstream in(out);
  ProbeResult r;
  while (in >> r.rc >> r.mac >> r.start_ms >> r.end_ms)
    v.push_back(r);
  return v;
}

} // namespace

// ---------------------------------------------------------------- with dnsmasq

class ProbeWithServer : public lmrig::RigTest {};

TEST_F(ProbeWithServer, LearnsEachNetworksServerAndCountsFramesAcrossProbes) {
  uint8_t laptop[6];
  ASSERT_TRUE(parse_mac(lmrig::Rig::kLaptopMac, laptop));
  const int cap = packet_socket_in(rig.net("office").ns, kJack);
  ASSERT_GE(cap, 0) << "capture socket in the office network";

  const auto office = parse_results(rig.Call([] { return probe_once() + probe_once(); }).out);
  ASSERT_EQ(office.size(), 2u);
  for (const auto &r : office) {
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.mac, plain_mac(rig.net("office").mac));
    EXPECT_LT(r.ms(), 1000) << "dnsmasq answers at once";
  }

  // One DISCOVER per probe (the answer came before the 4 s wait ended),
  // each exactly the layout, the identification one up from probe to probe.
  const auto seen = discovers(cap, laptop);
  close(cap);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto &f : seen)
    EXPECT_EQ(discover_mismatch(f.data, laptop), "");
  EXPECT_EQ(uint16_t(be16(&seen[1].data[18]) - be16(&seen[0].data[18])), 1);

  // Another network, another server.
  ASSERT_TRUE(rig.Move("home"));
  const auto home = parse_results(rig.Call([] { return probe_once(); }).out);
  ASSERT_EQ(home.size(), 1u);
  EXPECT_EQ(home[0].rc, 0);
  EXPECT_EQ(home[0].mac, plain_mac(rig.net("home").mac));
  EXPECT_NE(home[0].mac, office[0].mac);
}

// ---------------------------------------------------------------- no server

class ProbeWithoutServer : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override {
    lmrig::Options o;
    o.networks = {"office:nodhcp"};
    return o;
  }
};

TEST_F(ProbeWithoutServer, SendsTwoDiscoversFourSecondsApartThenFails) {
  uint8_t laptop[6];
  ASSERT_TRUE(parse_mac(lmrig::Rig::kLaptopMac, laptop));
  const int cap = packet_socket_in(rig.net("office").ns, kJack);
  ASSERT_GE(cap, 0);
  ASSERT_TRUE(wait_quiet(cap));

  const auto r = parse_results(rig.Call([] { return probe_once(); }).out);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].rc, -1);
  EXPECT_GE(r[0].ms(), 7900);
  EXPECT_LT(r[0].ms(), 9500);

  const auto seen = discovers(cap, laptop);
  close(cap);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto &f : seen)
    EXPECT_EQ(discover_mismatch(f.data, laptop), "");
  // Identical but for the identification and the IP header checksum.
  EXPECT_EQ(uint16_t(be16(&seen[1].data[18]) - be16(&seen[0].data[18])), 1);
  for (size_t i = 0; i < seen[0].data.size(); ++i) {
    if (i != 18 && i != 19 && i != 24 && i != 25) {
      ASSERT_EQ(seen[0].data[i], seen[1].data[i]) << "byte " << i;
    }
  }
  const double gap = seen[1].t_ms - seen[0].t_ms;
  EXPECT_GE(gap, 3950);
  EXPECT_LT(gap, 4500);
  EXPECT_LT(seen[0].t_ms - r[0].start_ms, 100) << "the first DISCOVER goes out at once";
}

// Probes on names that are no interface, and with null arguments.
static std::string probe_bad_interfaces() {
  std::string s;
  for (const char *name : {"nosuch0", "", "a-name-far-too-long-for-linux", "eth0 "})
    s += probe_once(name);
  char mac[13];
  s += std::to_string(lm_get_dhcp_srcmac(mac, nullptr)) + " - 0 0\n";
  s += std::to_string(lm_get_dhcp_srcmac(nullptr, "eth0")) + " - 0 0\n";
  return s;
}

TEST_F(ProbeWithoutServer, BadInterfacesFailAtOnce) {
  const std::string out = rig.Call(probe_bad_interfaces).out;
  const auto r = parse_results(out);
  ASSERT_EQ(r.size(), 6u) << out;
  for (const auto &x : r) {
    EXPECT_EQ(x.rc, -1);
    EXPECT_LT(x.ms(), 200);
  }
}

// A probe on a thread whose stop signal is raised after 500 ms:
// "rc - stop_requested_ms returned_ms".
static std::string probe_then_stop() {
  StopSignal sig;
  int rc = -2;
  std::thread t([&] {
    lm_set_thread_stop(&sig);
    char mac[13];
    rc = lm_get_dhcp_srcmac(mac, lmrig::Rig::kLaptopIf);
  });
  usleep(500 * 1000);
  const double asked = real_ms();
  sig.request();
  t.join();
  char line[64];
  std::snprintf(line, sizeof line, "%d - %.3f %.3f\n", rc, asked, real_ms());
  return line;
}

TEST_F(ProbeWithoutServer, StopSignalEndsTheWaitEarly) {
  const std::string out = rig.Call(probe_then_stop).out;
  const auto r = parse_results(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].rc, -1);
  EXPECT_LT(r[0].ms(), 200) << "from the stop request to the probe's return";
}

// ---------------------------------------------------------------- scripted network

namespace {

const uint8_t kFakeServer[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const uint8_t kOtherHost[6] = {0x02, 0x4c, 0x4d, 0x00, 0x00, 0x99};

// What the network sends when it sees the probe's DISCOVER.
struct Script {
  int arp = 0;       // ARP requests from another host
  int icmp = 0;      // ICMP packets from another host
  int udp = 0;       // UDP datagrams from other ports (137, 138, ...)
  bool offer = true; // then, 50 ms later, an answer from port 67
};

// A packet socket on the network's end of the cable that answers the first
// DISCOVER it sees with the script, on its own thread.
class Responder {
public:
  Responder(int fd, const uint8_t laptop[6], Script script) : fd_(fd), script_(script) {
    std::memcpy(laptop_, laptop, 6);
    thread_ = std::thread([this] { Run(); });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  int discovers() const { return discovers_; }

private:
  void Send(const Bytes &f) { (void)send(fd_, f.data(), f.size(), 0); }
  void Run() {
    bool answered = false;
    while (!stop_) {
      Frame f;
      if (!read_frame(fd_, f, 50) || !is_discover_from(f.data, laptop_)) continue;
      ++discovers_;
      if (answered) continue;
      answered = true;
      // Interleave the kinds, the unrelated UDP datagrams last.
      for (int i = 0; i < std::max(script_.arp, script_.icmp); ++i) {
        if (i < script_.arp) Send(arp_frame(kOtherHost));
        if (i < script_.icmp) Send(icmp_frame(laptop_, kOtherHost));
      }
      for (int i = 0; i < script_.udp; ++i)
        Send(udp_frame(laptop_, kOtherHost, uint16_t(137 + i), uint16_t(137 + i)));
      if (script_.offer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Send(udp_frame(laptop_, kFakeServer, 67, 68));
      }
    }
  }

  int fd_;
  uint8_t laptop_[6];
  Script script_;
  std::atomic<bool> stop_{false};
  std::atomic<int> discovers_{0};
  std::thread thread_;
};

} // namespace

TEST_F(ProbeWithoutServer, OtherTrafficBeforeTheAnswer) {
  uint8_t laptop[6];
  ASSERT_TRUE(parse_mac(lmrig::Rig::kLaptopMac, laptop));
  struct Case {
    const char *name;
    Script script;
    int rc;
    const char *mac;       // expected dst after the probe
    double min_ms, max_ms; // duration of the probe
  };
  {
    const int fd = packet_socket_in(rig.net("office").ns, kJack);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wait_quiet(fd));
    close(fd);
  }
  const Case cases[] = {
      {"seven unrelated UDP datagrams, then the answer",
       {0, 0, 7, true},
       0,
       "001a2b3c4d5e",
       0,
       1500},
      {"non-UDP frames do not count", {20, 20, 7, true}, 0, "001a2b3c4d5e", 0, 1500},
      // The probe gives up on the eighth, without waiting for silence; the
      // answer 50 ms later is never read.
      {"eight unrelated UDP datagrams use up the tries",
       {0, 0, 8, true},
       -1,
       "024c4d000099",
       0,
       1500},
      // Something came, so no second DISCOVER: 2 s of silence end the probe.
      {"silence after unrelated traffic", {3, 0, 1, false}, -1, "024c4d000099", 1900, 3500},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = packet_socket_in(rig.net("office").ns, kJack);
    ASSERT_GE(fd, 0);
    ProbeResult r;
    int sent = 0;
    {
      Responder net(fd, laptop, c.script);
      const auto v = parse_results(rig.Call([] { return probe_once(); }).out);
      ASSERT_EQ(v.size(), 1u);
      r = v[0];
      sent = net.discovers();
    }
    close(fd);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.mac, c.mac);
    EXPECT_GE(r.ms(), c.min_ms);
    EXPECT_LT(r.ms(), c.max_ms);
    EXPECT_EQ(sent, 1) << "traffic arrived within 4 s: no second DISCOVER";
  }
}
