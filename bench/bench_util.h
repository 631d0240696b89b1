// Helpers shared by the benchmark drivers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef IFF_LOWER_UP
#define IFF_LOWER_UP 0x10000 // <linux/if.h>, which clashes with <net/if.h>
#endif

namespace bench {

inline std::string exe_dir();

// The source tree's rig script (bench/ sits one level below the top).
// __FILE__ may be relative to the build folder (the compiler cache's
// base_dir rewrites it); the executable sits in <build>/bench.
inline std::string lmrig_script() {
  std::string s = __FILE__; // .../bench/bench_util.h
  if (!s.empty() && s[0] != '/') s = exe_dir() + "/../" + s;
  s = s.substr(0, s.rfind('/'));
  return s.substr(0, s.rfind('/')) + "/rig/lmrig";
}

// Folder of the running benchmark executable (<build>/bench).
inline std::string exe_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string s = buf;
  return s.substr(0, s.rfind('/'));
}

// Run a shell command and collect its standard output; pclose's status.
inline int run_read(const std::string &cmd, std::string &out) {
  out.clear();
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  return pclose(p);
}

// Value of KEY=VALUE in "lmrig info" output: the key starts a line or
// follows a blank; the value runs to the next blank or line end.
inline std::string field(const std::string &info, const std::string &key) {
  const std::string k = key + "=";
  for (size_t p = info.find(k); p != std::string::npos; p = info.find(k, p + 1)) {
    if (p != 0 && info[p - 1] != '\n' && info[p - 1] != ' ') continue;
    p += k.size();
    return info.substr(p, info.find_first_of(" \n", p) - p);
  }
  return "";
}

inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall-clock milliseconds (comparable with times other processes print).
inline double now_real_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CLOCK_MONOTONIC milliseconds: the clock kernel events are stamped with
// on arrival, and the one to take a start time from in the same process.
inline double now_mono_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Stats {
  double min = -1, median = -1, max = -1;
  size_t n = 0;
};

inline Stats stats(const std::vector<double> &v) {
  Stats s;
  if (v.empty()) return s;
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  s.median = median(v);
  s.n = v.size();
  return s;
}

// "min / median / max (n)" in ms.
inline std::string stats_text(const std::vector<double> &v) {
  Stats s = stats(v);
  char b[96];
  snprintf(b, sizeof b, "%6.0f / %6.0f / %6.0f ms (%zu)", s.min, s.median, s.max, s.n);
  return b;
}

// One ratio line: ours against a reference, both medians of the same run,
// with the target and PASS or MISS.
inline void print_ratio(const char *what, const std::vector<double> &ours,
                        const std::vector<double> &ref, double target) {
  if (ours.empty() || ref.empty()) {
    printf("%-58s   n/a (no runs)\n", what);
    return;
  }
  double r = median(ours) / median(ref);
  printf("%-58s %5.2f  (target <= %.2f) %s\n", what, r, target, r <= target ? "PASS" : "MISS");
}

// The machine's load average (1, 5, 15 min).
inline std::string load_text() {
  FILE *f = fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char b[128] = "";
  if (!fgets(b, sizeof b, f)) b[0] = 0;
  fclose(f);
  std::string s = b;
  size_t p = 0;
  for (int i = 0; i < 3 && p != std::string::npos; ++i)
    p = s.find(' ', p + 1);
  return s.substr(0, p);
}

// Kernel events of one interface in another network namespace, each
// stamped (CLOCK_MONOTONIC) as it arrives on a netlink socket opened before
// the action: carrier up (RTM_NEWLINK with IFF_LOWER_UP after a message
// without it) and IPv4 address added (RTM_NEWADDR).
class LinkWatch {
public:
  struct Event {
    double t;
    bool carrier_up; // else: an address was added
    std::string addr;
  };

