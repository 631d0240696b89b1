// Automatic switching of the real locd on real cable changes: a cable
// moved between two networks whose DHCP servers profiles know, and a
// daemon started with the radio off whose switching stays suspended.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "switch_rig.h"

using namespace swrig;

namespace {

class EthernetSwitchRig : public lmrig::RigTest {
protected:
  void TearDown() override {
    listener.Stop();
    if (daemon.running()) rig.Stop(daemon);
    if (HasFailure()) {
      printf("---- locd\n%s\n", lmrig::ReadFile(daemon.log).c_str());
      printf("---- setting.conf\n%s\n", Setting(rig).c_str());
    }
    lmrig::RigTest::TearDown();
  }

  // office and home, each known to its profile by its DHCP server; the
  // Ethernet switch list on with both included.
  void Household() {
    Store(rig, Profile("office", LINK_ETHERNET, "", {MacText(rig.net("office").mac)}));
    Store(rig, Profile("home", LINK_ETHERNET, "", {MacText(rig.net("home").mac)}));
    auto cfg = std::make_unique<SwitchConfig>();
    memset(cfg.get(), 0, sizeof *cfg);
    cfg->eth.Enabled = 1;
    for (const char *n : {"office", "home"}) {
      EthernetSwitchEntry &e = cfg->eth.entries[cfg->eth.Count++];
      lm_set_text(e.ProfileName, n);
      e.MacCount = 1;
      e.Included = 1;
    }
    StoreSwitch(rig, *cfg);
  }

  std::string Log() { return lmrig::ReadFile(daemon.log); }
  bool LogHas(const std::string &what, size_t times = 1) {
    return Occurrences(Log(), what) >= times;
  }
  bool Current(const std::string &name) {
    return Setting(rig).find("curProfile=" + name + "\n") != std::string::npos;
  }

  // Host pid of locd: the child of the rig's nsenter.
  pid_t LocdPid() {
    std::string kids = lmrig::ReadFile("/proc/" + std::to_string(daemon.pid) + "/task/" +
                                       std::to_string(daemon.pid) + "/children");
    return static_cast<pid_t>(atoi(kids.c_str()));
  }
  // utime + stime of a process, in clock ticks.
  long CpuTicks(pid_t pid) {
    std::string stat = lmrig::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t p = stat.rfind(')');
    if (p == std::string::npos) return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int field = 3; in >> f; ++field) {
      if (field == 14) utime = atol(f.c_str());
      if (field == 15) {
        stime = atol(f.c_str());
        break;
      }
    }
    return utime + stime;
  }

  lmrig::Process daemon;
  Listener listener{rig};
};

// Profiles named in 257 messages of lm's port from index `from` on.
std::vector<std::string> applied(const std::vector<Msg> &msgs, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < msgs.size(); ++i)
    if (msgs[i].port == 1 && msgs[i].code() == MSG_APPLY_PROGRESS &&
        (out.empty() || out.back() != msgs[i].profile()))
      out.push_back(msgs[i].profile());
  return out;
}

} // namespace

