// DHCP server probe latency against the rig's dnsmasq, side by side with
// "dhcpcd -T" (test mode: discover, offer, report, exit) on the same link.
//
// For each run of the probe it prints the whole probe time and how long
// after dnsmasq's offer reached the laptop's eth0 the probe returned (the
// offer's arrival is taken from a kernel receive timestamp on a second
// packet socket in the laptop). Then the median of each and the ratio of
// dhcpcd's time to the probe's.
//
// usage: bench_probe [RUNS]   (root; creates and removes its own rig)
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "daemon/dhcp_frame.h"
#include "daemon/dhcp_probe.h"
#include "bench_util.h"

namespace {

using bench::field;
using bench::median;
using bench::now_real_ms;
using bench::run_read;

struct ProbeRun {
  int rc = -1;
  std::string mac;
  double total_ms = 0;        // probe call start to return
  double after_offer_ms = -1; // return minus the offer's arrival at eth0
};

// Runs one probe on a thread that has entered the laptop's network
// namespace; a capture socket there time-stamps the server's reply.
ProbeRun probe_in(const std::string &netns) {
  ProbeRun r;
  std::thread t([&] {
    int ns = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) < 0) {
      perror("setns");
      if (ns >= 0) close(ns);
      return;
    }
    close(ns);
    int cap = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(cap, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    struct sockaddr_ll sll {};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_IP);
    sll.sll_ifindex = int(if_nametoindex("eth0"));
    if (bind(cap, reinterpret_cast<sockaddr *>(&sll), sizeof sll) < 0) perror("bind capture");

    char mac[13] = "";
    const double t0 = now_real_ms();
    r.rc = lm_get_dhcp_srcmac(mac, "eth0");
    const double t1 = now_real_ms();
    r.total_ms = t1 - t0;
    r.mac = mac;

    // The first frame from port 67 that reached eth0, and when.
    for (;;) {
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
      ssize_t n = recvmsg(cap, &mh, MSG_DONTWAIT);
      if (n < 0) break;
      if (dhcp_classify_frame(std::span<const uint8_t>(buf, size_t(n))) !=
          DhcpFrameKind::FromServer)
        continue;
      for (cmsghdr *c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          struct timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          r.after_offer_ms = t1 - (ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
        }
      }
      break;
    }
    close(cap);
  });
  t.join();
  return r;
}

// One "dhcpcd -T" run in the rig's laptop: the time until it reports the
// offer (its hook's reason='TEST' line), or -1. It runs as pid 1 of a pid
// namespace of its own: dhcpcd 9.4.1 may crash after the report, and its
// helper processes end with it instead of holding the output pipe open.
double dhcpcd_test_in(const std::string &lmrig, const std::string &id) {
  const std::string cmd =
      lmrig + " exec " + id + " -- unshare -p -f dhcpcd -T -4 -t 10 eth0 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    if (ms < 0 && std::strstr(line, "reason='TEST'"))
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  (void)pclose(p);
  return ms;
}

// The same command doing nothing, to subtract the cost of entering the rig.
double rig_exec_overhead(const std::string &lmrig, const std::string &id) {
  const std::string cmd = lmrig + " exec " + id + " -- unshare -p -f true";
  const auto t0 = std::chrono::steady_clock::now();
  (void)std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

} // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_probe: needs root (network namespaces)\n");
    return 2;
  }
  const std::string lmrig = bench::lmrig_script();
  std::string id, info;
  if (run_read(lmrig + " up --owner " + std::to_string(getpid()) + " office", id) != 0 ||
      id.empty()) {
    std::fprintf(stderr, "bench_probe: cannot create a rig with %s\n", lmrig.c_str());
    return 1;
  }
  id.erase(id.find_last_not_of(" \n") + 1);
  (void)run_read(lmrig + " info " + id, info);
  const std::string netns = field(info, "LAPTOP_NS");
  std::string want = field(info, "mac");
  want.erase(std::remove(want.begin(), want.end(), ':'), want.end());

  // Warm-up: dnsmasq's first answer and the first run of each tool.
  (void)probe_in(netns);
  (void)dhcpcd_test_in(lmrig, id);

  std::printf("DHCP server probe against dnsmasq (server %s), %d runs each\n", want.c_str(), runs);
  std::vector<double> probe_total, probe_after, dhcpcd_total, overhead;
  int wrong = 0;
  for (int i = 0; i < runs; ++i) {
    const ProbeRun p = probe_in(netns);
    if (p.rc != 0 || p.mac != want) {
      ++wrong;
      std::printf("  probe run %d: rc=%d mac=%s\n", i + 1, p.rc, p.mac.c_str());
      continue;
    }
    probe_total.push_back(p.total_ms);
    if (p.after_offer_ms >= 0) probe_after.push_back(p.after_offer_ms);
    std::printf("  probe   run %d: %8.2f ms total, %6.3f ms after the offer reached eth0\n", i + 1,
                p.total_ms, p.after_offer_ms);
  }
  for (int i = 0; i < runs; ++i) {
    overhead.push_back(rig_exec_overhead(lmrig, id));
    const double d = dhcpcd_test_in(lmrig, id);
    if (d < 0) {
      std::printf("  dhcpcd -T run %d failed\n", i + 1);
      continue;
    }
    dhcpcd_total.push_back(d);
    std::printf("  dhcpcd -T run %d: %8.2f ms (with entering the rig)\n", i + 1, d);
  }

  const double pm = median(probe_total), am = median(probe_after), dm = median(dhcpcd_total),
               om = median(overhead);
  std::printf("\nmedian probe:          %8.2f ms (%zu ok, %d wrong)\n", pm, probe_total.size(),
              wrong);
  std::printf("median probe after offer: %5.3f ms\n", am);
  std::printf("median dhcpcd -T:      %8.2f ms (entering the rig alone: %.2f ms, net %.2f ms)\n",
              dm, om, dm - om);
  if (pm > 0)
    std::printf("ratio dhcpcd -T / probe: %.1f (net of rig entry: %.1f)\n", dm / pm,
                (dm - om) / pm);

  std::string ignored;
  (void)run_read(lmrig + " down " + id, ignored);
  return 0;
}
