// The daemon's own cost in an Ethernet DHCP apply, and its resident memory.
//
// 1. Overhead: in the rig's laptop (its network, mount, UTS and pid
//    namespaces), lm_eth_apply runs in-process with the real tools and a
//    real dnsmasq; the command runners and the sleeper are wrapped so that
//    the time spent in tools and in the fixed sleeps is summed. The overhead
//    is the whole apply minus both. Target: below 50 ms.
// 2. Memory: locd with 64 profiles loaded and the link monitor running:
//    VmRSS a few seconds after start-up. Target: below 8 MB.
//
// usage: bench_apply [RUNS]   (root; creates and removes its own rig)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "daemon/eth_apply.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/seams.h"
#include "bench_util.h"

namespace {

using bench::exe_dir;
using bench::field;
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

// In the laptop: one apply with the tool and sleep time summed.
Totals one_apply() {
  static double tools = 0, sleeps = 0;
  tools = sleeps = 0;
  lm_set_cmd_runner([](const std::string &l) {
    auto t0 = Clock::now();
    int r = lm_real_run(l);
    tools += ms_since(t0);
    return r;
  });
  lm_set_pipe_runner([](const std::string &l, std::string &out) {
    auto t0 = Clock::now();
    int r = lm_real_run_pipe(l, out);
    tools += ms_since(t0);
    return r;
  });
  lm_set_sleeper([](unsigned ms) {
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    sleeps += ms_since(t0);
    return true;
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
  run_read(lmrig + " up --owner " + std::to_string(getpid()) + " office 2>/dev/null | tail -1", id);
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

  // ------------------------------------------------------------- overhead
  printf("Ethernet DHCP apply in the rig (%d runs):\n", runs);
  printf("%10s %10s %10s %12s\n", "total ms", "tools ms", "sleeps ms", "overhead ms");
  std::vector<double> overheads;
  for (int i = 0; i < runs; ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) break;
    pid_t inner = -1;
    pid_t a = fork_in_laptop(holder, root, fds[1], &inner);
    if (a == 0) {
      close(fds[0]);
      Totals t = one_apply();
      printf("%f %f %f %d\n", t.total, t.tools, t.sleeps, t.rc);
      fflush(stdout);
      _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st;
    waitpid(a, &st, 0);
    Totals t{};
    if (sscanf(out.c_str(), "%lf %lf %lf %d", &t.total, &t.tools, &t.sleeps, &t.rc) != 4 ||
        t.rc != 0) {
      fprintf(stderr, "bench_apply: run %d failed (status %d: %s)\n", i, st, out.c_str());
      continue;
    }
    double over = t.total - t.tools - t.sleeps;
    overheads.push_back(over);
    printf("%10.1f %10.1f %10.1f %12.2f\n", t.total, t.tools, t.sleeps, over);
  }
  if (!overheads.empty()) {
    std::sort(overheads.begin(), overheads.end());
    printf("median daemon overhead: %.2f ms (target < 50 ms)\n", overheads[overheads.size() / 2]);
  }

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
  if (inner > 0) kill(inner, SIGTERM);
  int st;
  waitpid(a, &st, 0);
  std::string ignored;
  run_read(lmrig + " down " + id + " >/dev/null 2>&1", ignored);
  return 0;
}
