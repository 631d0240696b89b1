// Cable move to a known network: from the carrier coming up on the
// laptop's eth0 to the new network's address being added to it, both as
// the kernel reports them (netlink, stamped on arrival), for
//   locd      automatic switching (the Ethernet switch list on, both
//             networks known by their DHCP server) with its own dhcpcd line;
//   plain     dhcpcd as Debian runs it: the package's default configuration
//             (ARP probe of the offered address) and its random start delay
//             (0-2 s), watching the carrier itself;
//   floor     the same dhcpcd with the options locd gives its client
//             (no random start delay), watching the carrier itself.
// The three alternate in blocks of two moves in the same run, on the same
// link and the same configuration file. For locd its phases are printed
// too (from its traces, same clock): carrier -> the monitor sees it; the
// switching run (probe of the DHCP server, stop of the old configuration,
// apply up to the DHCP client); the DHCP client until the address; and the
// address -> "apply eth ok!".
// Targets: locd / plain <= 0.6 and locd / floor <= 1.1 (medians).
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
#include "daemon/eth_apply.h"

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
        double t = bench::now_mono_ms();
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
  // The number that follows `what` in line k (0 when none).
  double Number(size_t k, const std::string &what) {
    std::lock_guard<std::mutex> g(m_);
    if (k >= lines_.size()) return 0;
    size_t p = lines_[k].second.find(what);
    return p == std::string::npos ? 0 : atof(lines_[k].second.c_str() + p + what.size());
  }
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
    double end = bench::now_mono_ms() + timeout_ms;
    for (;;) {
      double t = Find(what, from);
      if (t >= 0 || bench::now_mono_ms() > end) return t;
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
  double detect, run, dhcp, lag;
};

class Bench {
public:
  Rig rig;
  bench::LinkWatch watch;
  const char *nets[2] = {"office", "home"};
  const char *prefix[2] = {"10.231.1.", "10.231.2."};
  int at = 0; // the network the cable is in
  std::vector<double> locd, plain, floor, plain_delay;
  std::vector<Phases> phases;

