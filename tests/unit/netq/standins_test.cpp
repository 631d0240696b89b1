// The platform stand-ins, run as the daemon and the desktop programs run
// them, inside a sandbox root.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/rig.h"
#include "tests/support/sandbox.h"
#include "tests/support/sysfs_trees.h"

namespace {

// SetUp installs the root's scripts before each test, so every command runs against a fresh
// sandbox.
class Standins : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(lmrig::Rig::MakeRoot(sb.root), 0); }
  // Run a bash command line with PATH led by the root's sbin, as in the rig.
  lmrig::Result sh(const std::string &cmd) {
    // The root's sbin is put first on PATH, so bare names such as ifstatus and modify_resolvconf
    // run the root's copies.
    return lmrig::RunHost({"/bin/bash", "-c", "PATH=" + sb.root + "/sbin:$PATH; " + cmd});
  }
  std::string log() { return sb.read("/var/log/lumetra-standins.log"); }
  Sandbox sb;
};

// Each command, run by its root-prefixed absolute path, must log exactly one line: the script's
// base name and its arguments.
TEST_F(Standins, EachCallIsRecordedOnce) {
  struct Case {
    const char *cmd;
    const char *line;
  } cases[] = {
      {"/opt/orvex/lm/onscreen_lm.sh stop", "onscreen_lm.sh stop"},
      {"/opt/orvex/lm/lm.sh start", "lm.sh start"},
      {"/opt/orvex/lm/inui.sh restart", "inui.sh restart"},
      {"/opt/orvex/lm/bin/loccli stoplocpop", "loccli stoplocpop"},
      {"/opt/orvex/lm/bin/loccli stoplocpop", "loccli stoplocpop"},
      {"/sbin/SuSEfirewall2 start", "SuSEfirewall2 start"},
      {"/etc/init.d/network restart", "network restart"},
      {"/opt/orvex/lm/cfg/get_wlconf.sh wlan0", "get_wlconf.sh wlan0"},
  };
  for (const auto &c : cases) {
    // The log is removed before each command, so the check expects this call's line alone. The
    // repeated loccli case shows a second identical call records the same single line.
    unlink(sb.path("/var/log/lumetra-standins.log").c_str());
    lmrig::Result r = sh(sb.root + c.cmd);
    EXPECT_TRUE(r.ok()) << c.cmd << ": " << r.out;
    EXPECT_EQ(log(), std::string(c.line) + "\n") << c.cmd;
  }
}

// loccli keeps each radio's state as "on" or "off" in a file of its own. An unknown command, or
// onscreen_lm.sh with no argument, exits with 1.
TEST_F(Standins, RadioToolKeepsTheStatesAndRefusesOtherCommands) {
  for (const auto &[path, content] : systree::ThinkPad())
    sb.write(path, content);
  std::string loccli = sb.root + "/opt/orvex/lm/bin/loccli ";
  ASSERT_TRUE(sh(loccli + "setradiooff").ok());
  ASSERT_TRUE(sh(loccli + "setbluetoothon").ok());
  EXPECT_EQ(sb.read("/var/lib/lumetra-standins/radio"), "off\n");
  EXPECT_EQ(sb.read("/var/lib/lumetra-standins/bluetooth"), "on\n");
  ASSERT_TRUE(sh(loccli + "setradioon").ok());
  EXPECT_EQ(sb.read("/var/lib/lumetra-standins/radio"), "on\n");
  EXPECT_EQ(sh(loccli + "explode").code(), 1);
  EXPECT_EQ(sh(sb.root + "/opt/orvex/lm/onscreen_lm.sh").code(), 1);
}

// The radio tool switches the radios of its kind through the rfkill class
// (a recorded tree): only the software block, only that kind.
TEST_F(Standins, RadioToolSwitchesTheRfkillRadiosOfItsKind) {
  for (const auto &[path, content] : systree::IdeaPad(0, 0))
    sb.write(path, content);
  std::string loccli = sb.root + "/opt/orvex/lm/bin/loccli ";
  // Reads the first character of each soft file of the three rfkill entries; 1 means blocked.
  auto soft = [&] {
    std::string s;
    for (int i = 0; i < 3; ++i)
      s += sb.read("/sys/class/rfkill/rfkill" + std::to_string(i) + "/soft").substr(0, 1);
    return s; // ideapad_wlan, ideapad_bluetooth, phy0
  };
  // In this tree, bluetooth starts soft-blocked.
  EXPECT_EQ(soft(), "010");
  ASSERT_TRUE(sh(loccli + "setradiooff").ok());
  // Radio off sets the soft block on both wlan entries, 0 and 2, and bluetooth stays blocked.
  EXPECT_EQ(soft(), "111");
  ASSERT_TRUE(sh(loccli + "setbluetoothon").ok());
  // setbluetoothon clears only the bluetooth entry, so 111 becomes 101.
  EXPECT_EQ(soft(), "101");
  ASSERT_TRUE(sh(loccli + "setradioon").ok());
  EXPECT_EQ(soft(), "000");
  EXPECT_EQ(sb.read("/sys/class/rfkill/rfkill2/hard"), "0\n") << "the hardware block is not ours";

  // No radio of the kind: said, and a failure.
  remove_tree(sb.path("/sys"));
  for (const auto &[path, content] : systree::ModemOnly())
    sb.write(path, content);
  // The modem-only tree has no wlan radio, so the tool says so and exits with 1.
  lmrig::Result r = sh(loccli + "setradiooff");
  EXPECT_EQ(r.code(), 1);
  EXPECT_NE(r.out.find("no wlan radio"), std::string::npos) << r.out;
}

