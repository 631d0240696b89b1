// locd on a laptop as Debian names it: the wired card enp0s31f6 and the
// wireless card wlp2s0 (predictable interface names), found at start-up; a
// DHCP profile with the firewall on gets its lease on enp0s31f6 and real
// nftables rules in the laptop's namespace; a firewall that cannot load its
// rules fails the apply loudly.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/rig.h"

namespace {

const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";
const std::string kLmctl = std::string(LM_BINARY_DIR) + "/tools/lmctl";
const char *const kEth = "enp0s31f6";
const char *const kWl = "wlp2s0";

bool Host(std::vector<std::string> argv) { return lmrig::RunHost(argv).ok(); }

class DebianLaptop : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override { return {{"office"}, true}; }

  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string ns = rig.laptop_ns(), office = rig.net("office").ns;
    // The rig's eth0 renamed as the kernel names an onboard Intel card, and
    // a second card whose other end sits in the office network.
    ASSERT_TRUE(Host({"ip", "-n", ns, "link", "set", "eth0", "down"}));
    ASSERT_TRUE(Host({"ip", "-n", ns, "link", "set", "eth0", "name", kEth}));
    ASSERT_TRUE(Host({"ip", "-n", ns, "link", "set", kEth, "up"}));
    // The root's sysfs stand-in, which makes the veth a built-in card for
    // the daemon, follows the rename as the kernel's sysfs does.
    ASSERT_EQ(rename(rig.Path("/sys/class/net/eth0").c_str(),
                     rig.Path(std::string("/sys/class/net/") + kEth).c_str()),
              0);
    ASSERT_TRUE(Host({"ip", "-n", ns, "link", "add", kWl, "address", "02:4c:4d:ee:00:02", "type",
                      "veth", "peer", "name", "wjack", "netns", office}));
    ASSERT_TRUE(Host({"ip", "-n", office, "link", "set", "wjack", "master", "br0", "up"}));
    ASSERT_TRUE(Host({"ip", "-n", ns, "link", "set", kWl, "up"}));
    // This machine has no kernel wireless support: the root's /proc gets
    // the laptop's own tables and a wireless table that names wlp2s0.
    const std::string proc = rig.Path("/proc");
    ASSERT_EQ(unlink(proc.c_str()), 0);
    ASSERT_EQ(mkdir(proc.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((proc + "/net").c_str(), 0755), 0);
    for (const char *t : {"dev", "route"})
      ASSERT_EQ(symlink((std::string("/proc/net/") + t).c_str(), (proc + "/net/" + t).c_str()), 0);
    ASSERT_TRUE(rig.Run(std::string("printf '%s\\n' 'Inter-| sta-|   Quality        |   Discarded "
                                    "packets               | Missed | WE' ' face | tus | link level "
                                    "noise |  nwid  crypt   frag  retry   misc | beacon | 22' ' ") +
                        kWl + ": 0000   54.  -56.  -256  0 0 0 0 0 0' > $LUMETRA_ROOT/proc/net/wireless")
                    .ok());
  }
  void TearDown() override {
    if (locd.running()) rig.Stop(locd);
    lmrig::RigTest::TearDown();
  }
  void StartDaemon() {
    locd = rig.Start(kLocd + " -d");
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] { return access(rig.Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; }, 20000))
        << "locd did not finish starting";
  }
  lmrig::Result Ctl(const std::string &args, int timeout_s = 90) {
    return rig.Run(kLmctl + " " + args, timeout_s);
  }
  void SaveProfile(const std::string &name, const std::string &options) {
    const std::string file = rig.dir() + "/" + name + ".loc";
    ASSERT_TRUE(Ctl("make " + name + " " + options + " > " + file).ok());
    lmrig::Result r = Ctl("save " + file);
    ASSERT_TRUE(r.ok()) << r.out;
  }
  lmrig::Process locd;
};

