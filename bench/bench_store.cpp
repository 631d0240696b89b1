// The profile store: loading the table and the switch lists at start-up,
// and saving a profile by command, with 1, 16 and 64 profiles; and how
// often each save and each start-up writes switch.cfg (counted with
// inotify: every atomic replace is one rename onto the file).
//
// In-process with a temporary root (no rig, no network). For each size:
//   load        do_init_plist + do_init_pswitch + do_init_pstatus
//   first load  the same with a switch.cfg that misses every profile
//   save same   command 16 with the stored record unchanged
//   save edit   command 16 with a changed SSID
//   save new    command 16 with a new profile (then deleted again)
// Medians of RUNS runs (default 5); the machine's load is printed.
//
// usage: bench_store [RUNS]
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/records.h"
#include "daemon/commands.h"
#include "daemon/state.h"
#include "daemon/store.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Renames onto switch.cfg (and file writes in the location folder) while
// it lives.
class WriteCounter {
public:
  WriteCounter(const std::string &cfg_dir, const std::string &loc_dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    cfg_ = inotify_add_watch(fd_, cfg_dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    loc_ = inotify_add_watch(fd_, loc_dir.c_str(), IN_MOVED_TO);
  }
  ~WriteCounter() { close(fd_); }
  // Writes since the last call: switch.cfg, profile files.
  std::pair<int, int> take() {
    int sw = 0, prof = 0;
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char *p = buf; p < buf + n;) {
        auto *e = reinterpret_cast<inotify_event *>(p);
        std::string name = e->len ? e->name : "";
        if (e->wd == cfg_ && name == "switch.cfg") ++sw;
        if (e->wd == loc_ && name.size() > 4 && name.substr(name.size() - 4) == ".loc") ++prof;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return {sw, prof};
  }

private:
  int fd_ = -1, cfg_ = -1, loc_ = -1;
};

LocationProfile make(int i) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, "profile-" + std::to_string(i));
  p.LinkType = i % 3 == 0 ? LINK_ETHERNET : i % 3 == 1 ? LINK_WIRELESS : LINK_AUTO;
  lm_set_text(p.Ssid, "net-" + std::to_string(i));
  return p;
}

int save(const LocationProfile &p) {
  std::vector<char> req(4 + sizeof p);
  uint32_t code = CMD_SAVEPFILE;
  memcpy(req.data(), &code, 4);
  memcpy(req.data() + 4, &p, sizeof p);
  std::vector<char> reply(LM_REPLY_BUF, 0);
  int size = 0;
  ProcessCmd(req.data(), static_cast<int>(req.size()), reply.data(), &size, PeerInfo{0, 0, 0, {}});
  uint32_t st;
  memcpy(&st, reply.data(), 4);
  return static_cast<int>(st);
}

void del(const std::string &name) {
  std::vector<char> req(4 + LM_NAME_LEN, 0);
  uint32_t code = CMD_DELPFILE;
  memcpy(req.data(), &code, 4);
  lm_set_text(req.data() + 4, LM_NAME_LEN, name);
  std::vector<char> reply(LM_REPLY_BUF, 0);
  int size = 0;
  ProcessCmd(req.data(), static_cast<int>(req.size()), reply.data(), &size, PeerInfo{0, 0, 0, {}});
}

void load() {
  do_init_plist();
  do_init_pswitch();
  do_init_pstatus();
}

struct Row {
  std::vector<double> load, first, same, edit, add;
  std::pair<int, int> w_load{}, w_first{}, w_same{}, w_edit{}, w_add{};
};

} // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  char tmpl[] = "/tmp/lmbench-store.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  setenv("LUMETRA_ROOT", root.c_str(), 1);
  const std::string cfg = root + "/opt/orvex/lm/cfg", loc = root + LM_LOCATION_DIR;
  (void)system(("mkdir -p '" + cfg + "' '" + loc + "'").c_str());
  const char setting[] = "curProfile=\nrf=0\n";
  lm_replace_file(root + LM_SETTING_FILE, setting, sizeof setting - 1, 0666);

  std::string loadavg;
  lm_read_file("/proc/loadavg", loadavg);
  printf("profile store, %d runs per figure, medians in ms; load average %s", runs,
         loadavg.c_str());
  printf("%9s %8s %8s %8s %8s %8s   %s\n", "profiles", "load", "1st load", "save=", "save ssid",
         "save new", "switch.cfg writes: load 1st-load save= save-ssid save-new");
  for (int n : {1, 16, 64}) {
    (void)system(("rm -f '" + loc + "'/* '" + cfg + "/switch.cfg'").c_str());
    for (int i = 0; i < n; ++i) {
      LocationProfile p = make(i);
      lm_replace_file(lm_profile_path(lm_get_text(p.ProfileName)), &p, sizeof p, 0600);
    }
    load();
    lm_write_switch_cfg(); // a complete switch.cfg for the plain loads
    auto full = std::make_unique<SwitchConfig>(p_switch);
    Row r;
    WriteCounter wc(cfg, loc);
    for (int k = 0; k < runs; ++k) {
      wc.take();
      auto t0 = Clock::now();
      load();
      r.load.push_back(ms_since(t0));
      r.w_load = wc.take();

      // A switch.cfg that lists nobody: start-up adds every profile.
      auto empty = std::make_unique<SwitchConfig>();
      memset(empty.get(), 0, sizeof *empty);
      lm_replace_file(root + LM_SWITCH_FILE, empty.get(), sizeof *empty, 0600);
      wc.take();
      t0 = Clock::now();
      load();
      r.first.push_back(ms_since(t0));
      r.w_first = wc.take();
      lm_replace_file(root + LM_SWITCH_FILE, full.get(), sizeof *full, 0600);
      load();

      LocationProfile p = make(n - 1);
      wc.take();
      t0 = Clock::now();
      if (save(p) != 0) fprintf(stderr, "bench_store: save failed\n");
      r.same.push_back(ms_since(t0));
      r.w_same = wc.take();

      lm_set_text(p.Ssid, "changed-" + std::to_string(k));
      if (p.LinkType == LINK_ETHERNET) p.LinkType = LINK_AUTO; // an SSID that counts
      t0 = Clock::now();
      (void)save(p);
      r.edit.push_back(ms_since(t0));
      r.w_edit = wc.take();
      (void)save(make(n - 1)); // back as it was

      LocationProfile fresh = make(1000 + k);
      wc.take();
      t0 = Clock::now();
      if (n < LM_MAX_PROFILES && save(fresh) != 0) fprintf(stderr, "bench_store: new failed\n");
      r.add.push_back(n < LM_MAX_PROFILES ? ms_since(t0) : -1);
      r.w_add = wc.take();
      if (n < LM_MAX_PROFILES) del(lm_get_text(fresh.ProfileName));
      wc.take();
    }
    auto w = [](std::pair<int, int> x) { return std::to_string(x.first); };
    printf("%9d %8.2f %8.2f %8.2f %8.2f %8.2f   %s %s %s %s %s\n", n, median(r.load),
           median(r.first), median(r.same), median(r.edit), median(r.add), w(r.w_load).c_str(),
           w(r.w_first).c_str(), w(r.w_same).c_str(), w(r.w_edit).c_str(),
           n < LM_MAX_PROFILES ? w(r.w_add).c_str() : "-");
  }
  (void)system(("rm -rf '" + root + "'").c_str());
  return 0;
}