// The firewall script keeps "started" or "stopped" in its state file, and status prints that file.
// An unknown action exits with 1.
TEST_F(Standins, FirewallUnderATestRootOnlyRecords) {
  std::string fw = sb.root + "/sbin/SuSEfirewall2 ";
  ASSERT_TRUE(sh(fw + "start").ok());
  EXPECT_EQ(sb.read("/var/lib/lumetra-standins/firewall"), "started\n");
  EXPECT_EQ(sh(fw + "status").out, "started\n");
  ASSERT_TRUE(sh(fw + "stop").ok());
  EXPECT_EQ(sb.read("/var/lib/lumetra-standins/firewall"), "stopped\n");
  EXPECT_EQ(sh(fw + "open-everything").code(), 1);
}

TEST_F(Standins, ResolverToolWritesServersAndSearchList) {
  // The file starts with an options line, a nameserver line and a search line. Modify must keep
  // the options line.
  sb.write("/etc/resolv.conf", "options ndots:1\nnameserver 9.9.9.9\nsearch old.example\n");
  // the daemon's two command lines (a blank before the closing quote)
  std::string cmd = "modify_resolvconf modify -s dhcpcd -p ventro_lm_daemon -t lm_tarquil ";
  // -n removes the old nameserver lines and appends the new servers at the end. The blank before
  // the closing quote adds no empty entry.
  ASSERT_TRUE(sh(cmd + "-n \"10.0.0.1 10.0.0.2 \"").ok());
  EXPECT_EQ(sb.read("/etc/resolv.conf"),
            "options ndots:1\nsearch old.example\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
  // -l rewrites the search line in place, and the nameservers stay below it.
  ASSERT_TRUE(sh(cmd + "-l \"a.example b.example\"").ok());
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "options ndots:1\nsearch a.example b.example\n"
                                         "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
  EXPECT_NE(log().find("modify_resolvconf modify -s dhcpcd -p ventro_lm_daemon -t lm_tarquil "
                       "-n 10.0.0.1\\ 10.0.0.2\\ \n"),
            std::string::npos)
      << log();

  // restore brings back the file exactly as it was before the first modify, in its original order.
  ASSERT_TRUE(sh("modify_resolvconf restore -s dhcpcd").ok());
  EXPECT_EQ(sb.read("/etc/resolv.conf"),
            "options ndots:1\nnameserver 9.9.9.9\nsearch old.example\n");
}

TEST_F(Standins, ResolverToolWritesThroughTheExistingFile) {
  // resolv.conf may be a bind mount or a link target: the file is rewritten
  // in place, not replaced.
  sb.write("/etc/resolv.conf", "nameserver 9.9.9.9\n");
  // An unchanged inode shows the file was rewritten in place, not replaced by a new file.
  struct stat before, after;
  ASSERT_EQ(stat(sb.path("/etc/resolv.conf").c_str(), &before), 0);
  ASSERT_TRUE(sh("modify_resolvconf modify -s x -p y -t z -n 10.0.0.1").ok());
  ASSERT_EQ(stat(sb.path("/etc/resolv.conf").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver 10.0.0.1\n");
}

TEST_F(Standins, ResolverToolRefusesValuesThatAreNotAddressesOrDomains) {
  sb.write("/etc/resolv.conf", "nameserver 9.9.9.9\n");
  std::string marker = sb.root + "/pwned";
  // Values with substitutions, newlines, an out-of-range octet, a glob or a path must each be
  // refused.
  std::vector<std::vector<std::string>> hostile = {
      {"-n", "10.0.0.1 $(touch " + marker + ")"},
      {"-n", "10.0.0.1\nsearch evil.example"},
      {"-n", "10.0.0.256"},
      {"-n", "*"},
      {"-l", "good.example `touch " + marker + "`"},
      {"-l", "a.example;touch " + marker},
      {"-l", "a.example\noptions debug"},
      {"-l", "../../etc"},
  };
  for (const auto &h : hostile) {
    // The tool is run without a shell, so each value arrives as one argument unchanged, and any
    // refusal comes from the tool's own checks.
    std::vector<std::string> argv{
        sb.root + "/sbin/modify_resolvconf", "modify", "-s", "dhcpcd", h[0], h[1]};
    lmrig::Result r = lmrig::RunHost(argv);
    EXPECT_EQ(r.code(), 1) << h[1];
    EXPECT_EQ(sb.read("/etc/resolv.conf"), "nameserver 9.9.9.9\n") << h[1];
    EXPECT_FALSE(sb.exists("/pwned")) << h[1];
  }
}

TEST_F(Standins, StatusToolRefusesBadNamesAndReportsMissingInterfaces) {
  // A name with a path in it is refused with exit code 10.
  lmrig::Result r = sh("ifstatus '../../etc'");
  EXPECT_EQ(r.code(), 10);
  // A missing interface also exits with 10. It prints the padded "No interface found" line, the
  // same shape GetDescFromID is fed in the queries test.
  r = sh("ifstatus lmnone0");
  EXPECT_EQ(r.code(), 10);
  EXPECT_EQ(r.out, "    lmnone0   No interface found\n");
}

} // namespace