TEST_F(EthernetSwitchRig, CableMovedBetweenNetworksAppliesEachNetworksProfile) {
  Household();
  StoreSettings(rig, "office", 0);
  ASSERT_TRUE(listener.Start());
  daemon = rig.Start(LocdCommand());
  ASSERT_TRUE(WaitStarted(rig));
  ASSERT_TRUE(Current("office")) << "start-up re-applies the current profile";
  ASSERT_TRUE(AddressIn(rig, "eth0", "office"));

  // An apply by command is no link event: no switching run follows it.
  lmrig::Result r = Lmctl(rig, "apply office");
  ASSERT_TRUE(r.ok()) << r.out;
  sleep(3);
  EXPECT_FALSE(LogHas("lm switch logic"));
  EXPECT_EQ(listener.Count(MSG_LOCK_SCREEN), 0u);

  size_t runs = 0;
  for (const std::string to : {"home", "office"}) {
    SCOPED_TRACE("cable to " + to);
    size_t mark = listener.Heard().size();
    ASSERT_TRUE(rig.Unplug());
    ++runs;
    ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth link down\n", runs); }, 10000))
        << "the pulled cable is a switching run";
    ASSERT_TRUE(rig.Plug(to));
    ASSERT_TRUE(lmrig::WaitUntil([&] { return Current(to); }, 40000));
    ASSERT_TRUE(
        lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 2 * runs; }, 10000));
    EXPECT_TRUE(AddressIn(rig, "eth0", to)) << AddressOf(rig, "eth0");
    EXPECT_NE(rig.Leases(to).find(lmrig::Rig::kLaptopMac), std::string::npos);

    auto msgs = listener.Heard();
    // The run for the pulled cable, then the run for the plugged one,
    // which applies the network's profile between 512 and 513.
    EXPECT_TRUE(
        InOrder(LmCodes(msgs, mark), {MSG_LOCK_SCREEN, MSG_UNLOCK_SCREEN, MSG_LOCK_SCREEN,
                                      MSG_APPLY_PROGRESS, MSG_FULL_STATUS, MSG_UNLOCK_SCREEN}));
    EXPECT_EQ(applied(msgs, mark), std::vector<std::string>{to});
    for (size_t i = mark; i < msgs.size(); ++i)
      EXPECT_NE(msgs[i].code(), MSG_NEW_NETWORK) << "both networks are known";
  }
}

TEST_F(EthernetSwitchRig, RadioOffWithWirelessProfileStartsSuspendedAndIdle) {
  Household();
  Store(rig, Profile("cafe", LINK_WIRELESS, "CafeNet"));
  StoreSettings(rig, "cafe", 1);
  ASSERT_TRUE(listener.Start());
  daemon = rig.Start(LocdCommand());
  ASSERT_TRUE(WaitStarted(rig));

  EXPECT_TRUE(LogHas("no autorun profile \n"));
  EXPECT_TRUE(Current("cafe")) << "nothing applied, nothing stopped";
  EXPECT_EQ(AddressOf(rig, "eth0"), "");
  EXPECT_EQ(listener.Count(MSG_APPLY_PROGRESS), 0u);

  // Idle while suspended: the main loop does not spin.
  pid_t pid = LocdPid();
  ASSERT_GT(pid, 0);
  long before = CpuTicks(pid);
  sleep(3);
  long used = CpuTicks(pid) - before;
  RecordProperty("idle_cpu_ticks_3s", std::to_string(used));
  EXPECT_LE(used, 2) << "clock ticks used in 3 s by a suspended, idle daemon";

  // A cable moved to a known network: the monitor sees it, nothing runs.
  ASSERT_TRUE(rig.Unplug());
  ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth_event:1\n"); }, 10000));
  ASSERT_TRUE(rig.Plug("home"));
  ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth_event:0\n"); }, 10000));
  sleep(2);
  EXPECT_FALSE(LogHas("lm switch logic")) << "no run while suspended";
  EXPECT_EQ(listener.Count(MSG_LOCK_SCREEN), 0u);
  EXPECT_EQ(rig.Leases("home").find(lmrig::Rig::kLaptopMac), std::string::npos);

  // Applying a profile resumes switching: the next pulled cable is a run.
  lmrig::Result r = Lmctl(rig, "apply home");
  ASSERT_TRUE(r.ok()) << r.out;
  ASSERT_TRUE(Current("home"));
  ASSERT_TRUE(rig.Unplug());
  EXPECT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth link down\n"); }, 10000));
  EXPECT_TRUE(lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 1; }, 5000));
}

