// The Ethernet DHCP apply against plain dhcpcd, the daemon's own cost in
// it, requests answered during an apply, and locd's resident memory.
//
// 1. Apply against dhcpcd: in the rig's laptop (its network, mount, UTS and
//    pid namespaces), lm_eth_apply runs in-process with the real tools and
//    a real dnsmasq, from a laptop without DHCP client or address; then, from
//    the same state, the plain dhcpcd line the apply runs. Runs alternate;
//    the ratio of the medians is printed. Target: at most 1.5.
// 2. Overhead: the command runners and the sleeper of the applying thread
//    are wrapped so that the time spent in tools and in sleeps and bounded
//    waits is summed (only that thread's: the link monitor restarted at the
//    end sleeps too). The overhead is the whole apply minus both. Target:
//    below 50 ms.
// 3. Requests during an apply: a real locd in the laptop applies the
//    profile by command while this program sends profile-list requests over
//    the bus; their round trips during the apply, and with the daemon idle
//    in the same run. Target: below 10 ms.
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

// Fork a child inside the laptop's namespaces (pid namespace: a grandchild).
// The parent gets the grandchild's host pid through *inner and a pipe for
// its output.
pid_t fork_in_laptop(pid_t holder, const std::string &root, int out_fd, pid_t *inner) {
  int pidpipe[2];
  if (pipe2(pidpipe, O_CLOEXEC) != 0) return -1;
  fflush(nullptr);
  pid_t a = fork();
  if (a != 0) {
    close(pidpipe[1]);
    *inner = -1;
    if (a > 0 && read(pidpipe[0], inner, sizeof *inner) != sizeof *inner) *inner = -1;
    close(pidpipe[0]);
    return a;
  }
  close(pidpipe[0]);
  // All opened before entering any: /proc looks different afterwards.
  const char *names[4] = {"net", "uts", "pid", "mnt"};
  int nsfd[4];
  for (int i = 0; i < 4; ++i)
    nsfd[i] = open(("/proc/" + std::to_string(holder) + "/ns/" + names[i]).c_str(), O_RDONLY);
  for (int i = 0; i < 4; ++i) {
    if (nsfd[i] < 0 || setns(nsfd[i], 0) != 0) {
      perror(names[i]);
      _exit(120);
    }
    close(nsfd[i]);
  }
  if (chdir("/") != 0) _exit(121);
  setenv("LUMETRA_ROOT", root.c_str(), 1);
  setenv("PATH", (root + "/sbin:" + root + "/usr/sbin:/usr/sbin:/usr/bin:/sbin:/bin").c_str(), 1);
  pid_t b = fork();
  if (b == 0) {
    close(pidpipe[1]);
    // Only as standard output: daemons the apply starts (dhcpcd) must not
    // keep the pipe open.
    if (out_fd >= 0) {
      dup2(out_fd, 1);
      close(out_fd);
    }
    return 0; // the caller's child code runs here
  }
  if (write(pidpipe[1], &b, sizeof b) != sizeof b) _exit(122);
  int st = 0;
  waitpid(b, &st, 0);
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
}

struct Totals {
  double total, tools, sleeps;
  int rc;
};

