// lm's start-up: time from starting the program to its main window being
// painted, and its resident memory then and a moment later. lm runs on Qt's
// offscreen platform against an in-process stand-in for the daemon that
// answers the profile list and status requests at once.
//
//   bench_gui_start [runs]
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

void MakeRecords() {
  std::memset(&g_list, 0, sizeof g_list);
  const char *names[] = {"Office", "Home", "Airport lounge"};
  for (const char *n : names) {
    ProfileListEntry &e = g_list.entries[g_list.Count++];
    lm_set_text(e.ProfileName, n);
    e.LinkType = LINK_ETHERNET;
    e.Valid = 1;
  }
  lm_set_text(g_list.CurrentProfile, "Office");
  std::memset(&g_status, 0, sizeof g_status);
  lm_new_profile(g_status.profile);
  lm_set_text(g_status.profile.ProfileName, "Office");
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

struct Run {
  double ms = -1;
  long rss = -1, hwm = -1, rssLater = -1;
};

Run StartOnce() {
  Run r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {LM_PROGRAM, "-d", nullptr};
  pid_t pid;
  const auto t0 = Clock::now();
  int rc = posix_spawn(&pid, LM_PROGRAM, &fa, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  std::string seen;
  char buf[4096];
  while (seen.find("lm: main window shown") == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  if (seen.find("lm: main window shown") != std::string::npos) {
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::tie(r.rss, r.hwm) = Memory(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.rssLater = Memory(pid).first;
  } else {
    std::fprintf(stderr, "lm did not show its window:\n%s\n", seen.c_str());
  }
  kill(pid, SIGTERM);
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return r;
}

} // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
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

  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    Run r = StartOnce();
    if (r.ms < 0) break;
    results.push_back(r);
  }
  Com_Finalize();
  fs::remove_all(root);
  if (results.empty()) return 1;

  std::vector<double> ms;
  long rss = 0, hwm = 0, later = 0;
  for (const Run &r : results) {
    ms.push_back(r.ms);
    rss = std::max(rss, r.rss);
    hwm = std::max(hwm, r.hwm);
    later = std::max(later, r.rssLater);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("lm start to first window shown, %zu runs: median %.0f ms, min %.0f ms, max %.0f ms "
              "(target < 1000 ms)\n",
              ms.size(), ms[ms.size() / 2], ms.front(), ms.back());
  std::printf("resident memory: %.1f MB when shown, %.1f MB half a second later, peak %.1f MB "
              "(target < 80 MB)\n",
              rss / 1024.0, later / 1024.0, hwm / 1024.0);
  return 0;
}
