// Read requests and start-up of locd, for one or more locd programs side by
// side in one run (give an older build's locd to compare before and after).
//
// 1. Start-up to ready: in the rig's laptop, with 64 profiles and
//    "curProfile=" naming the wired DHCP profile, from starting locd to the
//    answer of a profile-list request sent as soon as the bus socket takes
//    connections (a request is held until the daemon serves). The re-apply
//    of the profile runs after that. Target: below 500 ms.
// 2. Read round trips (list, status, profile fetch, switch list): with the
//    wired profile applied and connected (idle); while that profile is
//    applied again by command (during an apply: only answers that came while
//    the apply's request was still open count); and with the link up but
//    the lease lost (the DHCP client ended, the address flushed). Target:
//    median below 10 ms, max below 50 ms.
// Every figure: min / median / max over the runs; the machine's load is
// printed with them.
//
// usage: bench_reads [RUNS [LOCD...]]   (root; default 10 runs, this build's
//        locd; creates and removes its own rig)
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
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

// Wait for a child at most ms, then kill it (and its laptop child).
void wait_bounded(pid_t pid, pid_t inner, int ms) {
  int st = 0;
  for (int waited = 0; waited < ms; waited += 10) {
    if (waitpid(pid, &st, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (inner > 0) kill(inner, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
}

// A shell line in the laptop, waited for (bounded).
void in_laptop(pid_t holder, const std::string &root, const std::string &line, int limit_ms) {
  pid_t inner = -1;
  pid_t a = bench::fork_in_laptop(holder, root, -1, &inner, true);
  if (a == 0) {
    execl("/bin/bash", "bash", "-c", line.c_str(), nullptr);
    _exit(127);
  }
  wait_bounded(a, inner, limit_ms);
}

// No DHCP client and no address on the laptop's eth0.
void clean_laptop(pid_t holder, const std::string &root) {
  in_laptop(holder, root,
            "timeout 15 /sbin/dhcpcd -x eth0 &>/dev/null; "
            "timeout 5 ip -4 addr flush dev eth0 &>/dev/null; true",
            30000);
}

struct Daemon {
  pid_t outer = -1, inner = -1;
};

Daemon start_locd(pid_t holder, const std::string &root, const std::string &locd) {
  Daemon d;
  d.outer = bench::fork_in_laptop(holder, root, -1, &d.inner, true);
  if (d.outer == 0) {
    execl(locd.c_str(), "locd", nullptr);
    _exit(127);
  }
  return d;
}

void stop_locd(Daemon &d) {
  if (d.inner > 0) kill(d.inner, SIGTERM); // no handlers: it just ends
  wait_bounded(d.outer, d.inner, 5000);
  d = {};
}

// One request through the bus: its round trip in ms, or -1 without status
// 0. *refused: no daemon took the connection (not started yet).
double round_trip(uint32_t code, int wait_s, const char *name = nullptr, bool *refused = nullptr) {
  std::vector<char> req(name ? 4 + LM_NAME_LEN : 4, 0);
  memcpy(req.data(), &code, 4);
  if (name) strncpy(req.data() + 4, name, LM_NAME_LEN - 1);
  std::vector<char> reply(LM_REPLY_BUF, 0);
  uint32_t pre = ST_TIMEOUT;
  memcpy(reply.data(), &pre, 4);
  auto t0 = Clock::now();
  int n = SendandRetriveMsg(0, wait_s, static_cast<int>(req.size()), req.data(),
                            static_cast<int>(reply.size()), reply.data());
  double ms = ms_since(t0);
  if (refused) *refused = n < 0 && (errno == ENOENT || errno == ECONNREFUSED);
  uint32_t st;
  memcpy(&st, reply.data(), 4);
  return n > 0 && st == ST_OK ? ms : -1;
}

// From starting locd to the answer of the first profile-list request; -1
// when it never answered within 30 s. The daemon keeps running (*d).
double start_to_ready(pid_t holder, const std::string &root, const std::string &locd, Daemon *d) {
  auto t0 = Clock::now();
  *d = start_locd(holder, root, locd);
  while (ms_since(t0) < 30000) {
    bool refused = false;
    if (round_trip(CMD_GETPLIST, 30, nullptr, &refused) >= 0) return ms_since(t0);
    if (!refused) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

struct Read {
  const char *what;
  uint32_t code;
  const char *name; // payload, or none
};
const Read kReads[] = {
    {"list", CMD_GETPLIST, nullptr},
    {"status", CMD_GETPSTATUS, ""},
    {"profile", CMD_GETPFILE, "office"},
    {"switch list", CMD_GETETH_PSWITCH, nullptr},
};

std::string load_line() {
  std::string l;
  lm_read_file("/proc/loadavg", l);
  return l.substr(0, l.find(' ', l.find(' ', l.find(' ') + 1) + 1));
}

void print_row(const std::string &label, const std::vector<double> &v) {
  if (v.empty()) {
    printf("  %-46s   (no answers)\n", label.c_str());
    return;
  }
  printf("  %-46s %9.2f %9.2f %9.2f  (%zu)\n", label.c_str(),
         *std::min_element(v.begin(), v.end()), median(v), *std::max_element(v.begin(), v.end()),
         v.size());
}

bool wait_inited(const std::string &root, int ms) {
  const std::string flag = root + LM_INITED_FILE;
  for (int i = 0; i < ms / 20; ++i) {
    struct stat st;
    if (stat(flag.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 10;
  if (runs < 1) runs = 1;
  std::vector<std::string> daemons;
  for (int i = 2; i < argc; ++i)
    daemons.push_back(argv[i]);
  if (daemons.empty()) daemons.push_back(exe_dir() + "/../daemon/locd");
  if (geteuid() != 0) {
    fprintf(stderr, "bench_reads: needs root (network namespaces)\n");
    return 1;
  }
  const std::string lmrig = bench::lmrig_script();
  std::string id, info;
  if (!bench::rig_up("bench_reads", lmrig, "office", id, info)) return 1;
  const std::string root = field(info, "ROOT");
  const pid_t holder = static_cast<pid_t>(atoi(field(info, "HOLDER").c_str()));

  // 64 profiles; "office" is the wired DHCP profile.
  bench::write_full_store(root);
  auto setting = [&](const std::string &cur) {
    const std::string text = "curProfile=" + cur + "\nrf=0\n";
    lm_replace_file(root + LM_SETTING_FILE, text.data(), text.size(), 0666);
  };
  if (Com_Initialize(3, (root + LM_LOCK_FILE).c_str(), nullptr, 0) != 0) {
    fprintf(stderr, "bench_reads: cannot join the rig's bus\n");
    return 1;
  }

  printf("load average (1, 5 min) at the start: %s; 2 cores; %d runs\n", load_line().c_str(),
         runs);
  for (size_t k = 0; k < daemons.size(); ++k)
    printf("locd %zu: %s\n", k, daemons[k].c_str());

  // ------------------------------------------------------------ start-up
  std::map<size_t, std::vector<double>> ready;
  for (int r = 0; r < runs; ++r)
    for (size_t k = 0; k < daemons.size(); ++k) {
      clean_laptop(holder, root);
      setting("office");
      unlink((root + LM_INITED_FILE).c_str());
      Daemon d;
      double ms = start_to_ready(holder, root, daemons[k], &d);
      if (ms >= 0) ready[k].push_back(ms);
      wait_inited(root, 60000); // the re-apply ends before the next start
      stop_locd(d);
    }
  printf("\nstart-up to the first answer, %d profiles, re-apply after (ms)"
         "                min    median       max  (n)\n",
         LM_MAX_PROFILES);
  for (size_t k = 0; k < daemons.size(); ++k)
    print_row("locd " + std::to_string(k), ready[k]);

  // ------------------------------------------------------------ reads
  for (size_t k = 0; k < daemons.size(); ++k) {
    clean_laptop(holder, root);
    setting("");
    unlink((root + LM_INITED_FILE).c_str());
    Daemon d = start_locd(holder, root, daemons[k]);
    if (!wait_inited(root, 30000) || round_trip(CMD_APPLYPFILE, 45, "office") < 0) {
      fprintf(stderr, "bench_reads: locd %zu did not start or apply\n", k);
      stop_locd(d);
      continue;
    }
    std::map<std::string, std::vector<double>> idle, during, noaddr;
    for (int r = 0; r < runs; ++r)
      for (const Read &rd : kReads) {
        double ms = round_trip(rd.code, 10, rd.name);
        if (ms >= 0) idle[rd.what].push_back(ms);
      }
    // During applies of the same profile, until every read has its runs.
    auto enough = [&] {
      for (const Read &rd : kReads)
        if (static_cast<int>(during[rd.what].size()) < runs) return false;
      return true;
    };
    for (int a = 0; a < 20 && !enough(); ++a) {
      auto apply = std::async(std::launch::async,
                              [] { return round_trip(CMD_APPLYPFILE, 45, "office"); });
      while (apply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        for (const Read &rd : kReads) {
          double ms = round_trip(rd.code, 10, rd.name);
          bool open = apply.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
          if (ms >= 0 && open) during[rd.what].push_back(ms);
        }
      if (apply.get() < 0) fprintf(stderr, "bench_reads: apply %d of locd %zu failed\n", a, k);
    }
    // The lease lost: the client ended, the address gone; the link stays.
    in_laptop(holder, root,
              "timeout 15 /sbin/dhcpcd -x eth0 &>/dev/null; "
              "timeout 5 ip -4 addr flush dev eth0 &>/dev/null; true",
              30000);
    for (int r = 0; r < runs; ++r)
      for (const Read &rd : kReads) {
        double ms = round_trip(rd.code, 10, rd.name);
        if (ms >= 0) noaddr[rd.what].push_back(ms);
      }
    stop_locd(d);

    printf("\nlocd %zu: read round trips (ms)%*s min    median       max  (n)\n", k, 24, "");
    for (const Read &rd : kReads)
      print_row(std::string(rd.what) + ", idle", idle[rd.what]);
    for (const Read &rd : kReads)
      print_row(std::string(rd.what) + ", during an apply", during[rd.what]);
    for (const Read &rd : kReads)
      print_row(std::string(rd.what) + ", link up without address", noaddr[rd.what]);
  }
  printf("\ntargets: ready < 500 ms; reads median < 10 ms, max < 50 ms\n");
  printf("load average (1, 5 min) at the end: %s\n", load_line().c_str());

  Com_Finalize();
  clean_laptop(holder, root);
  std::string ignored;
  run_read("timeout 120 " + lmrig + " down " + id + " >/dev/null 2>&1", ignored);
  return 0;
}
