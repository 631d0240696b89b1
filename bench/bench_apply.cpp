// The Ethernet DHCP apply against the same dhcpcd line alone, the daemon's
// own cost in it, requests answered during an apply, and locd's resident
// memory. The rig's dhcpcd runs with Debian's default configuration.
//
// 1. Apply against dhcpcd: in the rig's laptop (its network, mount, UTS and
//    pid namespaces), lm_eth_apply runs in-process with the real tools and
//    a real dnsmasq, from a laptop without DHCP client or address; then, from
//    the same state, the dhcpcd line the apply runs (the same options),
//    alone. Both from the call to its return, and from the call to the
//    address being added to eth0 (the kernel's RTM_NEWADDR, stamped as it
//    arrives on a netlink socket opened before). Runs alternate. Target:
//    apply / dhcpcd <= 1.1 (medians).
// 2. Overhead: the apply minus the time its dhcpcd line took (every other
//    command it spawns, its sleeps and its own work count as overhead); the
//    commands spawned besides the DHCP client are listed with their time.
//    Target: <= 50 ms.
// 3. Requests during an apply: a real locd in the laptop applies the
//    profile by command through the bus (request -> reply, also a figure
//    against the dhcpcd line: it includes ending the client of the previous
//    apply) while this program sends profile-list requests; their round
//    trips during the apply, and with the daemon idle in the same run.
//    Target: below 10 ms.
// 4. Memory: locd with 64 profiles loaded and the link monitor running:
//    VmRSS a few seconds after start-up. Target: below 8 MB.
// Every outside wait is bounded; the machine's load is printed with the
// figures.
//
// usage: bench_apply [RUNS]   (root; creates and removes its own rig)
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench_rig.h"
#include "bench_util.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/eth_apply.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/seams.h"

