// Which processes the stop path, start-up and the supplicant's end signal,
// and how long they wait: a sandbox /proc with fake processes, recorded
// signals and sleeps. Only root's processes of the interface (or the ones
// the daemon started) are ended; another user's process of the same name
// is neither signalled nor waited for.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "apply_fixture.h"
#include "common/proto.h"
#include "daemon/eth_apply.h"
#include "daemon/procs.h"
#include "daemon/state.h"
#include "daemon/wpa.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"

namespace {

using StopProcs = ApplyTest;

const uid_t kUser = 1000;
// dhcpcd's own account: dhcpcd 9 starts as root and runs its manager
// process under it (privilege separation).
const uid_t kDhcpcd = 102;
const char *const kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                            "dhcpcd:x:102:65534:DHCP Client Daemon,,,:/usr/lib/dhcpcd:/bin/false\n"
                            "alice:x:1000:1000::/home/alice:/bin/bash\n";

// The short sleeps of a bounded wait that runs to its end (lm_wait_until).
std::vector<unsigned> full_wait(unsigned ms) {
  std::vector<unsigned> out;
  for (unsigned waited = 0, slice = 2; waited < ms; slice = std::min(slice * 2, 50u)) {
    out.push_back(std::min(slice, ms - waited));
    waited += out.back();
  }
  return out;
}

} // namespace

