// lm's start-up against a bare Qt window, measured the same way in the same
// run: time from starting the program to the first paint of its window, the
// CPU time the program used until then, and lm's resident memory then and a
// moment later. Both run on Qt's offscreen platform; lm talks to an
// in-process stand-in for the daemon that serves a list of 64 profiles and
// the status at once. The runs of the two programs alternate, so a busy
// machine slows both alike.
//
//   bench_gui_start [runs per program, default 10] [program instead of lm]
//
// The optional program (a wrapper such as a profiler script) is started
// with lm's arguments and must end up printing lm's first-paint trace.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"

#include <QApplication>
#include <QWidget>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

ProfileList g_list;
ProfileStatus g_status;

void Handler(const char *req, int len, char *reply, int *size, const PeerInfo &) {
  if (len < 4) return;
  uint32_t code, ok = ST_OK;
  std::memcpy(&code, req, 4);
  std::memcpy(reply, &ok, 4);
  if (code == CMD_GETPLIST) {
    std::memcpy(reply + 4, &g_list, sizeof g_list);
    *size = RS_GETPLIST;
  } else if (code == CMD_GETPSTATUS) {
    std::memcpy(reply + 4, &g_status, sizeof g_status);
    *size = RS_GETPSTATUS;
  } else {
    *size = RS_STATUS;
  }
}

constexpr const char *kLmShown = "lm: main window shown";
constexpr const char *kBareShown = "bare window shown";

// The reference: a plain top-level widget that traces its first paint the
// way lm's main window does.
class BareWindow : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    if (m_traced) return;
    m_traced = true;
    std::fprintf(stderr, "%s\n", kBareShown);
  }

private:
  bool m_traced = false;
};

int RunBareWindow(int argc, char **argv) {
  QApplication app(argc, argv);
  BareWindow w;
  w.setWindowTitle(QStringLiteral("Bare window"));
  w.resize(640, 480);
  w.show();
  return app.exec();
}

void MakeRecords() {
  std::memset(&g_list, 0, sizeof g_list);
  // A full list: every slot used, Ethernet and wireless profiles mixed.
  for (int i = 0; i < LM_MAX_PROFILES; ++i) {
    ProfileListEntry &e = g_list.entries[g_list.Count++];
    char name[64];
    std::snprintf(name, sizeof name, "%s %02d", i % 3 ? "Office" : "Airport lounge", i + 1);
    lm_set_text(e.ProfileName, name);
    e.LinkType = i % 4 == 3 ? LINK_WIRELESS : LINK_ETHERNET;
    e.Valid = 1;
  }
  lm_set_text(g_list.CurrentProfile, "Office 02");
  std::memset(&g_status, 0, sizeof g_status);
  lm_new_profile(g_status.profile);
  lm_set_text(g_status.profile.ProfileName, "Office 02");
  lm_text_to_ip("10.231.1.50", g_status.profile.IpAddress);
  g_status.AdapterCount = 2;
  lm_set_text(g_status.adapters[0].Description, "Intel PRO/1000 MT");
  lm_set_text(g_status.adapters[0].Interface, "eth0");
  g_status.adapters[0].Status = 2;
  g_status.adapters[0].Quality = 100;
  lm_set_text(g_status.adapters[1].Interface, "wlan0");
  g_status.adapters[1].Kind = 1;
}

// Resident and peak resident memory of a process, in KiB.
std::pair<long, long> Memory(pid_t pid) {
  FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  long rss = -1, hwm = -1;
  if (!f) return {rss, hwm};
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "VmRSS: %ld", &rss);
    std::sscanf(line, "VmHWM: %ld", &hwm);
  }
  std::fclose(f);
  return {rss, hwm};
}