namespace {

using bench::exe_dir;
using bench::field;
using bench::median;
using bench::run_read;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Totals {
  double total, dhcp, others, to_addr;
  int rc, spawned;
};

// Absolute CLOCK_MONOTONIC start of the last measured call (the netlink
// stamps are on the same clock, in any namespace).
double g_t0 = 0;

// In the laptop: one apply; the time its dhcpcd line took, and the other
// commands it spawned (count and time), are kept apart.
Totals one_apply() {
  static double dhcp = 0, others = 0;
  static int spawned = 0;
  static std::thread::id applier;
  dhcp = others = 0;
  spawned = 0;
  applier = std::this_thread::get_id();
  auto mine = [] { return std::this_thread::get_id() == applier; };
  lm_set_cmd_runner([mine](const std::string &l) {
    double t0 = bench::now_mono_ms();
    int r = lm_real_run(l);
    if (mine()) {
      if (l.find("dhcpcd -C") != std::string::npos)
        dhcp += bench::now_mono_ms() - t0;
      else {
        others += bench::now_mono_ms() - t0;
        ++spawned;
      }
    }
    return r;
  });
  lm_set_pipe_runner([mine](const std::string &l, std::string &out) {
    double t0 = bench::now_mono_ms();
    int r = lm_real_run_pipe(l, out);
    if (mine()) {
      others += bench::now_mono_ms() - t0;
      ++spawned;
    }
    return r;
  });
  strcpy(eth_id, "eth0");
  m_init = 0;
  do_init_plist();
  LocationProfile p;
  if (lm_get_pfile("office", &p, nullptr) != 0) return {0, 0, 0, 0, -9, 0};
  g_t0 = bench::now_mono_ms();
  int rc = lm_eth_apply(&p);
  double total = bench::now_mono_ms() - g_t0;
  stopStatusThread();
  return {total, dhcp, others, 0, rc, spawned};
}

// Read a child's output until it closes the pipe or ms pass.
std::string read_bounded(int fd, int ms) {
  std::string out;
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buf[512];
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Wait for a child at most ms, then kill it (and its laptop child).
int wait_bounded(pid_t pid, pid_t inner, int ms) {
  int st = -1;
  for (int waited = 0; waited < ms; waited += 10) {
    if (waitpid(pid, &st, WNOHANG) == pid) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fprintf(stderr, "bench_apply: a child did not finish in %d ms; killed\n", ms);
  if (inner > 0) kill(inner, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return st;
}

// Run fn in the laptop; its printed line comes back.
template <typename Fn>
std::string in_laptop(pid_t holder, const std::string &root, Fn fn, int limit_ms) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  pid_t inner = -1;
  pid_t a = bench::fork_in_laptop(holder, root, fds[1], &inner);
  if (a == 0) {
    close(fds[0]);
    std::string line = fn();
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string out = read_bounded(fds[0], limit_ms);
  close(fds[0]);
  wait_bounded(a, inner, 5000);
  return out;
}

// In the laptop: no DHCP client and no address on eth0 (each wait bounded).
void clean_laptop(pid_t holder, const std::string &root) {
  in_laptop(
      holder, root,
      [] {
        lm_real_run("timeout 15 /sbin/dhcpcd -x eth0 &>/dev/null; "
                    "timeout 5 ip -4 addr flush dev eth0 &>/dev/null; true");
        return std::string("ok");
      },
      30000);
}

// In the laptop: the apply's own dhcpcd line alone, until it has a lease
// (it then goes to the background) - or 40 s. Its time and its start.
double plain_dhcpcd(pid_t holder, const std::string &root, double *start) {
  std::string out = in_laptop(
      holder, root,
      [] {
        LocationProfile p;
        lm_new_profile(p);
        p.UseDhcp = 1;
        p.AutoDns = 1;
        const std::string line = "timeout 40 " + lm_dhcpcd_line(15, "eth0", p) + " &>/dev/null";
        double t0 = bench::now_mono_ms();
        int r = lm_real_run(line);
        char b[96];
        snprintf(b, sizeof b, "%f %f %d", bench::now_mono_ms() - t0, t0, r);
        return std::string(b);
      },
      60000);
  double ms = -1;
  int rc = -1;
  if (sscanf(out.c_str(), "%lf %lf %d", &ms, start, &rc) != 3 || rc != 0) return -1;
  return ms;
}

// A request through the bus: its round trip in ms, or -1 without status 0.
double round_trip(uint32_t code, int wait_s, const char *name = "") {
  std::vector<char> req(4 + LM_NAME_LEN, 0);
  memcpy(req.data(), &code, 4);
  strncpy(req.data() + 4, name, LM_NAME_LEN - 1);
  std::vector<char> reply(LM_REPLY_BUF, 0);
  uint32_t pre = ST_TIMEOUT;
  memcpy(reply.data(), &pre, 4);
  auto t0 = Clock::now();
  (void)SendandRetriveMsg(0, wait_s, static_cast<int>(req.size()), req.data(),
                          static_cast<int>(reply.size()), reply.data());
  double ms = ms_since(t0);
  uint32_t st;
  memcpy(&st, reply.data(), 4);
  return st == ST_OK ? ms : -1;
}

std::string load_line() { return bench::load_text(); }

} // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  if (geteuid() != 0) {
    fprintf(stderr, "bench_apply: needs root (network namespaces)\n");
    return 1;
  }
  const std::string lmrig = bench::lmrig_script();
  std::string id, info;
  if (!bench::rig_up("bench_apply", lmrig, "office", id, info)) return 1;
  const std::string root = field(info, "ROOT");
  const pid_t holder = static_cast<pid_t>(atoi(field(info, "HOLDER").c_str()));

  // 64 profiles; "office" is the Ethernet DHCP profile that gets applied.
  bench::write_full_store(root);
  const char setting[] = "curProfile=\nrf=0\n";
  lm_replace_file(root + LM_SETTING_FILE, setting, sizeof setting - 1, 0666);

  // Everyone runs with Debian's own dhcpcd configuration.
  if (!bench::set_rig_dhcpcd_conf(field(info, "DIR"), bench::debian_dhcpcd_conf()))
    fprintf(stderr, "bench_apply: could not set the rig's dhcpcd.conf\n");
  bench::LinkWatch watch;
  if (!watch.Open("/proc/" + std::to_string(holder) + "/ns/net", "eth0"))
    fprintf(stderr, "bench_apply: no netlink socket in the laptop\n");

  // ------------------------------------------------------- apply vs dhcpcd
  printf("load average (1, 5, 15 min) at the start: %s; 2 cores\n", load_line().c_str());
  printf("Ethernet DHCP apply in the rig against the same dhcpcd line alone (%d runs each)\n",
         runs);
  printf("dhcpcd.conf: Debian's default; the line: %s\n", [] {
    LocationProfile p;
    lm_new_profile(p);
    p.UseDhcp = 1;
    p.AutoDns = 1;
    return lm_dhcpcd_line(15, "eth0", p);
  }().c_str());
  printf("%10s %10s %10s %12s %9s %12s %12s\n", "apply ms", "->addr ms", "dhcp ms", "overhead ms",
         "spawned", "dhcpcd ms", "->addr ms");
  std::vector<double> overheads, applies, plains, apply_addr, plain_addr, others;
  for (int i = 0; i < runs; ++i) {
    clean_laptop(holder, root);
    size_t mark = watch.Mark();
    std::string out = in_laptop(
        holder, root,
        [] {
          Totals t = one_apply();
          char b[160];
          snprintf(b, sizeof b, "%f %f %f %f %d %d", t.total, t.dhcp, t.others, g_t0, t.rc,
                   t.spawned);
          return std::string(b);
        },
        120000);
    Totals t{};
    double t0 = 0;
    if (sscanf(out.c_str(), "%lf %lf %lf %lf %d %d", &t.total, &t.dhcp, &t.others, &t0, &t.rc,
               &t.spawned) != 6 ||
        t.rc != 0) {
      fprintf(stderr, "bench_apply: run %d failed (%s)\n", i, out.c_str());
      continue;
    }
    double a_addr = watch.WaitAddr(mark, "10.231.1.", 2000);
    clean_laptop(holder, root);
    mark = watch.Mark();
    double p0 = 0;
    double plain = plain_dhcpcd(holder, root, &p0);
    double p_addr = watch.WaitAddr(mark, "10.231.1.", 2000);
    double over = t.total - t.dhcp;
    overheads.push_back(over);
    applies.push_back(t.total);
    others.push_back(t.others);
    if (a_addr >= 0) apply_addr.push_back(a_addr - t0);
    if (plain > 0) plains.push_back(plain);
    if (plain > 0 && p_addr >= 0) plain_addr.push_back(p_addr - p0);
    printf("%10.1f %10.1f %10.1f %12.1f %4d %4.0f %12.1f %12.1f\n", t.total,
           a_addr >= 0 ? a_addr - t0 : -1, t.dhcp, over, t.spawned, t.others, plain,
           p_addr >= 0 ? p_addr - p0 : -1);
  }
  printf("%-46s min / median / max (n)\n", "");
  printf("%-46s %s\n", "apply: call -> return", bench::stats_text(applies).c_str());
  printf("%-46s %s\n", "dhcpcd line alone: start -> return", bench::stats_text(plains).c_str());
  printf("%-46s %s\n", "apply: call -> address added", bench::stats_text(apply_addr).c_str());
  printf("%-46s %s\n", "dhcpcd line alone: start -> address added",
         bench::stats_text(plain_addr).c_str());
  printf("%-46s %s\n", "overhead (apply - its dhcpcd line)", bench::stats_text(overheads).c_str());
  printf("%-46s %s\n", "  of it other spawned commands", bench::stats_text(others).c_str());
  bench::print_ratio("apply / dhcpcd line, call -> return", applies, plains, 1.1);
  bench::print_ratio("apply / dhcpcd line, call -> address added", apply_addr, plain_addr, 1.1);
  if (!overheads.empty())
    printf("%-58s %5.1f ms (target <= 50) %s\n", "median daemon overhead", median(overheads),
           median(overheads) <= 50 ? "PASS" : "MISS");
  clean_laptop(holder, root);

  // ------------------------------------------------------------- memory
  std::string inited = root + LM_INITED_FILE;
  if (kill(holder, 0) != 0) fprintf(stderr, "bench_apply: the laptop's init %d is gone\n", holder);
  unlink(inited.c_str());
  pid_t inner = -1;
  pid_t a = bench::fork_in_laptop(holder, root, -1, &inner);
  if (a == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string locd = exe_dir() + "/../daemon/locd";
    execl(locd.c_str(), "locd", nullptr);
    _exit(127);
  }
  bool up = false;
  for (int i = 0; i < 300 && !up; ++i) {
    struct stat sst;
    up = stat(inited.c_str(), &sst) == 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (up && inner > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(4)); // monitor passes
    std::string status;
    lm_read_file("/proc/" + std::to_string(inner) + "/status", status);
    size_t p = status.find("VmRSS:");
    std::string rss = p == std::string::npos ? "?" : status.substr(p, status.find('\n', p) - p);
    printf("locd with %d profiles and the monitor running: %s (target < 8 MB)\n", LM_MAX_PROFILES,
           rss.c_str());
  } else {
    fprintf(stderr, "bench_apply: locd did not finish starting\n");
  }

  // ------------------------------------------------ requests during an apply
  if (up && Com_Initialize(3, (root + LM_LOCK_FILE).c_str(), nullptr, 0) == 0) {
    std::vector<double> idle, during;
    for (int i = 0; i < 9; ++i) {
      double ms = round_trip(CMD_GETPLIST, 1);
      if (ms >= 0) idle.push_back(ms);
    }
    int answered = 0, failed = 0;
    std::vector<double> bus_applies;
    for (int i = 0; i < runs; ++i) {
      auto apply =
          std::async(std::launch::async, [] { return round_trip(CMD_APPLYPFILE, 45, "office"); });
      while (apply.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        double ms = round_trip(CMD_GETPLIST, 1);
        bool still = apply.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (ms < 0)
          ++failed;
        else if (still) {
          during.push_back(ms);
          ++answered;
        }
      }
      double ms = apply.get();
      if (ms < 0)
        fprintf(stderr, "bench_apply: apply %d by command failed\n", i);
      else
        bus_applies.push_back(ms);
    }
    printf("profile list round trip, ms: idle median %.2f (%zu); during %d applies median %.2f, "
           "max %.2f (%d answered, %d not; target < 10 ms)\n",
           median(idle), idle.size(), runs, median(during),
           during.empty() ? -1.0 : *std::max_element(during.begin(), during.end()), answered,
           failed);
    printf("%-46s %s\n", "apply through the bus (locd): request -> reply",
           bench::stats_text(bus_applies).c_str());
    bench::print_ratio("bus apply / dhcpcd line alone", bus_applies, plains, 1.1);
    Com_Finalize();
  }
  printf("load average (1, 5 min) at the end: %s\n", load_line().c_str());

  if (inner > 0) kill(inner, SIGTERM);
  int st = wait_bounded(a, -1, 10000);
  (void)st;
  std::string ignored;
  run_read("timeout 120 " + lmrig + " down " + id + " >/dev/null 2>&1", ignored);
  return 0;
}