TEST_F(StopProcs, StopEndsRootsClientsOfTheInterfaceOnly) {
  struct Case {
    const char *name;
    std::vector<FakeProc> procs;
    std::map<std::string, std::string> files; // pid files
    bool x_run;                               // "dhcpcd -x lmtest0" run
    std::vector<std::string> signals;
    std::vector<int> survivors;
    unsigned waited; // ms of the bounded waits that ran out
    std::string log; // expected in the error log ("" = empty log)
  };
  const FakeProc dhcpcd{500, "dhcpcd", {"dhcpcd: lmtest0 [ip4]"}, kDhcpcd};
  FakeProc deaf_dhcpcd = dhcpcd;
  deaf_dhcpcd.deaf = {SIGTERM};
  const FakeProc helper{501, "dhcpcd", {"dhcpcd: [privileged proxy] lmtest0 [ip4]"}, 0,
                        {SIGTERM}, 1000, 500};
  const FakeProc manager{510, "dhcpcd", {"dhcpcd: [manager] [ip4]"}, kDhcpcd, {SIGTERM}};
  const FakeProc users_dhcpcd{
      600, "dhcpcd", {"dhcpcd", "-t", "15", "lmtest0"}, kUser, {SIGHUP, SIGTERM}};
  const std::string run_pid = "/run/dhcpcd/lmtest0.pid";
  const Case cases[] = {
      {"dhcpcd 9 named by its pid file: SIGTERM in-process, no -x, no wait",
       {dhcpcd},
       {{run_pid, "500\n"}},
       false,
       {"SIGTERM 500"},
       {},
       0,
       ""},
      {"its helpers end with it: only the head is signalled",
       {dhcpcd, helper},
       {{run_pid, "500\n"}},
       false,
       {"SIGTERM 500"},
       {},
       0,
       ""},
      {"dhcpcd 9 that does not end: 3 s, then SIGKILL with a log line",
       {deaf_dhcpcd},
       {{run_pid, "500\n"}},
       false,
       {"SIGTERM 500", "SIGKILL 500"},
       {},
       3000,
       "lmtest0: dhcpcd (pid 500) did not end within 3000 ms: killed"},
      {"a manager of every interface (no pid file of lmtest0): asked with -x, not signalled",
       {manager},
       {},
       true,
       {},
       {},
       0,
       ""},
      {"a pid file whose process /proc does not show: asked with -x",
       {},
       {{run_pid, "500\n"}},
       true,
       {},
       {},
       0,
       ""},
      {"no dhcpcd at all: nobody to ask, no -x",
       {},
       {},
       false,
       {},
       {},
       0,
       ""},
      {"another user's dhcpcd of the interface: untouched, no -x, no wait",
       {users_dhcpcd},
       {},
       false,
       {},
       {600},
       0,
       ""},
      {"a pid file naming another user's process: untouched, the interface's client asked "
       "with -x",
       {users_dhcpcd},
       {{run_pid, "600\n"},
        {"/var/run/dhcpcd-lmtest0.pid", "600"},
        {"/var/run/dhclient-lmtest0.pid", "600"}},
       true,
       {},
       {600},
       0,
       ""},
      {"pid files that are not just digits name nothing: the dhcpcd is asked with -x",
       {deaf_dhcpcd},
       {{"/var/run/dhcpcd-lmtest0.pid", "500; reboot\n"},
        {"/var/run/dhclient-lmtest0.pid", "-500\n"},
        {run_pid, "5 00\n"}},
       true,
       {},
       {500},
       0,
       ""},
      {"old pid file: hang-up as before",
       {{501, "dhcpcd", {"dhcpcd", "lmtest0"}}},
       {{"/var/run/dhcpcd-lmtest0.pid", "501\n"}},
       false,
       {"SIGHUP 501"},
       {},
       0,
       ""},
      {"ifplugd: root's of the interface only",
       {{700, "ifplugd", {"/usr/sbin/ifplugd", "-i", "lmtest0"}},
        {701, "ifplugd", {"/usr/sbin/ifplugd", "-iwlan0"}},
        {702, "ifplugd", {"ifplugd", "-i", "lmtest0"}, kUser, {SIGTERM}}},
       {},
       false,
       {"SIGTERM 700"},
       {701, 702},
       0,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    sb->write("/etc/passwd", kPasswd);
    for (const FakeProc &p : c.procs)
      fake_proc(p);
    for (const auto &[path, text] : c.files)
      sb->write(path, text);
    bool x_run = false;
    lm_set_cmd_runner([&](const std::string &line) {
      if (line.find("dhcpcd -x 'lmtest0'") != std::string::npos) {
        x_run = true;
        if (fake_proc_runs(510)) end_fake_proc(510); // the manager stops the interface
      }
      return 0;
    });
    do_stop_eth();
    EXPECT_EQ(x_run, c.x_run);
    EXPECT_EQ(signals(), c.signals);
    for (int pid : c.survivors)
      EXPECT_TRUE(fake_proc_runs(pid)) << pid;
    EXPECT_EQ(sleeps(), full_wait(c.waited));
    if (c.log.empty())
      EXPECT_EQ(errorlog(), "");
    else
      EXPECT_NE(errorlog().find(c.log), std::string::npos) << errorlog();
  }
}

// The client an apply started is remembered by pid and start time: the stop
// ends it even when its pid file is gone, and leaves a process that got the
// same pid since alone.
TEST_F(StopProcs, TheAppliedClientIsTrackedByPidAndStartTime) {
  for (bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "pid reused" : "same process");
    TearDown();
    SetUp();
    LocationProfile p = profile("office", LINK_ETHERNET, true);
    add(p);
    lm_set_cmd_runner([&](const std::string &line) {
      // The apply's dhcpcd goes to the background and writes its pid file.
      if (line.find("dhcpcd -C") != std::string::npos) {
        fake_proc({800, "dhcpcd", {"dhcpcd: lmtest0 [ip4]"}, 0, {SIGHUP, SIGTERM}, 4000});
        sb->write("/run/dhcpcd/lmtest0.pid", "800\n");
      }
      return 0;
    });
    (void)call_name(CMD_APPLYPFILE, "office"); // no address in the sandbox: fails, the client stays
    ASSERT_TRUE(fake_proc_runs(800));
    ASSERT_EQ(unlink(sb->path("/run/dhcpcd/lmtest0.pid").c_str()), 0);
    if (reused) fake_proc({800, "dhcpcd", {"dhcpcd: lmtest0 [ip4]"}, 0, {SIGHUP, SIGTERM}, 9000});
    clear_sleeps();
    lm_set_cmd_runner([](const std::string &) { return 0; });
    do_stop_eth();
    if (reused) {
      EXPECT_EQ(signals(), std::vector<std::string>{});
      EXPECT_TRUE(fake_proc_runs(800));
    } else {
      EXPECT_EQ(signals(), (std::vector<std::string>{"SIGTERM 800", "SIGKILL 800"}));
      EXPECT_FALSE(fake_proc_runs(800));
    }
  }
}