  // The socket belongs to the namespace of netns_path (/proc/<pid>/ns/net).
  bool Open(const std::string &netns_path, const std::string &ifname) {
    ifname_ = ifname;
    int target = open(netns_path.c_str(), O_RDONLY | O_CLOEXEC);
    int self = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (target < 0 || self < 0 || setns(target, CLONE_NEWNET) != 0) {
      if (target >= 0) close(target);
      if (self >= 0) close(self);
      return false;
    }
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    ifindex_ = static_cast<int>(if_nametoindex(ifname.c_str()));
    bool back = setns(self, CLONE_NEWNET) == 0;
    close(target);
    close(self);
    if (!back || fd_ < 0) return false;
    int big = 1 << 20;
    (void)setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) return false;
    stop_ = false;
    th_ = std::thread([this] { Loop(); });
    return true;
  }

  ~LinkWatch() {
    stop_ = true;
    if (th_.joinable()) th_.join();
    if (fd_ >= 0) close(fd_);
  }

  size_t Mark() {
    std::lock_guard<std::mutex> g(m_);
    return events_.size();
  }

  // Time of the first carrier-up from index `from` on (-1: none yet).
  double CarrierUp(size_t from) { return Find(from, true, ""); }
  // Time of the first address added with this prefix from `from` on.
  double AddrAdded(size_t from, const std::string &prefix) { return Find(from, false, prefix); }

  // Wait at most ms for an event; its time or -1.
  double WaitCarrierUp(size_t from, int ms) {
    return Wait(ms, [&] { return CarrierUp(from); });
  }
  double WaitAddr(size_t from, const std::string &prefix, int ms) {
    return Wait(ms, [&] { return AddrAdded(from, prefix); });
  }
  // The interface as the kernel last reported it: carrier on?
  bool Carrier() const { return lower_up_; }

private:
  template <typename F> double Wait(int ms, F f) {
    double end = now_mono_ms() + ms;
    for (;;) {
      double t = f();
      if (t >= 0 || now_mono_ms() > end) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  double Find(size_t from, bool carrier, const std::string &prefix) {
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = from; i < events_.size(); ++i) {
      const Event &e = events_[i];
      if (e.carrier_up == carrier && (carrier || e.addr.rfind(prefix, 0) == 0)) return e.t;
    }
    return -1;
  }

  void Loop() {
    std::vector<char> buf(1 << 16);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
      double t = now_mono_ms();
      if (n <= 0) continue;
      for (nlmsghdr *h = reinterpret_cast<nlmsghdr *>(buf.data()); NLMSG_OK(h, n);
           h = NLMSG_NEXT(h, n)) {
        if (h->nlmsg_type == RTM_NEWLINK) {
          auto *ifi = static_cast<ifinfomsg *>(NLMSG_DATA(h));
          if (ifi->ifi_index != ifindex_) continue;
          bool up = (ifi->ifi_flags & IFF_LOWER_UP) != 0;
          if (up && !lower_up_) Add({t, true, ""});
          lower_up_ = up;
        } else if (h->nlmsg_type == RTM_NEWADDR) {
          auto *ifa = static_cast<ifaddrmsg *>(NLMSG_DATA(h));
          if (static_cast<int>(ifa->ifa_index) != ifindex_ || ifa->ifa_family != AF_INET)
            continue;
          int len = static_cast<int>(IFA_PAYLOAD(h));
          for (rtattr *a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            if (a->rta_type != IFA_LOCAL && a->rta_type != IFA_ADDRESS) continue;
            char txt[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, RTA_DATA(a), txt, sizeof txt);
            Add({t, false, txt});
            break;
          }
        }
      }
    }
  }

  void Add(Event e) {
    std::lock_guard<std::mutex> g(m_);
    events_.push_back(std::move(e));
  }

  int fd_ = -1;
  int ifindex_ = 0;
  std::string ifname_;
  std::atomic<bool> stop_{true};
  std::atomic<bool> lower_up_{true};
  std::thread th_;
  std::mutex m_;
  std::vector<Event> events_;
};

// Debian 12's /etc/dhcpcd.conf as the package installs it (comments left
// out): the honest reference configuration, with its ARP probe of the
// offered address. Benchmarks write it over the rig's own (which has
// noarp, for quick tests).
inline const char *debian_dhcpcd_conf() {
  return "duid\n"
         "persistent\n"
         "vendorclassid\n"
         "option domain_name_servers, domain_name, domain_search\n"
         "option classless_static_routes\n"
         "option interface_mtu\n"
         "option host_name\n"
         "option rapid_commit\n"
         "require dhcp_server_identifier\n"
         "slaac private\n";
}

// Replace the rig's dhcpcd configuration in place (the laptop sees the
// file through a bind mount, so the inode must stay).
inline bool set_rig_dhcpcd_conf(const std::string &rigdir, const std::string &text) {
  FILE *f = fopen((rigdir + "/dhcpcd.conf").c_str(), "r+");
  if (!f) return false;
  bool ok = ftruncate(fileno(f), 0) == 0 && fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

} // namespace bench
