// An install root whose path holds a blank: every command line that runs a
// tool or names a file below the root still reaches it (the root path is
// one shell word), through a real shell with stand-ins that log their
// arguments.
#include <sys/stat.h>
#include <unistd.h>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "daemon/eth_apply.h"
#include "daemon/state.h"
#include "daemon/wl_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"

namespace {

class RootPath : public ApplyTest {
protected:
  void SetUp() override {
    ApplyTest::SetUp();
    root = sb->root + "/an install root";
    log = sb->root + "/standins.log";
    setenv("LUMETRA_ROOT", root.c_str(), 1);
    const std::string tool = "#!/bin/bash\n{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf "
                             "' [%s]' \"$a\"; done; printf '\\n'; } >> '" +
                             log + "'\n";
    for (const char *t : {"/sbin/ifconfig", "/sbin/dhcpcd", "/sbin/SuSEfirewall2", "/sbin/ifstatus",
                          "/usr/sbin/iwconfig", "/etc/init.d/network", LM_ONSCREEN_SCRIPT,
                          LM_GET_WLCONF_SCRIPT, "/bin/killall", "/bin/route", "/bin/wpa_cli",
                          "/bin/modify_resolvconf", "/bin/rm"})
      write(t, tool, 0755);
    lm_make_dirs(root + LM_LOCATION_DIR, 0700);
    write(LM_SETTING_FILE, "curProfile=\nrf=0\n", 0666);
    // Only the stand-ins are reachable from the shell.
    const std::string path_line = "PATH=" + shell_quote(root + "/bin") + "\n";
    lm_set_cmd_runner([path_line](const std::string &l) { return lm_real_run(path_line + l); });
    strcpy(m_wl_id, "wlan0");
  }
  void TearDown() override {
    m_wl_id[0] = 0;
    setenv("LUMETRA_ROOT", sb->root.c_str(), 1);
    ApplyTest::TearDown();
  }
  void write(const std::string &abs, const std::string &text, unsigned mode) {
    std::string path = root + abs;
    lm_make_dirs(path.substr(0, path.rfind('/')), 0755);
    ASSERT_EQ(lm_replace_file(path, text.data(), text.size(), mode), 0) << path;
  }
  std::string taken() {
    std::string got;
    (void)lm_read_file(log, got);
    unlink(log.c_str());
    return got;
  }
  std::string root, log;
};

bool has(const std::string &text, const std::string &line) {
  return text.find(line + "\n") != std::string::npos;
}

} // namespace

TEST_F(RootPath, ToolsBelowARootWithABlankAreReached) {
  ASSERT_NE(lm_root().find(' '), std::string::npos);

  // Ethernet: the apply command (its script first), firewall, addresses.
  LocationProfile p = profile("office", LINK_ETHERNET, false);
  p.FirewallEnabled = 1;
  lm_text_to_ip("10.0.0.5", p.IpAddress);
  add(p);
  // An address to clear and a dhcpcd manager to ask (its /proc entry below
  // the root): every stop line runs.
  lm_set_addr_reader([](const char *) { return true; });
  write("/proc/500/comm", "dhcpcd\n", 0644);
  write("/proc/500/cmdline", std::string("dhcpcd\0-b\0", 10), 0644);
  write("/proc/500/stat", "500 (dhcpcd) S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 1000 1000 100\n",
        0644);
  write("/proc/500/status", "Name:\tdhcpcd\nState:\tS (sleeping)\nPid:\t500\nUid:\t0\t0\t0\t0\n",
        0644);
  (void)taken();
  EXPECT_EQ(call_name(CMD_APPLYPFILE, "office").status(), 0u) << errorlog();
  // The on-screen script is started, not waited for.
  std::string got;
  (void)WaitFor([&] {
    got += taken();
    return has(got, "onscreen_lm.sh [stop]");
  });
  for (const char *line : {"onscreen_lm.sh [stop]", "dhcpcd [-x] [lmtest0]",
                           "ifconfig [lmtest0] [0.0.0.0]", "ifconfig [lmtest0] [up]",
                           "SuSEfirewall2 [start]", "ifconfig [lmtest0] [10.0.0.5]"})
    EXPECT_TRUE(has(got, line)) << line << "\n" << got;

  // Wireless stop, the radio and the network restart of the radio check.
  do_stop_wl();
  got = taken();
  for (const char *line : {"dhcpcd [-x] [wlan0]", "ifconfig [wlan0] [0.0.0.0]",
                           "iwconfig [wlan0] [essid] [off]"})
    EXPECT_TRUE(has(got, line)) << line << "\n" << got;
  lm_set_addr_reader(nullptr);

  // The adapter's configuration name and its description.
  char conf[256];
  EXPECT_EQ(lm_get_wl_conf(conf, "wlan0"), 0);
  (void)GetDescFromID("wlan0");
  got = taken();
  EXPECT_TRUE(has(got, "get_wlconf.sh [wlan0]")) << got;
  EXPECT_TRUE(has(got, "ifstatus [wlan0]")) << got;
  struct stat st;
  EXPECT_NE(stat((root + LM_MSG_FILE).c_str(), &st), 0) << "the scratch file is read and removed";
}