TEST_F(DebianLaptop, FindsBothAdaptersAndLeasesOnTheWiredOne) {
  StartDaemon();
  std::string log = lmrig::ReadFile(locd.log);
  EXPECT_NE(log.find(std::string("wl_id: ") + kWl + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("eth_id: ") + kEth + "\n"), std::string::npos) << log;

  SaveProfile("office", "--firewall");
  lmrig::Result r = Ctl("apply office");
  ASSERT_TRUE(r.ok()) << r.out << rig.Logs();
  EXPECT_NE(rig.Leases("office").find(lmrig::Rig::kLaptopMac), std::string::npos)
      << rig.Leases("office");
  lmrig::Result a = rig.Run(std::string("ip -4 -o addr show dev ") + kEth);
  EXPECT_NE(a.out.find("10.231.1."), std::string::npos) << a.out;
  r = Ctl("status");
  // The status record's interface field holds seven characters.
  EXPECT_NE(r.out.find("enp0s31 (ethernet)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("connected\n"), std::string::npos) << r.out;

  // The firewall stand-in loaded real rules, in the laptop only.
  lmrig::Result fw = rig.Run("nft list table inet lumetra_fw");
  ASSERT_TRUE(fw.ok()) << fw.out;
  EXPECT_NE(fw.out.find("policy drop"), std::string::npos) << fw.out;
  EXPECT_NE(fw.out.find("udp sport 67 udp dport 68 accept"), std::string::npos) << fw.out;
  EXPECT_FALSE(lmrig::RunHost({"nft", "list", "table", "inet", "lumetra_fw"}).ok())
      << "rules reached the host";
  // Replies come in through the rules (the server refuses a connection to
  // a closed port: its answer arrives); a connection from the office
  // network to the laptop gets no answer at all.
  lmrig::Result out = rig.Run("timeout 3 bash -c '</dev/tcp/10.231.1.1/9' 2>&1");
  EXPECT_NE(out.out.find("Connection refused"), std::string::npos) << out.out;
  std::string laptop = a.out.substr(a.out.find("10.231.1."));
  laptop = laptop.substr(0, laptop.find('/'));
  lmrig::Result in = lmrig::RunHost({"ip", "netns", "exec", rig.net("office").ns, "timeout", "3",
                                     "bash", "-c", "</dev/tcp/" + laptop + "/9"});
  EXPECT_EQ(in.out.find("Connection refused"), std::string::npos) << in.out;
  EXPECT_FALSE(in.ok());
}

TEST_F(DebianLaptop, FirewallThatCannotLoadItsRulesFailsTheApply) {
  // An nft that refuses every ruleset, found first on the laptop's PATH.
  ASSERT_TRUE(rig.Run("printf '#!/bin/sh\\necho \"Error: Could not process rule: Operation not "
                      "supported\" >&2\\nexit 1\\n' > $LUMETRA_ROOT/sbin/nft && chmod 755 "
                      "$LUMETRA_ROOT/sbin/nft")
                  .ok());
  StartDaemon();
  SaveProfile("office", "--firewall");
  lmrig::Result r = Ctl("apply office");
  EXPECT_NE(r.code(), 0) << r.out;
  std::string err = rig.ErrorLog();
  EXPECT_NE(err.find("the profile's firewall did not start: /sbin/SuSEfirewall2 start ended with 4 "
                     "(the rules were refused)"),
            std::string::npos)
      << err;
  EXPECT_NE(rig.StandinLog().find("SuSEfirewall2: nft refused the rules: Error: Could not process "
                                  "rule: Operation not supported\n"),
            std::string::npos)
      << rig.StandinLog();
  EXPECT_EQ(rig.Leases("office").find(lmrig::Rig::kLaptopMac), std::string::npos)
      << "no address without the firewall the profile asks for";
}

// Questions about the program touch nothing: the DHCP client and the
// start-up flag stay, no lock or bus socket appears.
TEST_F(DebianLaptop, HelpAndVersionTouchNothing) {
  rig.Run("echo 1 > $LUMETRA_ROOT/opt/orvex/lm/cfg/lminited");
  ASSERT_TRUE(rig.Run(std::string("dhcpcd -4 -t 10 -w ") + kEth + " >/dev/null 2>&1").ok());
  struct Case {
    const char *args, *starts;
  } cases[] = {{"--version", "Lumetra version 1.41\n"},
               {"--help", "usage: locd [-d]\n"},
               {"-h", "usage: locd [-d]\n"},
               {"-d --help", "usage: locd [-d]\n"}};
  for (const Case &c : cases) {
    lmrig::Result r = rig.Run(kLocd + " " + c.args, 10);
    EXPECT_EQ(r.code(), 0) << c.args;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << ": " << r.out;
  }
  EXPECT_EQ(rig.Run("pgrep -x dhcpcd").code(), 0) << "the DHCP client lives";
  EXPECT_EQ(lmrig::ReadFile(rig.Path("/opt/orvex/lm/cfg/lminited")), "1\n");
  EXPECT_NE(access(rig.Path("/opt/orvex/lm/cfg/lock.lm.sock").c_str(), F_OK), 0);
}

// The unit's capability bounding set and no-new-privileges, with /usr
// read-only as ProtectSystem makes it: the daemon's wired path (its DHCP
// client gets a lease) and a supplicant started the same way still work.
TEST_F(DebianLaptop, WiredAndSupplicantPathsUnderTheUnitsRestrictions) {
  const std::string restricted =
      "setpriv --no-new-privs --inh-caps=-all --bounding-set=-all,+net_admin,+net_raw,"
      "+net_bind_service,+kill,+chown,+fowner,+dac_override,+setuid,+setgid,+sys_chroot -- ";
  ASSERT_TRUE(rig.Run("mount --bind /usr /usr && mount -o remount,bind,ro /usr").ok());
  ASSERT_FALSE(rig.Run("touch /usr/lumetra-write-test").ok()) << "/usr is read-only";

  locd = rig.Start(restricted + kLocd + " -d");
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return access(rig.Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; }, 20000))
      << lmrig::ReadFile(locd.log);
  lmrig::Result caps = rig.Run("grep -E '^(CapBnd|NoNewPrivs)' /proc/$(pgrep -xo locd)/status");
  EXPECT_NE(caps.out.find("CapBnd:\t00000000000434eb"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("NoNewPrivs:\t1"), std::string::npos) << caps.out;

  SaveProfile("office", "");
  lmrig::Result r = Ctl("apply office");
  ASSERT_TRUE(r.ok()) << r.out << rig.Logs();
  EXPECT_NE(rig.Leases("office").find(lmrig::Rig::kLaptopMac), std::string::npos);
  lmrig::Result dhcpcd = rig.Run("grep CapBnd /proc/$(pgrep -xo dhcpcd)/status");
  EXPECT_NE(dhcpcd.out.find("00000000000434eb"), std::string::npos)
      << "dhcpcd runs under the same bounding set: " << dhcpcd.out;

  // The supplicant, on the wired card (the "wired" driver), with its control
  // socket answering wpa_cli.
  const std::string conf = rig.dir() + "/wpa-hardened.conf";
  ASSERT_TRUE(rig.Run("printf 'ctrl_interface=/run/wpa_supplicant\nap_scan=0\nnetwork={\n"
                      "key_mgmt=NONE\n}\n' > " + conf)
                  .ok());
  r = rig.Run(restricted + "wpa_supplicant -B -D wired -i " + std::string(kEth) + " -c " + conf);
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] {
        return rig.Run(restricted + "wpa_cli -i " + std::string(kEth) + " status").out.find(
                   "wpa_state=") != std::string::npos;
      },
      10000));
  (void)rig.Run("wpa_cli -i " + std::string(kEth) + " terminate");
}

} // namespace
