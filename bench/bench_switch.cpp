// Time from a cable change to the new profile's lease, with locd's
// automatic switching, split into its phases; and, on the same link, the
// time a plain dhcpcd (watching the carrier itself) takes for the same
// change.
//
// The rig has two networks, office and home, each known to a profile by its
// DHCP server's address (the Ethernet switch list on, both included). Each
// run pulls the cable, lets the daemon see that, then plugs it into the
// other network. From locd's traces (timestamped as they arrive):
//   detect    plug -> the link monitor sees the carrier (passes every 3 s)
//   mprobe    the monitor's own probe of the new network (for message 258)
//   handoff   wake-up of the main loop, monitor stopped, run started
//   probe     the switching logic's probe of the DHCP server
//   stop      taking the old configuration down (a fixed 3 s sleep in it)
//   apply     adapter, DNS, proxy settings and their progress messages
//   dhcp      dhcpcd until the profile has its address
//   total     plug -> "apply eth ok!"
// dhcpcd: plug -> "leased" of the new network.
//
// usage: bench_switch [RUNS]   (root; creates and removes its own rig)
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/records.h"
#include "bench_util.h"

namespace {

using bench::exe_dir;
using bench::field;
using bench::median;
using bench::run_read;

// Every outside command ends within limit_s seconds.
int run(const std::string &cmd, int limit_s = 60) {
  std::string ignored;
  return run_read("timeout -k 5 " + std::to_string(limit_s) + " " + cmd + " >/dev/null 2>&1",
                  ignored);
}

std::string load_line() {
  std::string l;
  lm_read_file("/proc/loadavg", l);
  return l.substr(0, l.find(' ', l.find(' ', l.find(' ') + 1) + 1));
}

// The output lines of a program started in the rig's laptop, each with the
// time it arrived.
class Traces {
public:
  bool Start(const std::string &cmd) {
    pipe_ = popen((cmd + " 2>&1").c_str(), "r");
    if (!pipe_) return false;
    th_ = std::thread([this] {
      char buf[8192];
      while (fgets(buf, sizeof buf, pipe_)) {
        double t = bench::now_real_ms();
        std::string l = buf;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
          l.pop_back();
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back({t, l});
      }
      eof_ = true;
    });
    return true;
  }
  // Once the program has ended: wait at most ms for the end of its output;
  // then on_timeout (which must end the program) and wait again.
  void Finish(int ms, const std::function<void()> &on_timeout) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!eof_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!eof_) {
      fprintf(stderr, "bench_switch: a program in the rig did not end in %d ms\n", ms);
      on_timeout();
    }
    if (th_.joinable()) th_.join();
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
  }
  bool Finished() const { return eof_; }
  size_t size() {
    std::lock_guard<std::mutex> g(m_);
    return lines_.size();
  }
  // Time of the first line from index `from` on that contains `what`
  // (-1: none); its index in *at.
  double Find(const std::string &what, size_t from, size_t *at = nullptr) {
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].second.find(what) != std::string::npos) {
        if (at) *at = i;
        return lines_[i].first;
      }
    return -1;
  }
  // Wait until a line with `what` arrives from index `from` on.
  double Wait(const std::string &what, size_t from, int timeout_ms) {
    double end = bench::now_real_ms() + timeout_ms;
    for (;;) {
      double t = Find(what, from);
      if (t >= 0 || bench::now_real_ms() > end) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

private:
  FILE *pipe_ = nullptr;
  std::atomic<bool> eof_{false};
  std::thread th_;
  std::mutex m_;
  std::vector<std::pair<double, std::string>> lines_;
};

struct Rig {
  std::string script, id, root, laptop_ns;
  std::string cmd(const std::string &args) const { return script + " " + args; }
  std::string exec(const std::string &args) const { return cmd("exec " + id + " -- " + args); }
  bool plug(const std::string &net) const { return run(cmd("plug " + id + " " + net)) == 0; }
  bool unplug() const { return run(cmd("unplug " + id)) == 0; }
};

// Host pid of the process named `comm` in the laptop's network namespace.
pid_t pid_in_laptop(const Rig &rig, const std::string &comm) {
  std::string pids;
  run_read("ip netns pids " + rig.laptop_ns, pids);
  size_t p = 0;
  while (p < pids.size()) {
    size_t e = pids.find('\n', p);
    std::string pid = pids.substr(p, e - p);
    p = e == std::string::npos ? pids.size() : e + 1;
    std::string c;
    if (lm_read_file("/proc/" + pid + "/comm", c) == 0 && c.substr(0, c.find('\n')) == comm)
      return static_cast<pid_t>(atoi(pid.c_str()));
  }
  return -1;
}

void store_profile(const Rig &rig, const std::string &name, const std::string &mac) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  p.UseDhcp = 1;
  lm_set_text(p.MacEntries[0].Mac, mac);
  p.MacCount = 1;
  lm_replace_file(rig.root + LM_LOCATION_DIR + name + ".loc", &p, sizeof p, 0600);
}

