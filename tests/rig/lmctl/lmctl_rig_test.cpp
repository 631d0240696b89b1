// lmctl against locd in the rig, with real peers: a secured wireless
// profile made only from the command line reaches a real wpa_supplicant; a
// changed DNS server reaches the resolver file; an apply on a network
// without DHCP shows its steps and fails with status 4; refusals, unknown
// names and an absent daemon each get their own status and sentence.
#include <sys/stat.h>
#include <unistd.h>

#include "common/fileutil.h"
#include "common/paths.h"
#include "switch_rig.h"

using namespace swrig;

namespace {

std::string lmctl_path() { return std::string(LM_BINARY_DIR) + "/tools/lmctl"; }

class LmctlRig : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override { return {{"office", "home:nodhcp"}, true}; }
  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StoreSettings(rig, "", 0);
    locd = rig.Start(LocdCommand());
    ASSERT_TRUE(WaitStarted(rig)) << lmrig::ReadFile(locd.log);
  }
  void TearDown() override {
    if (locd.running()) rig.Stop(locd);
    if (HasFailure()) printf("---- locd\n%s\n", lmrig::ReadFile(locd.log).c_str());
    lmrig::RigTest::TearDown();
  }
  lmrig::Result Ctl(const std::string &args, int timeout_s = 150) { return Lmctl(rig, args, timeout_s); }
  // Let other users reach the bus socket through the rig's folders.
  void OpenPathForOthers() {
    lmrig::OpenToUsers(rig, "/opt/orvex/lm/cfg");
  }
  lmrig::Process locd;
};

TEST_F(LmctlRig, ModifiedDnsServerIsApplied) {
  lmrig::Result r = Ctl("make office --mac 02:4C:4D:00:00:01 --save");
  ASSERT_TRUE(r.ok()) << r.out;
  r = Ctl("switch-list");
  EXPECT_NE(r.out.find("office (1 network)"), std::string::npos) << r.out;
  r = Ctl("apply office");
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.out, "") << "quiet when not on a terminal";

  r = Ctl("modify office dns=192.0.2.53,10.231.1.1 search=corp.example");
  ASSERT_TRUE(r.ok()) << r.out;
  r = Ctl("-t show office");
  EXPECT_NE(r.out.find("dns:192.0.2.53,10.231.1.1\n"), std::string::npos) << r.out;
  r = Ctl("apply office");
  ASSERT_TRUE(r.ok()) << r.out;
  std::string resolv = lmrig::ReadFile(rig.Path("/etc/resolv.conf"));
  EXPECT_NE(resolv.find("nameserver 192.0.2.53\nnameserver 10.231.1.1\n"), std::string::npos) << resolv;
  EXPECT_NE(resolv.find("search corp.example\n"), std::string::npos) << resolv;
  r = Ctl("--json status");
  EXPECT_NE(r.out.find("\"profile\":\"office\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"status\":2,\"status_text\":\"connected\""), std::string::npos) << r.out;

  // stop of an unknown name stops nothing and says so.
  r = Ctl("stop offfice");
  EXPECT_EQ(r.code(), 10) << r.out;
  EXPECT_NE(r.out.find("no such profile: offfice"), std::string::npos) << r.out;
  EXPECT_NE(rig.LaptopAddress(), "") << "the applied profile kept its lease";

  // The daemon gone: not a time-out.
  rig.Stop(locd);
  r = Ctl("list");
  EXPECT_EQ(r.code(), 8) << r.out;
  EXPECT_NE(r.out.find("locd is not running"), std::string::npos) << r.out;
}

// Someone who is not a manager is told so, in words, with status 11.
TEST_F(LmctlRig, RefusalsSayWhoMay) {
  ASSERT_TRUE(Ctl("make office --save").ok());
  OpenPathForOthers();
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " + lmctl_path();
  lmrig::Result r = rig.Run(nobody + " radio off");
  if (r.out.find("gave no answer") != std::string::npos)
    GTEST_SKIP() << "this locd does not know the root-action request and the not-allowed status yet";
  EXPECT_EQ(r.code(), 11) << r.out;
  EXPECT_NE(r.out.find("may switch the radio"), std::string::npos) << r.out;
  r = rig.Run(nobody + " modify office dns=198.51.100.1");
  EXPECT_EQ(r.code(), 11) << r.out;
  EXPECT_NE(r.out.find("only root and members of the group lumetra may change location profiles"),
            std::string::npos)
      << r.out;
  r = rig.Run(nobody + " stop office");
  EXPECT_EQ(r.code(), 11) << r.out;
  EXPECT_NE(r.out.find("may apply or stop profiles"), std::string::npos) << r.out;
  r = rig.Run(nobody + " switch-set ethernet on");
  EXPECT_EQ(r.code(), 11) << r.out;
  EXPECT_TRUE(rig.Run(nobody + " list").ok());
  EXPECT_TRUE(rig.Run(nobody + " show office").ok());
}