  // Pull the cable; wait until the program behind `t` has seen it (its
  // line `seen`), then a moment that falls anywhere in a 3 s period.
  bool Unplug(Traces &t, const std::string &seen, int i) {
    size_t mark = t.size();
    rig.unplug();
    if (t.Wait(seen, mark, 15000) < 0) {
      fprintf(stderr, "bench_switch: the pulled cable was not seen\n");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700 + (i * 433) % 2300));
    return true;
  }

  // Plug into the other network; carrier up -> its address added.
  double Plug(int to, double *carrier = nullptr) {
    size_t mark = watch.Mark();
    rig.plug(nets[to]);
    double up = watch.WaitCarrierUp(mark, 5000);
    double addr = watch.WaitAddr(mark, prefix[to], 40000);
    if (up < 0 || addr < 0) {
      fprintf(stderr, "bench_switch: no %s on the plug into %s\n", up < 0 ? "carrier" : "address",
              nets[to]);
      return -1;
    }
    at = to;
    if (carrier) *carrier = up;
    return addr - up;
  }

  void LocdBlock(int moves, int &done) {
    Traces t;
    t.Start(rig.exec(exe_dir() + "/../daemon/locd -d"));
    // At start-up it applies the profile of the network the cable is in.
    if (t.Wait("apply eth ok!", 0, 40000) < 0)
      fprintf(stderr, "bench_switch: locd did not apply a profile at start-up\n");
    for (int i = 0; i < moves; ++i, ++done) {
      if (!Unplug(t, "eth link down", done)) break;
      size_t mark = t.size();
      double up = 0;
      double ms = Plug(1 - at, &up);
      if (ms < 0) break;
      double ok = t.Wait("apply eth ok!", mark, 30000);
      size_t k = mark;
      double detect = t.Find("in update linkstus:st=0,tp=0", mark, &k);
      double dhcp0 = t.Find("get ip times: 0", k);
      Phases p{detect - up, dhcp0 - detect, up + ms - dhcp0, ok - (up + ms)};
      locd.push_back(ms);
      phases.push_back(p);
      printf("  locd    %-7s %7.0f   detect %5.0f  run %5.0f  dhcp %5.0f  addr->ok %5.0f\n",
             nets[at], ms, p.detect, p.run, p.dhcp, p.lag);
    }
    pid_t pid = pid_in_laptop(rig, "locd");
    if (pid > 0) kill(pid, SIGTERM);
    t.Finish(10000, [&] { run(rig.cmd("down " + rig.id), 120); });
    run(rig.exec("timeout -k 2 15 dhcpcd -x eth0"), 30);
  }

  // dhcpcd in the foreground with debug output (its random delay is read
  // from it), watching the carrier.
  void DhcpcdBlock(const std::string &opts, bool is_floor, int moves, int &done) {
    Traces t;
    t.Start(rig.exec("dhcpcd -d -4 -B " + opts + " eth0"));
    if (t.Wait("leased", 0, 30000) < 0 && t.Wait("rebinding lease", 0, 1) < 0)
      fprintf(stderr, "bench_switch: dhcpcd %s got no first lease\n", opts.c_str());
    for (int i = 0; i < moves; ++i, ++done) {
      if (!Unplug(t, "carrier lost", done)) break;
      size_t mark = t.size();
      double ms = Plug(1 - at);
      if (ms < 0) break;
      double delay = 0;
      size_t k = mark;
      if (t.Find("delaying IPv4 for", mark, &k) >= 0) delay = DelayOf(t, k);
      (is_floor ? floor : plain).push_back(ms);
      if (!is_floor) plain_delay.push_back(delay);
      printf("  %-7s %-7s %7.0f   random start delay %5.0f\n", is_floor ? "floor" : "plain",
             nets[at], ms, delay);
    }
    run(rig.exec("timeout -k 2 15 dhcpcd -4 -x eth0"), 30);
    pid_t pid = pid_in_laptop(rig, "dhcpcd");
    if (pid > 0 && !t.Finished()) kill(pid, SIGTERM);
    t.Finish(10000, [&] { run(rig.cmd("down " + rig.id), 120); });
  }

  static double DelayOf(Traces &t, size_t k) { return t.Number(k, "delaying IPv4 for") * 1000; }
};

} // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int runs = argc > 1 ? atoi(argv[1]) : 10;
  if (runs < 1) runs = 1;
  if (geteuid() != 0) {
    fprintf(stderr, "bench_switch: needs root (network namespaces)\n");
    return 1;
  }
  Bench b;
  Rig &rig = b.rig;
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
  // Everyone runs with Debian's own dhcpcd configuration.
  if (!bench::set_rig_dhcpcd_conf(field(info, "DIR"), bench::debian_dhcpcd_conf()))
    fprintf(stderr, "bench_switch: could not set the rig's dhcpcd.conf\n");
  if (!b.watch.Open("/proc/" + field(info, "HOLDER") + "/ns/net", "eth0")) {
    fprintf(stderr, "bench_switch: no netlink socket in the laptop\n");
    run(rig.cmd("down " + rig.id), 120);
    return 1;
  }
  std::string mac[2];
  {
    size_t p = info.find("NET office");
    mac[0] = mac_text(field(info.substr(p), "mac"));
    p = info.find("NET home");
    mac[1] = mac_text(field(info.substr(p), "mac"));
  }
  store_profile(rig, "office", mac[0]);
  store_profile(rig, "home", mac[1]);
  auto cfg = std::make_unique<SwitchConfig>();
  memset(cfg.get(), 0, sizeof *cfg);
  cfg->eth.Enabled = 1;
  for (const char *n : b.nets) {
    EthernetSwitchEntry &e = cfg->eth.entries[cfg->eth.Count++];
    lm_set_text(e.ProfileName, n);
    e.MacCount = 1;
    e.Included = 1;
  }
  lm_replace_file(rig.root + LM_SWITCH_FILE, cfg.get(), sizeof *cfg, 0600);
  const char setting[] = "curProfile=office\nrf=0\n";
  lm_replace_file(rig.root + LM_SETTING_FILE, setting, sizeof setting - 1, 0666);

  const std::string fast = lm_dhcpcd_fast_options();
  printf("cable move, carrier up -> address added (kernel events), %d runs each\n", runs);
  printf("load average (1, 5, 15 min) at the start: %s; 2 cores\n", bench::load_text().c_str());
  printf("dhcpcd.conf: Debian's default; locd's own dhcpcd options: '%s'\n", fast.c_str());
  int dl = 0, dp = 0, df = 0;
  while (dl < runs || dp < runs || df < runs) {
    int before = dl + dp + df;
    if (dl < runs) b.LocdBlock(std::min(2, runs - dl), dl);
    if (dp < runs) b.DhcpcdBlock("", false, std::min(2, runs - dp), dp);
    if (df < runs) b.DhcpcdBlock(fast, true, std::min(2, runs - df), df);
    if (dl + dp + df == before) break;
  }
  auto col = [&](double Phases::*m) {
    std::vector<double> v;
    for (const auto &p : b.phases)
      v.push_back(p.*m);
    return median(v);
  };
  printf("\n%-44s min / median / max (n)\n", "carrier up -> address added");
  printf("%-44s %s\n", "locd (automatic switching)", bench::stats_text(b.locd).c_str());
  printf("%-44s %s\n", "plain dhcpcd, Debian default", bench::stats_text(b.plain).c_str());
  printf("%-44s %s\n", "  of it dhcpcd's random start delay", bench::stats_text(b.plain_delay).c_str());
  printf("%-44s %s\n", ("floor: dhcpcd " + fast).c_str(), bench::stats_text(b.floor).c_str());
  if (!b.phases.empty())
    printf("locd phases (medians): detect %.0f, switching run %.0f, dhcp client %.0f; "
           "address -> \"apply eth ok!\" %.0f ms\n",
           col(&Phases::detect), col(&Phases::run), col(&Phases::dhcp), col(&Phases::lag));
  bench::print_ratio("locd / plain dhcpcd (medians)", b.locd, b.plain, 0.6);
  bench::print_ratio("locd / floor (medians)", b.locd, b.floor, 1.1);
  printf("load average (1, 5, 15 min) at the end: %s; 2 cores\n", bench::load_text().c_str());
  run(rig.cmd("down " + rig.id), 120);
  return 0;
}
