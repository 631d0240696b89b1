// locd as a process in the rig's laptop, driven through the real bus with
// lmctl: start-up, single instance, the profile store end to end, the peer
// check for a non-root caller.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/rig.h"

namespace {

// The daemon and client binaries come from the build tree. They are run inside the rig's laptop
// through rig.Start and rig.Run, not on the host.
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";
const std::string kLmctl = std::string(LM_BINARY_DIR) + "/tools/lmctl";

// Each test owns at most one daemon process in locd. A test that stopped it itself leaves
// running() false, so TearDown skips the second stop.
class Locd : public lmrig::RigTest {
 protected:
  lmrig::Process locd;

  // Waits (bound 15000) for the start-up flag file lminited, which marks start-up as done. A
  // restarting test must unlink that flag first, or the wait succeeds at once on the old file.
  void StartDaemon(const std::string &args = "") {
    locd = rig.Start(kLocd + (args.empty() ? "" : " " + args));
    // An ASSERT in a void helper returns only from the helper. The calling test runs on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] { return access(rig.Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; }, 15000))
        << "locd did not finish starting";
  }
  void TearDown() override {
    if (locd.running()) rig.Stop(locd);
    lmrig::RigTest::TearDown();
  }
  // The arguments go into one command string, so shell redirections such as "> file", used by the
  // tests, take effect inside the laptop.
  lmrig::Result Ctl(const std::string &args, int timeout_s = 60) {
    return rig.Run(kLmctl + " " + args, timeout_s);
  }
  // Let an unprivileged user reach the bus socket and the rig's temp files.
  void OpenPathForOthers() {
    // The bus socket lives under cfg, so a caller running as another user needs that path opened.
    lmrig::OpenToUsers(rig, "/opt/orvex/lm/cfg");
  }
};

// Even when only printing its version, locd first runs its start commands: it removes the flag
// file and ends the DHCP clients, then exits with 1.
TEST_F(Locd, VersionExitsWithOneAfterItsStartCommands) {
  rig.Run("echo 1 > $LUMETRA_ROOT/opt/orvex/lm/cfg/lminited");
  // A DHCP client that really got its lease, so the pgrep check below shows that -v ended it.
  ASSERT_TRUE(rig.Run("dhcpcd -4 -t 10 -w eth0 >/dev/null 2>&1").ok());
  lmrig::Result r = rig.Run(kLocd + " -v");
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.out, "Lumetra version 1.41\n");
  EXPECT_NE(access(rig.Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK), 0)
      << "the start-up flag file is removed first";
  EXPECT_NE(rig.Run("pgrep -x dhcpcd").code(), 0) << "DHCP clients were killed";
}

// With -d and -v together, the daemon keeps serving, prints no version line and writes no "MAIN"
// debug trace.
TEST_F(Locd, DebugAndVersionTogetherMeanNeither) {
  StartDaemon("-d -v");
  EXPECT_FALSE(rig.Exited(locd));
  EXPECT_TRUE(Ctl("list").ok());
  EXPECT_EQ(lmrig::ReadFile(locd.log).find("Lumetra version"), std::string::npos);
  EXPECT_EQ(lmrig::ReadFile(locd.log).find("MAIN"), std::string::npos) << "no debug traces";
}

TEST_F(Locd, DebugTraces) {
  StartDaemon("-d");
  EXPECT_TRUE(Ctl("list").ok());
  std::string log = lmrig::ReadFile(locd.log);
  EXPECT_NE(log.find("MAIN"), std::string::npos) << log;
  EXPECT_NE(log.find("cmd:0"), std::string::npos) << log;
}

// Without the firewall tool, start-up ends with 255 before the bus socket file appears. The
// timeout covers a daemon that would not exit.
TEST_F(Locd, MissingToolEndsWith255BeforeJoiningTheBus) {
  ASSERT_EQ(unlink(rig.Path("/sbin/SuSEfirewall2").c_str()), 0);
  lmrig::Result r = rig.Run(kLocd, 20);
  EXPECT_EQ(r.code(), 255);
  EXPECT_NE(access(rig.Path("/opt/orvex/lm/cfg/lock.lm.sock").c_str(), F_OK), 0);
}