// In the laptop: one apply with the applying thread's tool and sleep time
// summed. The counters belong to that thread alone.
Totals one_apply() {
  static double tools = 0, sleeps = 0;
  static std::thread::id applier;
  tools = sleeps = 0;
  applier = std::this_thread::get_id();
  auto mine = [] { return std::this_thread::get_id() == applier; };
  lm_set_cmd_runner([mine](const std::string &l) {
    auto t0 = Clock::now();
    int r = lm_real_run(l);
    if (mine()) tools += ms_since(t0);
    return r;
  });
  lm_set_pipe_runner([mine](const std::string &l, std::string &out) {
    auto t0 = Clock::now();
    int r = lm_real_run_pipe(l, out);
    if (mine()) tools += ms_since(t0);
    return r;
  });
  lm_set_sleeper([mine](unsigned ms) {
    auto t0 = Clock::now();
    bool whole = true;
    if (StopSignal *s = lm_thread_stop()) { // the monitor: its stop must cut the sleep
      std::unique_lock<std::mutex> l(s->m);
      whole = !s->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return s->stop; });
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    if (mine()) sleeps += ms_since(t0);
    return whole;
  });
  strcpy(eth_id, "eth0");
  m_init = 0;
  do_init_plist();
  LocationProfile p;
  if (lm_get_pfile("office", &p, nullptr) != 0) return {0, 0, 0, -9};
  auto t0 = Clock::now();
  int rc = lm_eth_apply(&p);
  double total = ms_since(t0);
  stopStatusThread();
  return {total, tools, sleeps, rc};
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
  pid_t a = fork_in_laptop(holder, root, fds[1], &inner);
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
// (it then goes to the background) - or 40 s.
double plain_dhcpcd(pid_t holder, const std::string &root) {
  std::string out = in_laptop(
      holder, root,
      [] {
        auto t0 = Clock::now();
        int r = lm_real_run("timeout 40 /sbin/dhcpcd -C -D -K -t 15 eth0 &>/dev/null");
        char b[64];
        snprintf(b, sizeof b, "%f %d", ms_since(t0), r);
        return std::string(b);
      },
      60000);
  double ms = -1;
  int rc = -1;
  if (sscanf(out.c_str(), "%lf %d", &ms, &rc) != 2 || rc != 0) return -1;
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

std::string load_line() {
  std::string l;
  lm_read_file("/proc/loadavg", l);
  return l.substr(0, l.find(' ', l.find(' ', l.find(' ') + 1) + 1));
}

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
  run_read("timeout 120 " + lmrig + " up --owner " + std::to_string(getpid()) +
               " office 2>/dev/null | tail -1",
           id);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
    id.pop_back();
  if (id.empty() || run_read(lmrig + " info " + id, info) != 0) {
    fprintf(stderr, "bench_apply: the rig did not come up\n");
    return 1;
  }
  const std::string root = field(info, "ROOT");
  const pid_t holder = static_cast<pid_t>(atoi(field(info, "HOLDER").c_str()));

  // 64 profiles; "office" is the Ethernet DHCP profile that gets applied.
  for (int i = 0; i < LM_MAX_PROFILES; ++i) {
    LocationProfile p;
    lm_new_profile(p);
    std::string name = i == 0 ? "office" : "profile-" + std::to_string(i);
    lm_set_text(p.ProfileName, name);
    p.LinkType = i % 3 == 0 ? LINK_ETHERNET : i % 3 == 1 ? LINK_WIRELESS : LINK_AUTO;
    lm_replace_file(root + LM_LOCATION_DIR + name + ".loc", &p, sizeof p, 0600);
  }
  const char setting[] = "curProfile=\nrf=0\n";
  lm_replace_file(root + LM_SETTING_FILE, setting, sizeof setting - 1, 0666);

  // ------------------------------------------------------- apply vs dhcpcd
  printf("load average (1, 5 min) at the start: %s; 2 cores\n", load_line().c_str());
  printf("Ethernet DHCP apply in the rig against plain dhcpcd (%d runs each):\n", runs);
  printf("%10s %10s %10s %12s %12s\n", "apply ms", "tools ms", "waits ms", "overhead ms",
         "dhcpcd ms");
  std::vector<double> overheads, applies, plains;
  for (int i = 0; i < runs; ++i) {
    clean_laptop(holder, root);
    std::string out = in_laptop(
        holder, root,
        [] {
          Totals t = one_apply();
          char b[128];
          snprintf(b, sizeof b, "%f %f %f %d", t.total, t.tools, t.sleeps, t.rc);
          return std::string(b);
        },
        120000);
    Totals t{};
    if (sscanf(out.c_str(), "%lf %lf %lf %d", &t.total, &t.tools, &t.sleeps, &t.rc) != 4 ||
        t.rc != 0) {
      fprintf(stderr, "bench_apply: run %d failed (%s)\n", i, out.c_str());
      continue;
    }
    clean_laptop(holder, root);
    double plain = plain_dhcpcd(holder, root);
    double over = t.total - t.tools - t.sleeps;
    overheads.push_back(over);
    applies.push_back(t.total);
    if (plain > 0) plains.push_back(plain);
    printf("%10.1f %10.1f %10.1f %12.2f %12.1f\n", t.total, t.tools, t.sleeps, over, plain);
  }
  if (!overheads.empty()) {
    printf("median daemon overhead: %.2f ms (target < 50 ms)\n", median(overheads));
    printf("median apply %.0f ms, median plain dhcpcd %.0f ms: apply / dhcpcd = %.2f "
           "(target <= 1.5)\n",
           median(applies), median(plains), median(applies) / median(plains));
  }
  clean_laptop(holder, root);

  // ------------------------------------------------------------- memory
  std::string inited = root + LM_INITED_FILE;
  if (kill(holder, 0) != 0) fprintf(stderr, "bench_apply: the laptop's init %d is gone\n", holder);
  unlink(inited.c_str());
  pid_t inner = -1;
  pid_t a = fork_in_laptop(holder, root, -1, &inner);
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
      if (apply.get() < 0) fprintf(stderr, "bench_apply: apply %d by command failed\n", i);
    }
    printf("profile list round trip, ms: idle median %.2f (%zu); during %d applies median %.2f, "
           "max %.2f (%d answered, %d not; target < 10 ms)\n",
           median(idle), idle.size(), runs, median(during),
           during.empty() ? -1.0 : *std::max_element(during.begin(), during.end()), answered,
           failed);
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