TEST_F(StopProcs, StartUpEndsRootsDhcpClientsOnly) {
  sb->write("/etc/passwd", kPasswd);
  fake_proc({10, "dhcpcd", {"dhcpcd", "eth0"}});
  // A dhcpcd 9 family: the manager under dhcpcd's account gets the signal,
  // its helpers (one of them root's, deaf to SIGTERM) end with it.
  fake_proc({30, "dhcpcd", {"dhcpcd: eth1 [ip4]"}, kDhcpcd});
  fake_proc({31, "dhcpcd", {"dhcpcd: [privileged proxy] eth1 [ip4]"}, 0, {SIGTERM}, 1000, 30});
  fake_proc({32, "dhcpcd", {"dhcpcd: [network proxy] eth1 [ip4]"}, kDhcpcd, {}, 1000, 30});
  fake_proc({11, "dhclient", {"dhclient", "wlan0"}, 0, {SIGTERM}});
  fake_proc({12, "dhcpcd", {"dhcpcd", "eth0"}, kUser});
  fake_proc({13, "dhclient", {"dhclient"}, kUser});
  fake_proc({14, "ifplugd", {"ifplugd", "-i", "eth0"}});
  fake_proc({15, "sleep", {"dhcpcd", "eth0"}});
  lm_end_root_dhcp_clients();
  EXPECT_EQ(signals(),
            (std::vector<std::string>{"SIGTERM 10", "SIGTERM 11", "SIGTERM 30", "SIGKILL 11"}));
  EXPECT_EQ(sleeps(), full_wait(3000));
  EXPECT_NE(errorlog().find("start-up: dhclient (pid 11) did not end within 3000 ms: killed"),
            std::string::npos)
      << errorlog();
  for (int pid : {12, 13, 14, 15})
    EXPECT_TRUE(fake_proc_runs(pid)) << pid;
}

TEST_F(StopProcs, SupplicantEndIsRootsOfTheInterface) {
  char saved[sizeof m_wl_id];
  memcpy(saved, m_wl_id, sizeof saved);
  strcpy(m_wl_id, "wlan0");
  fake_proc({20,
             "wpa_supplicant",
             {"wpa_supplicant", "-B", "-i", "wlan0", "-c", "/etc/wpa_supplicant.conf"}});
  fake_proc({21, "wpa_supplicant", {"wpa_supplicant", "-B", "-i", "wlan1"}});
  fake_proc({22, "wpa_supplicant", {"wpa_supplicant", "-i", "wlan0"}, kUser, {SIGTERM}});
  fake_proc({23, "wpa_supplicant", {"wpa_supplicant", "-iwlan0"}, 0, {SIGTERM}});
  (void)stop_wpa(1);
  EXPECT_EQ(signals(), (std::vector<std::string>{"SIGTERM 20", "SIGTERM 23", "SIGKILL 23"}));
  EXPECT_TRUE(fake_proc_runs(21));
  EXPECT_TRUE(fake_proc_runs(22));
  EXPECT_EQ(sleeps(), full_wait(1000));
  EXPECT_EQ(commands(), (std::vector<std::string>{"wpa_cli terminate &>/dev/null",
                                                  "/sbin/ifconfig 'wlan0' up &>/dev/null"}));
  memcpy(m_wl_id, saved, sizeof saved);
}