TEST_F(Locd, SecondInstanceIsRefusedAndLeavesTheFirstAlone) {
  StartDaemon();
  // The client is started after the first daemon is up, so its survival shows the refused second
  // start did not run the kill step seen with -v.
  ASSERT_TRUE(rig.Run("dhcpcd -4 -t 10 -w eth0 >/dev/null 2>&1").ok());
  lmrig::Result r = rig.Run(kLocd, 20);
  EXPECT_NE(r.code(), 0);
  EXPECT_NE(r.out.find("already running"), std::string::npos) << r.out;
  EXPECT_EQ(rig.Run("pgrep -x dhcpcd").code(), 0) << "the first daemon's DHCP client lives";
  EXPECT_TRUE(Ctl("list").ok()) << "the first daemon still serves";
}

TEST_F(Locd, ProfileStoreThroughTheBus) {
  StartDaemon();
  lmrig::Result r = Ctl("--json list");
  ASSERT_TRUE(r.ok()) << r.out;
  // An empty store reports no current profile and status 1, "not connected".
  EXPECT_EQ(r.out, "{\"current\":\"\",\"current_status\":1,\"current_status_text\":\"not "
                   "connected\",\"profiles\":[]}\n");

  std::string tmp = rig.dir() + "/p";
  ASSERT_TRUE(Ctl("make office --dns 10.231.1.1 --search office.lmrig.test --mac 024c4d000001 > " +
                  tmp + "-office.loc")
                  .ok());
  ASSERT_TRUE(Ctl("make cafe --link wireless --ssid 'Cafe Net' > " + tmp + "-cafe.loc").ok());
  ASSERT_TRUE(Ctl("save " + tmp + "-office.loc").ok());
  ASSERT_TRUE(Ctl("save " + tmp + "-cafe.loc").ok());
  ASSERT_TRUE(Ctl("get office > " + tmp + "-back.loc").ok());
  // make, save and get form a byte-exact round trip, and the stored .loc file is the same bytes.
  EXPECT_EQ(lmrig::ReadFile(tmp + "-office.loc"), lmrig::ReadFile(tmp + "-back.loc"));
  EXPECT_EQ(lmrig::ReadFile(tmp + "-office.loc"),
            lmrig::ReadFile(rig.Path("/opt/orvex/lm/location/office.loc")));

  r = Ctl("show office");
  EXPECT_NE(r.out.find("dns:                10.231.1.1\n"), std::string::npos) << r.out;
  r = Ctl("switch-list");
  EXPECT_NE(r.out.find("1. [ ] cafe (ssid Cafe Net)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1. [ ] office (1 network)"), std::string::npos) << r.out;

  ASSERT_TRUE(Ctl("switch-set ethernet on").ok());
  r = Ctl("switch-set wireless on nosuch");
  // Exit code 10 for a name not in the list; the switch-list below still shows only cafe checked
  // for wireless.
  EXPECT_EQ(r.code(), 10) << "a name not in the list changes nothing\n" << r.out;
  ASSERT_TRUE(Ctl("switch-set wireless on cafe").ok());
  r = Ctl("switch-list");
  EXPECT_NE(r.out.find("ethernet switching: enabled\n  1. [x] office"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wireless switching: enabled\n  1. [x] cafe"), std::string::npos) << r.out;

  r = Ctl("delete nosuch");
  EXPECT_EQ(r.code(), 10);
  EXPECT_NE(r.out.find("lmctl: delete: no such profile: nosuch"), std::string::npos) << r.out;
  EXPECT_TRUE(Ctl("delete cafe").ok());
  r = Ctl("--json list");
  EXPECT_NE(r.out.find("\"profiles\":[{\"name\":\"office\",\"link_type\":1,\"link\":\"ethernet\","
                       "\"current\":false}]"),
            std::string::npos)
      << r.out;

  // The store survives a restart of the daemon.
  rig.Stop(locd);
  // Removed so that StartDaemon waits for the restarted daemon's own flag.
  unlink(rig.Path("/opt/orvex/lm/cfg/lminited").c_str());
  StartDaemon();
  r = Ctl("list");
  EXPECT_NE(r.out.find("office"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cafe"), std::string::npos) << r.out;
}

TEST_F(Locd, NonRootCallerMayReadButNotWrite) {
  StartDaemon();
  OpenPathForOthers();
  std::string tmp = rig.dir() + "/u.loc";
  ASSERT_TRUE(Ctl("make office > " + tmp).ok());
  // The unprivileged save below can then read the file, so its failure comes from the daemon's
  // refusal.
  chmod(tmp.c_str(), 0644);
  ASSERT_TRUE(Ctl("save " + tmp).ok());
  // uid and gid 65534 with no supplementary groups, run through the same lmctl.
  const std::string as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups -- " + kLmctl;
  EXPECT_TRUE(rig.Run(as_user + " list").ok()) << rig.Run(as_user + " list").out;
  lmrig::Result r = rig.Run(as_user + " delete office");
  EXPECT_NE(r.code(), 0);
  EXPECT_NE(rig.Run(as_user + " save " + tmp).code(), 0);
  r = rig.Run(as_user + " stop office");
  // This stop is command 22 in the refusal line checked next.
  EXPECT_NE(r.code(), 0) << "stop needs appleyWithoutRoot=true";
  EXPECT_NE(rig.ErrorLog().find("refused command 22 from uid 65534"), std::string::npos)
      << rig.ErrorLog();
  // There is no restart after this line, so the next stop succeeding shows the setting is read
  // again per request.
  rig.Run("echo appleyWithoutRoot=true >> $LUMETRA_ROOT/opt/orvex/lm/cfg/setting.conf");
  EXPECT_TRUE(rig.Run(as_user + " stop office").ok());
  EXPECT_TRUE(Ctl("list").ok());
  // The delete refused earlier left office in the store.
  EXPECT_NE(Ctl("list").out.find("office"), std::string::npos) << "nothing was deleted";
}

} // namespace

// Another user's processes that carry the names of the DHCP clients,
// ifplugd and the supplicant (and name the interface) are none of the
// daemon's business: they survive its start-up, an apply and a stop, while
// the DHCP client the daemon started ends with the stop.
TEST_F(Locd, OtherUsersProcessesOfTheClientsNamesAreLeftAlone) {
  const std::string bin = rig.dir() + "/userbin";
  ASSERT_TRUE(rig.Run("mkdir -p " + bin).ok());
  // Reachable for nobody: the folders up to the rigs' base folder, never
  // the host's folders above it (/tmp stays 1777).
  const std::string base = rig.dir().substr(0, rig.dir().rfind('/'));
  for (std::string p = bin; p.size() > base.size(); p = p.substr(0, p.rfind('/')))
    chmod(p.c_str(), 0755);
  chmod(base.c_str(), 0755);
  const char *const names[] = {"dhcpcd", "dhclient", "ifplugd", "wpa_supplicant"};
  for (const char *n : names) {
    // A copy of bash under the name, run as nobody, "eth0" among its arguments.
    ASSERT_TRUE(rig.Run("cp /bin/bash " + bin + "/" + n + " && chmod 755 " + bin + "/" + n).ok());
    // Each copy of bash runs as nobody, gets "eth0" as its $0, and sleeps. The trailing & lets
    // rig.Run return at once.
    ASSERT_TRUE(rig.Run("setpriv --reuid=65534 --regid=65534 --clear-groups -- " + bin + "/" + n +
                        " -c 'sleep 600; :' eth0 </dev/null >/dev/null 2>&1 &")
                    .ok());
  }
  // Builds the list of names with no uid 65534 process. pgrep -x needs an exact name, and the
  // string is empty when all four live.
  auto users_alive = [&] {
    std::string dead;
    for (const char *n : names)
      if (rig.Run(std::string("pgrep -u 65534 -x ") + n).code() != 0) dead += std::string(" ") + n;
    return dead;
  };
  // The background starts may lag, so the checks only begin once all four are seen alive.
  ASSERT_TRUE(lmrig::WaitUntil([&] { return users_alive().empty(); }, 5000)) << users_alive();

  StartDaemon();
  EXPECT_EQ(users_alive(), "") << "start-up ended another user's processes";

  const std::string file = rig.dir() + "/office.loc";
  ASSERT_TRUE(Ctl("make office > " + file).ok());
  ASSERT_TRUE(Ctl("save " + file).ok());
  lmrig::Result r = Ctl("apply office");
  ASSERT_TRUE(r.ok()) << r.out << rig.Logs();
  // -u 0 picks root's dhcpcd, not nobody's bash copy that carries the same name.
  EXPECT_EQ(rig.Run("pgrep -u 0 -x dhcpcd").code(), 0) << "the daemon's DHCP client runs";

  r = Ctl("stop office");
  ASSERT_TRUE(r.ok()) << r.out;
  // The daemon's own client must end within the bound, while the uid 65534 copies are checked to
  // survive.
  EXPECT_TRUE(lmrig::WaitUntil([&] { return rig.Run("pgrep -u 0 -x dhcpcd").code() != 0; }, 5000))
      << "the daemon's DHCP client outlived the stop: " << rig.Run("ps -eo pid,uid,args").out;
  EXPECT_EQ(users_alive(), "") << "the stop ended another user's processes";
  // No "killed" line appears in the error log at all.
  EXPECT_EQ(rig.ErrorLog().find("killed"), std::string::npos) << rig.ErrorLog();
}