// A quick replug: the cable moved to the other network in well under the
// monitor's 3-second pass (dhcpcd -K notices nothing). The kernel's link
// announcement must be enough for the daemon to leave the old network's
// address and apply the new network's profile.
TEST_F(EthernetSwitchRig, QuickReplugIsNoticed) {
  Household();
  StoreSettings(rig, "office", 0);
  ASSERT_TRUE(listener.Start());
  daemon = rig.Start(LocdCommand());
  ASSERT_TRUE(WaitStarted(rig));
  ASSERT_TRUE(Current("office"));
  ASSERT_TRUE(AddressIn(rig, "eth0", "office"));
  sleep(1);

  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Move("home"));
  auto took = std::chrono::steady_clock::now() - t0;
  // How long the cable was out depends on the machine's load; the outcome
  // must not.
  RecordProperty("move_ms", std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_TRUE(lmrig::WaitUntil([&] { return Current("home"); }, 40000))
      << "the replug went unnoticed";
  EXPECT_TRUE(lmrig::WaitUntil([&] { return AddressIn(rig, "eth0", "home"); }, 20000))
      << AddressOf(rig, "eth0");
  EXPECT_FALSE(AddressIn(rig, "eth0", "office")) << "the old network's address is gone";
}

// A dock: the laptop's wired adapter appears only after locd is up, goes
// away (the dock unplugged, the cable with it) and comes again at another
// network, and the cable moves while it is there. Each time the daemon
// takes the adapter up, switches to the network's profile, and on removal
// reports no link without spinning.
TEST_F(EthernetSwitchRig, DockThatComesAndGoes) {
  Household();
  // Last used at the office through the dock; started without it.
  StoreSettings(rig, "office", 0);
  ASSERT_TRUE(rig.RemoveAdapter());
  ASSERT_TRUE(listener.Start());
  daemon = rig.Start(LocdCommand());
  ASSERT_TRUE(WaitStarted(rig));
  EXPECT_TRUE(LogHas("eth_id: \n")) << "no wired adapter at start-up";
  EXPECT_TRUE(LogHas("eth status no active")) << "the start-up apply finds no link";

  pid_t pid = LocdPid();
  ASSERT_GT(pid, 0);
  size_t runs = 0;
  for (const std::string at : {"home", "office"}) {
    SCOPED_TRACE("dock plugged in at " + at);
    ASSERT_TRUE(rig.AddAdapter(at));
    ASSERT_TRUE(lmrig::WaitUntil([&] { return Current(at); }, 40000))
        << "the new adapter's network gets its profile";
    EXPECT_TRUE(lmrig::WaitUntil([&] { return AddressIn(rig, "eth0", at); }, 20000))
        << AddressOf(rig, "eth0");

    // The cable moves while the dock is there.
    const std::string other = at == "office" ? "home" : "office";
    ASSERT_TRUE(rig.Move(other));
    ASSERT_TRUE(lmrig::WaitUntil([&] { return Current(other); }, 40000));
    EXPECT_TRUE(lmrig::WaitUntil([&] { return AddressIn(rig, "eth0", other); }, 20000))
        << AddressOf(rig, "eth0");

    // The dock is unplugged.
    ++runs;
    ASSERT_TRUE(rig.RemoveAdapter());
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] { return Occurrences(rig.ErrorLog(), "wired adapter eth0 gone") >= runs; }, 10000));
    ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth link down\n", runs); }, 10000))
        << "a removed adapter is a pulled cable";
    lmrig::Result r = Lmctl(rig, "--json status " + other);
    EXPECT_NE(r.out.find("\"status\":0,"), std::string::npos) << r.out;

    // Quiet without an adapter: no busy loop in the monitor or the main loop.
    sleep(1);
    long before = CpuTicks(pid);
    sleep(3);
    long used = CpuTicks(pid) - before;
    RecordProperty("no_adapter_cpu_ticks_3s_" + at, std::to_string(used));
    EXPECT_LE(used, 30) << "clock ticks used in 3 s without a wired adapter";
    ASSERT_FALSE(rig.Exited(daemon)) << "the daemon survives the removal";
  }
  for (const char *empty : {"'' up", "'' 0.0.0.0", "-x ''", "'' txpower", "-.pid"})
    EXPECT_EQ(Occurrences(Log(), empty), 0u) << "no command line names an empty interface";
}
