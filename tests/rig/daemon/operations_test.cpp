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

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size())
    ++n;
  return n;
}

// Reads never wait. With the link up and the lease lost (client killed,
// address gone) a status is "not connected" at once: the daemon does not
// wait for an address, so it logs no "can not get the right ip". During an
// apply that waits for DHCP, reads are answered while the apply's own
// request is still open.
TEST_F(Operations, ReadsAreAnsweredWithoutAnAddressAndDuringAnApply) {
  rig.Run("echo rf=0 > $LUMETRA_ROOT/opt/orvex/lm/cfg/setting.conf");
  unlink(flag().c_str());
  locd = rig.Start(kLocd + " -d");
  ASSERT_TRUE(lmrig::WaitUntil([&] { return access(flag().c_str(), F_OK) == 0; }, 20000));
  SaveProfile("office");
  ASSERT_TRUE(Ctl("apply office").ok()) << rig.Logs();
  ASSERT_NE(Ctl("--json status").out.find("\"status\":2"), std::string::npos);

  ASSERT_TRUE(rig.Run("dhcpcd -x eth0 >/dev/null 2>&1; ip -4 addr flush dev eth0").ok());
  ASSERT_EQ(rig.LaptopAddress(), "");
  const size_t waits = count_of(rig.ErrorLog(), "can not get the right ip");
  lmrig::Result st = Ctl("--json status");
  EXPECT_NE(st.out.find("\"status\":1"), std::string::npos) << st.out;
  EXPECT_TRUE(Ctl("list").ok());
  EXPECT_EQ(count_of(rig.ErrorLog(), "can not get the right ip"), waits)
      << "a read waited for an address:\n"
      << rig.ErrorLog();

  // The office network's DHCP server is gone: the apply waits in dhcpcd.
  ASSERT_TRUE(rig.DhcpStop("office"));
  const size_t traced = lmrig::ReadFile(locd.log).size();
  lmrig::Process apply = rig.Start(kLmctl + " apply office");
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] {
        return lmrig::ReadFile(locd.log).find("get ip times: 0", traced) != std::string::npos;
      },
      20000))
      << "the apply did not reach its DHCP step";
  for (const char *read : {"list", "status", "status office", "show office", "switch-list"}) {
    lmrig::Result r = Ctl(read);
    EXPECT_TRUE(r.ok()) << read << ": " << r.out;
    EXPECT_FALSE(rig.Exited(apply)) << read << " was answered after the apply";
  }
  rig.Stop(apply);
}

} // namespace