std::string mac_text(const std::string &colons) {
  std::string out;
  for (char c : colons)
    if (c != ':') out += c;
  return out;
}

struct Phases {
  double detect, mprobe, handoff, probe, stop, apply, dhcp, total;
};

} // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int runs = argc > 1 ? atoi(argv[1]) : 6;
  if (runs < 1) runs = 1;
  if (geteuid() != 0) {
    fprintf(stderr, "bench_switch: needs root (network namespaces)\n");
    return 1;
  }
  Rig rig;
  rig.script = bench::lmrig_script();
  std::string info;
  run_read("timeout 120 " + rig.cmd("up --owner " + std::to_string(getpid()) +
                                    " office home 2>/dev/null | tail -1"),
           rig.id);
  while (!rig.id.empty() && (rig.id.back() == '\n' || rig.id.back() == ' '))
    rig.id.pop_back();
  if (rig.id.empty() || run_read(rig.cmd("info " + rig.id), info) != 0) {
    fprintf(stderr, "bench_switch: the rig did not come up\n");
    return 1;
  }
  rig.root = field(info, "ROOT");
  rig.laptop_ns = field(info, "LAPTOP_NS");
  std::string mac[2];
  {
    size_t p = info.find("NET office");
    mac[0] = mac_text(field(info.substr(p), "mac"));
    p = info.find("NET home");
    mac[1] = mac_text(field(info.substr(p), "mac"));
  }
  const char *nets[2] = {"office", "home"};
  const char *prefix[2] = {"10.231.1.", "10.231.2."};

  store_profile(rig, "office", mac[0]);
  store_profile(rig, "home", mac[1]);
  auto cfg = std::make_unique<SwitchConfig>();
  memset(cfg.get(), 0, sizeof *cfg);
  cfg->eth.Enabled = 1;
  for (const char *n : nets) {
    EthernetSwitchEntry &e = cfg->eth.entries[cfg->eth.Count++];
    lm_set_text(e.ProfileName, n);
    e.MacCount = 1;
    e.Included = 1;
  }
  lm_replace_file(rig.root + LM_SWITCH_FILE, cfg.get(), sizeof *cfg, 0600);
  const char setting[] = "curProfile=office\nrf=0\n";
  lm_replace_file(rig.root + LM_SETTING_FILE, setting, sizeof setting - 1, 0666);

  // ------------------------------------------------------------- locd
  Traces locd;
  locd.Start(rig.exec(exe_dir() + "/../daemon/locd -d"));
  if (locd.Wait("apply eth ok!", 0, 30000) < 0) {
    fprintf(stderr, "bench_switch: locd did not apply office at start-up\n");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  printf("load average (1, 5 min) at the start: %s; 2 cores\n", load_line().c_str());
  printf("locd: cable change to the new profile's lease (%d runs), ms\n", runs);
  printf("%-7s %7s %7s %7s %7s %7s %7s %7s %8s\n", "to", "detect", "mprobe", "handoff", "probe",
         "stop", "apply", "dhcp", "total");
  std::vector<Phases> all;
  int at = 0; // the network the cable is in
  for (int i = 0; i < runs; ++i) {
    int to = 1 - at;
    size_t mark = locd.size();
    rig.unplug();
    if (locd.Wait("eth link down", mark, 15000) < 0) {
      fprintf(stderr, "bench_switch: the pulled cable was not seen\n");
      break;
    }
    // Let the restarted monitor settle into its rhythm; the plug then
    // falls anywhere in its 3-second period.
    std::this_thread::sleep_for(std::chrono::milliseconds(700 + (i * 433) % 2300));
    mark = locd.size();
    rig.plug(nets[to]);
    double t0 = bench::now_real_ms();
    double end = locd.Wait("apply eth ok!", mark, 60000);
    if (end < 0) {
      fprintf(stderr, "bench_switch: no apply after the plug into %s\n", nets[to]);
      break;
    }
    at = to;
    size_t k = mark;
    double detect = locd.Find("in update linkstus:st=0,tp=0", mark, &k);
    double mprobe = locd.Find("eth link detected", k);
    double logic = locd.Find("lm switch logic", k, &k);
    double probe0 = locd.Find("do eth auto switch", k);
    double probe1 = locd.Find("switch probe mac", k, &k);
    double stop0 = locd.Find("do stop eth", k, &k);
    double apply0 = locd.Find("apply eth, step: 0", k, &k);
    double dhcp0 = locd.Find("get ip times: 0", k);
    Phases p{detect - t0,    mprobe - detect, logic - mprobe, probe1 - probe0,
             apply0 - stop0, dhcp0 - apply0,  end - dhcp0,    end - t0};
    all.push_back(p);
    printf("%-7s %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %8.0f\n", nets[to], p.detect, p.mprobe,
           p.handoff, p.probe, p.stop, p.apply, p.dhcp, p.total);
  }
  if (!all.empty()) {
    auto col = [&](double Phases::*m) {
      std::vector<double> v;
      for (const auto &p : all)
        v.push_back(p.*m);
      return median(v);
    };
    printf("%-7s %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %8.0f\n", "median", col(&Phases::detect),
           col(&Phases::mprobe), col(&Phases::handoff), col(&Phases::probe), col(&Phases::stop),
           col(&Phases::apply), col(&Phases::dhcp), col(&Phases::total));
  }
  auto take_down = [&] { run(rig.cmd("down " + rig.id), 120); };
  pid_t pid = pid_in_laptop(rig, "locd");
  if (pid > 0) kill(pid, SIGTERM);
  locd.Finish(10000, take_down);
  run(rig.exec("timeout -k 2 15 dhcpcd -x eth0"), 30);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // ------------------------------------------------------------- dhcpcd
  Traces dh;
  dh.Start(rig.exec("dhcpcd -4 -B eth0"));
  std::vector<double> plain;
  if (dh.Wait("leased", 0, 20000) < 0) {
    fprintf(stderr, "bench_switch: dhcpcd got no lease\n");
  } else {
    printf("\nplain dhcpcd watching the carrier, plug -> lease (%d runs), ms\n", runs);
    for (int i = 0; i < runs; ++i) {
      int to = 1 - at;
      size_t mark = dh.size();
      rig.unplug();
      dh.Wait("carrier lost", mark, 10000);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      mark = dh.size();
      rig.plug(nets[to]);
      double t0 = bench::now_real_ms();
      double end = dh.Wait(std::string("leased ") + prefix[to], mark, 30000);
      if (end < 0) {
        fprintf(stderr, "bench_switch: dhcpcd got no lease in %s\n", nets[to]);
        break;
      }
      at = to;
      plain.push_back(end - t0);
      printf("%-7s %8.0f\n", nets[to], end - t0);
    }
    if (!plain.empty()) printf("%-7s %8.0f\n", "median", median(plain));
  }
  // The -4 instance has its own control socket.
  run(rig.exec("timeout -k 2 15 dhcpcd -4 -x eth0"), 30);
  pid = pid_in_laptop(rig, "dhcpcd");
  if (pid > 0 && !dh.Finished()) kill(pid, SIGTERM);
  dh.Finish(10000, take_down);

  if (!all.empty() && !plain.empty()) {
    std::vector<double> totals;
    for (const auto &p : all)
      totals.push_back(p.total);
    printf("\nlocd / dhcpcd (medians, same run): %.2f (target <= 2.0)\n",
           median(totals) / median(plain));
  }
  printf("load average (1, 5 min) at the end: %s; 2 cores\n", load_line().c_str());
  run(rig.cmd("down " + rig.id), 120);
  return 0;
}