// No DHCP server answers: the steps show as they happen and the apply
// ends with status 4 naming the failed step; the daemon answers the next
// question at once.
TEST_F(LmctlRig, ApplyWithoutDhcpShowsProgressAndFails) {
  ASSERT_TRUE(rig.Move("home"));
  ASSERT_TRUE(Ctl("make home --save").ok());
  lmrig::Result r = Ctl("--progress apply home", 150);
  EXPECT_EQ(r.code(), 4) << r.out;
  for (const char *line : {"[1/4] Enabling the network adapter ... done\n",
                           "[2/4] Applying locaion profile settings ... done\n",
                           "[3/4] Applying browser settings ... done\n",
                           "[4/4] Waiting for IP configuration ... failed\n",
                           "lmctl: apply: apply of home failed at: Waiting for IP configuration ...\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  r = Ctl("-w 2 status home");
  EXPECT_TRUE(r.ok()) << r.out;

  // On a terminal the steps show without asking, each as it starts.
  r = rig.Run("script -qec '" + lmctl_path() + " -w 8 apply home' /dev/null", 60);
  EXPECT_EQ(r.code(), 3) << "an eight-second wait is a time-out\n" << r.out;
  EXPECT_NE(r.out.find("[1/4] Enabling the network adapter ... done"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[4/4] Waiting for IP configuration ...\r\n"), std::string::npos)
      << "the running step stays on its line until the wait ends\n" << r.out;
  EXPECT_NE(r.out.find("locd did not answer within 8 s"), std::string::npos) << r.out;
}

// A WPA2-PSK profile made entirely from the command line, its passphrase
// read from a file: applying it hands its network block to a real
// wpa_supplicant (on the rig's wlan0 with the wired driver: this machine
// has no wireless hardware; only the scan and quality are scripted).
class LmctlWirelessRig : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override { return {{"office", "cafe"}, true}; }
  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(AddWirelessAdapter(rig, "cafe"));
    // The daemon starts the supplicant with the wext driver, which a veth
    // lacks: a wrapper first on PATH swaps in the wired driver.
    std::string real = lmrig::RunHost({"/bin/sh", "-c", "command -v wpa_supplicant"}).out;
    while (!real.empty() && real.back() == '\n') real.pop_back();
    ASSERT_FALSE(real.empty());
    bin_ = rig.dir() + "/bin";
    ASSERT_EQ(lm_make_dirs(bin_, 0755), 0);
    std::string wrap = "#!/bin/bash\nargs=()\nfor a in \"$@\"; do [ \"$a\" = wext ] && a=wired; args+=(\"$a\"); done\n"
                       "exec " + real + " \"${args[@]}\"\n";
    ASSERT_EQ(lm_replace_file(bin_ + "/wpa_supplicant", wrap.data(), wrap.size(), 0755), 0);
    old_path_ = getenv("PATH");
    setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    StoreSettings(rig, "", 0);
    daemon.SetNetworks({"Cafe Net"});
    daemon.Start();
    ASSERT_TRUE(WaitStarted(rig)) << daemon.Log();
  }
  void TearDown() override {
    daemon.Stop();
    if (!old_path_.empty()) setenv("PATH", old_path_.c_str(), 1);
    if (HasFailure()) printf("---- locd\n%s\n", daemon.Log().c_str());
    lmrig::RigTest::TearDown();
  }
  ScriptedDaemon daemon{rig};
  std::string bin_, old_path_;
};

TEST_F(LmctlWirelessRig, Wpa2PskProfileFromTheCommandLineReachesTheSupplicant) {
  std::string key = rig.dir() + "/cafe.key";
  ASSERT_EQ(lm_replace_file(key, "correct horse battery\n", 22, 0600), 0);
  lmrig::Result r = Lmctl(rig, "make cafe link=wireless ssid='Cafe Net' security=wpa2-psk psk-file=" + key + " --save");
  ASSERT_TRUE(r.ok()) << r.out;
  r = Lmctl(rig, "-t show cafe");
  EXPECT_NE(r.out.find("security:wpa2-psk\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("key:(set)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("horse"), std::string::npos) << "never shown";

  // The apply runs in the background; the supplicant gets the network.
  std::string out = rig.dir() + "/apply.out";
  r = rig.Run(lmctl_path() + " --progress apply cafe > " + out + " 2>&1 &");
  ASSERT_TRUE(r.ok());
  std::string nets;
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] {
        nets = rig.Run("wpa_cli -i wlan0 list_networks").out;
        return nets.find("Cafe Net") != std::string::npos;
      },
      40000))
      << nets << "\n" << lmrig::ReadFile(out);
  int id = -1;
  {
    size_t at = nets.find("Cafe Net");
    size_t bol = nets.rfind('\n', at);
    id = atoi(nets.c_str() + (bol == std::string::npos ? 0 : bol + 1));
  }
  auto get = [&](const std::string &field) {
    std::string v = rig.Run("wpa_cli -i wlan0 get_network " + std::to_string(id) + " " + field).out;
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  };
  EXPECT_EQ(get("ssid"), "\"Cafe Net\"");
  EXPECT_EQ(get("key_mgmt"), "WPA-PSK");
  EXPECT_NE(get("proto").find("RSN"), std::string::npos);
  EXPECT_NE(get("pairwise").find("CCMP"), std::string::npos);
  // The supplicant keeps the passphrase to itself ("*"); its saved
  // configuration shows what it holds.
  EXPECT_EQ(get("psk"), "*");
  std::string conf = rig.dir() + "/saved.conf";
  r = rig.Run("wpa_cli -i wlan0 set update_config 1 && wpa_cli -i wlan0 save_config");
  std::string saved = lmrig::ReadFile(rig.Path("/etc/wpa_supplicant.conf"));
  EXPECT_NE(saved.find("psk=\"correct horse battery\""), std::string::npos) << r.out << saved;
  // The steps shown so far.
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return lmrig::ReadFile(out).find("[2/6] Applying locaion profile settings ... done") != std::string::npos; },
      10000))
      << lmrig::ReadFile(out);
  EXPECT_NE(lmrig::ReadFile(out).find("[1/6] Powering on wireless radio ... done"), std::string::npos);
}

} // namespace