// CPU time of every thread of a process so far, in milliseconds.
double CpuMs(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  double ns = 0;
  for (const auto &t : fs::directory_iterator(tasks, ec)) {
    FILE *f = std::fopen((t.path() / "schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long run = 0;
    if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
    std::fclose(f);
  }
  return ns / 1e6;
}

struct Run {
  double ms = -1, cpuMs = -1;
  long rss = -1, hwm = -1, rssLater = -1;
};

// Starts program with argv and waits for the trace line shown on its
// standard error.
Run StartOnce(const char *program, const std::vector<const char *> &args, const char *shown,
              bool memory) {
  Run r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<const char *> argv = args;
  argv.insert(argv.begin(), program);
  argv.push_back(nullptr);
  pid_t pid;
  const auto t0 = Clock::now();
  int rc = posix_spawn(&pid, program, &fa, nullptr, const_cast<char **>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  std::string seen;
  char buf[4096];
  while (seen.find(shown) == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  if (seen.find(shown) != std::string::npos) {
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.cpuMs = CpuMs(pid);
    std::tie(r.rss, r.hwm) = Memory(pid);
    if (memory) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      r.rssLater = Memory(pid).first;
    }
  } else {
    std::fprintf(stderr, "%s did not show its window:\n%s\n", program, seen.c_str());
  }
  kill(pid, SIGTERM);
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return r;
}

struct Figures {
  double min, median, max;
};

Figures Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

void Print(const char *what, const Figures &lm, const Figures &bare, double target) {
  const double ratio = lm.median / bare.median;
  std::printf("  %-24s lm min %6.0f  median %6.0f  max %6.0f ms | bare min %5.0f  median %5.0f  "
              "max %5.0f ms | ratio %.1fx (target <= %.0fx: %s)\n",
              what, lm.min, lm.median, lm.max, bare.min, bare.median, bare.max, ratio, target,
              ratio <= target ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return RunBareWindow(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const char *lmProgram = argc > 2 ? argv[2] : LM_PROGRAM;
  char self[4096];
  const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLen <= 0) return 1;
  self[selfLen] = 0;
  char tmpl[] = "/tmp/lm-bench-gui-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root(tmpl);
  fs::create_directories(root / "opt/orvex/lm/cfg");
  fs::create_directories(root / "opt/orvex/lm/location");
  fs::create_directories(root / "opt/orvex/lm/bin/resource/gifs");
  for (const auto &e : fs::directory_iterator(LM_SOURCE_DIR "/gui/lm/resources/gifs"))
    fs::copy_file(e.path(), root / "opt/orvex/lm/bin/resource/gifs" / e.path().filename());
  if (FILE *f = std::fopen((root / "opt/orvex/lm/cfg/lminited").c_str(), "w")) {
    std::fputs("1\n", f);
    std::fclose(f);
  }
  setenv("LUMETRA_ROOT", tmpl, 1);
  setenv("LUMETRA_PORT_OFFSET", std::to_string(30000 + getpid() % 10000).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  MakeRecords();
  if (Com_Initialize(0, lm_path(LM_LOCK_FILE).c_str(), Handler, 0) != 0) {
    std::fprintf(stderr, "cannot start the daemon stand-in\n");
    return 1;
  }

  std::vector<Run> lmRuns, bareRuns;
  for (int i = 0; i < runs; ++i) {
    Run b = StartOnce(self, {"--bare"}, kBareShown, false);
    Run r = StartOnce(lmProgram, {"-d"}, kLmShown, true);
    if (r.ms < 0 || b.ms < 0) break;
    lmRuns.push_back(r);
    bareRuns.push_back(b);
  }
  Com_Finalize();
  fs::remove_all(root);
  if (lmRuns.empty()) return 1;

  std::vector<double> ms, cpu, bareMs, bareCpu;
  long rss = 0, hwm = 0, later = 0;
  for (const Run &r : lmRuns) {
    ms.push_back(r.ms);
    cpu.push_back(r.cpuMs);
    rss = std::max(rss, r.rss);
    hwm = std::max(hwm, r.hwm);
    later = std::max(later, r.rssLater);
  }
  for (const Run &r : bareRuns) {
    bareMs.push_back(r.ms);
    bareCpu.push_back(r.cpuMs);
  }
  std::printf("start to first paint, %d profiles, offscreen, %zu runs of each program:\n",
              LM_MAX_PROFILES, lmRuns.size());
  Print("wall time", Summary(ms), Summary(bareMs), 3);
  Print("CPU time until painted", Summary(cpu), Summary(bareCpu), 3);
  std::printf("resident memory: %.1f MB when shown, %.1f MB half a second later, peak %.1f MB "
              "(target < 80 MB)\n",
              rss / 1024.0, later / 1024.0, hwm / 1024.0);
  return 0;
}
