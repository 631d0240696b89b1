// Operational checks of locd in the rig: restart, a kill in the middle of
// an apply, a full disk while saving.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/rig.h"

namespace {

const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";
const std::string kLmctl = std::string(LM_BINARY_DIR) + "/tools/lmctl";

class Operations : public lmrig::RigTest {
 protected:
  lmrig::Process locd;
  std::string flag() { return rig.Path("/opt/orvex/lm/cfg/lminited"); }
  bool StartDaemon() {
    unlink(flag().c_str());
    locd = rig.Start(kLocd);
    return lmrig::WaitUntil([&] { return access(flag().c_str(), F_OK) == 0; }, 20000);
  }
  void TearDown() override {
    if (locd.running()) rig.Stop(locd);
    lmrig::RigTest::TearDown();
  }
  lmrig::Result Ctl(const std::string &args, int timeout_s = 60) {
    return rig.Run(kLmctl + " " + args, timeout_s);
  }
  void SaveProfile(const std::string &name, const std::string &opts = "") {
    std::string f = rig.dir() + "/" + name + ".rec";
    ASSERT_TRUE(Ctl("make " + name + " " + opts + " > " + f).ok());
    ASSERT_TRUE(Ctl("save " + f).ok());
  }
  std::string Setting() { return lmrig::ReadFile(rig.Path("/opt/orvex/lm/cfg/setting.conf")); }
};

TEST_F(Operations, RestartReappliesTheCurrentProfileAndServesAgain) {
  rig.Run("echo rf=0 > $LUMETRA_ROOT/opt/orvex/lm/cfg/setting.conf");
  ASSERT_TRUE(StartDaemon());
  SaveProfile("office");
  ASSERT_TRUE(Ctl("apply office").ok()) << rig.Logs();
  EXPECT_NE(Setting().find("curProfile=office\n"), std::string::npos) << Setting();
  size_t offers = 0;
  for (size_t p = 0; (p = rig.DnsmasqLog("office").find("DHCPACK", p)) != std::string::npos; ++p)
    ++offers;

  rig.Stop(locd); // the daemon has no signal handlers: it just ends
  unlink(flag().c_str());
  auto t0 = std::chrono::steady_clock::now();
  locd = rig.Start(kLocd);
  // Clients are served again within seconds, while the re-apply still runs
  // (the start-up flag file is written only after it). The bound is loose:
  // the point is "not after the whole apply and DHCP", not a measurement.
  ASSERT_TRUE(lmrig::WaitUntil([&] { return Ctl("list").ok(); }, 30000, 200));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  // ... and the profile comes back: a new lease and status connected.
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return Ctl("--json status").out.find("\"status\":2") != std::string::npos; }, 40000,
      500))
      << Ctl("status").out << rig.Logs();
  size_t after = 0;
  for (size_t p = 0; (p = rig.DnsmasqLog("office").find("DHCPACK", p)) != std::string::npos; ++p)
    ++after;
  EXPECT_GT(after, offers) << "the re-apply asked for a lease again";
  EXPECT_NE(Setting().find("curProfile=office\n"), std::string::npos);
}

TEST_F(Operations, KillDuringAnApplyLeavesWholeFiles) {
  ASSERT_TRUE(StartDaemon());
  SaveProfile("office");
  SaveProfile("home", "--link auto --ssid home-net");
  rig.Run(kLmctl + " apply office >/dev/null 2>&1 &");
  usleep(1500 * 1000); // in the middle of the apply (it sleeps, runs tools, waits for DHCP)
  rig.Stop(locd, 2000, 9);
  for (const char *name : {"office.loc", "home.loc"}) {
    struct stat st;
    ASSERT_EQ(stat(rig.Path(std::string("/opt/orvex/lm/location/") + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8376) << name;
  }
  struct stat st;
  ASSERT_EQ(stat(rig.Path("/opt/orvex/lm/cfg/switch.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 25796);
  std::string s = Setting();
  EXPECT_TRUE(s.empty() || s.back() == '\n') << s;
  // A restarted daemon finds both profiles.
  ASSERT_TRUE(StartDaemon());
  lmrig::Result r = Ctl("list");
  EXPECT_NE(r.out.find("office"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("home"), std::string::npos) << r.out;
}

TEST_F(Operations, FullDiskWhileSavingAnswersFailedAndKeepsTheOldFile) {
  ASSERT_TRUE(StartDaemon());
  SaveProfile("office", "--dns 10.231.1.1");
  std::string before = lmrig::ReadFile(rig.Path("/opt/orvex/lm/location/office.loc"));
  ASSERT_EQ(before.size(), 8376u);
  // Put the location folder on a tiny file system that holds the one
  // profile and nothing more.
  std::string loc = "$LUMETRA_ROOT/opt/orvex/lm/location";
  ASSERT_TRUE(rig.Run("cp -a " + loc + "/office.loc /tmp/office.keep && mount -t tmpfs -o size=12k,mode=0700 "
                      "lmfull " + loc + " && cp -a /tmp/office.keep " + loc + "/office.loc && "
                      "dd if=/dev/zero of=" + loc + "/filler bs=1k count=64 2>/dev/null; true")
                  .ok());
  std::string f = rig.dir() + "/office2.rec";
  ASSERT_TRUE(Ctl("make office --dns 10.231.1.2 > " + f).ok());
  lmrig::Result r = Ctl("save " + f);
  EXPECT_EQ(r.code(), 1) << r.out;
  EXPECT_NE(r.out.find("locd could not store office"), std::string::npos) << r.out;
  std::string now = lmrig::ReadFile(rig.Path("/opt/orvex/lm/location/office.loc"));
  EXPECT_EQ(now, before) << "the old file is kept";
  r = Ctl("show office");
  EXPECT_NE(r.out.find("10.231.1.1"), std::string::npos) << "and the daemon keeps the old record";
  EXPECT_NE(rig.ErrorLog().find("can not write file"), std::string::npos) << rig.ErrorLog();
  rig.Run("umount " + loc);
}

} // namespace
