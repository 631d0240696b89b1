// The adapters the daemon works on: a kind the machine lacks runs nothing
// (no command line names an empty interface) and fails where it was asked
// for; a wired adapter that comes later (a dock) is taken up, one that goes
// reads as "no link".
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/adapters.h"
#include "daemon/eth_apply.h"
#include "daemon/monitor.h"
#include "daemon/startup.h"
#include "daemon/state.h"
#include "daemon/wl_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "support/sysfs_trees.h"

namespace {

const char *kWirelessList =
    "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";

// An interface word that is empty: '' as a word, or an empty name in a
// per-interface file name (dhclient-.pid).
bool names_empty_interface(const std::string &line) {
  return line.find(" ''") != std::string::npos || line.find("-.pid") != std::string::npos;
}

bool has(const std::vector<std::string> &lines, const std::string &what) {
  for (const std::string &l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

std::string current_eth() {
  char eth[32];
  lm_eth_copy(eth);
  return eth;
}

class Adapters : public ApplyTest {
protected:
  void SetUp() override {
    ApplyTest::SetUp();
    // Pipe commands (get_wlconf.sh) are recorded too.
    lm_set_pipe_runner([this](const std::string &l, std::string &out) {
      out.clear();
      std::lock_guard<std::mutex> g(cmd_mutex);
      cmds.push_back(lm_strip_root(l));
      return 0;
    });
    lm_eth_set("");
    memset(m_wl_id, 0, sizeof m_wl_id);
    // The wireless configuration script runs for real (not through the
    // runner): a stand-in that notes its argument.
    sb->write(LM_GET_WLCONF_SCRIPT, "#!/bin/bash\necho \"[$1]\" >>\"$LUMETRA_ROOT/wlconf-calls\"\n",
              0755);
  }
  std::string wlconf_calls() {
    return sb->exists("/wlconf-calls") ? sb->read("/wlconf-calls") : "";
  }
  void TearDown() override {
    memset(m_wl_id, 0, sizeof m_wl_id);
    ApplyTest::TearDown();
  }
  // The machine's adapters: eth0 a built-in card, wlan0 a wireless one.
  void Machine(bool eth, bool wl) {
    using systree::If;
    std::vector<systree::NetIf> ifs{
        {"lo", If::Loopback}, {"docker0", If::Bridge}, {"veth1a2b", If::Veth}};
    if (eth) ifs.push_back({"eth0", If::Pci});
    if (wl) ifs.push_back({"wlan0", If::Wireless});
    for (const auto &[path, text] : systree::Net(ifs))
      sb->write(path, text);
    sb->write("/proc/net/wireless", std::string(kWirelessList) +
                                        (wl ? "wlan0: 0000   54.  -56.  -256  0 0 0 0 0 0\n" : ""));
  }
  void ExpectNoEmptyInterface(const std::string &when) {
    for (const std::string &l : commands())
      EXPECT_FALSE(names_empty_interface(l)) << when << ": " << l;
  }
};

// Start-up, the radio commands and the stop paths an automatic profile's
// fall-back runs, on machines that lack one kind of adapter or both.
TEST_F(Adapters, AMissingAdapterRunsNothingAndFailsWhereAskedFor) {
  struct Case {
    const char *what;
    bool eth, wl;
  } cases[] = {
      {"no wireless adapter", true, false},
      {"no wired adapter", false, true},
      {"no adapter at all", false, false},
      {"both adapters", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lm_eth_set("");
    memset(m_wl_id, 0, sizeof m_wl_id);
    Machine(c.eth, c.wl);

    clear_commands();
    unlink(sb->path("/wlconf-calls").c_str());
    ASSERT_EQ(lm_init_connection(), 0);
    EXPECT_EQ(current_eth(), c.eth ? "eth0" : "");
    EXPECT_EQ(wlconf_calls(), c.wl ? "[wlan0]\n" : "");
    auto start = commands();
    EXPECT_EQ(has(start, "/sbin/ifconfig 'eth0' up"), c.eth);
    EXPECT_EQ(has(start, "/sbin/ifconfig 'wlan0' up"), c.wl);
    EXPECT_EQ(has(start, "iwconfig 'wlan0' txpower on"), c.wl);
    ExpectNoEmptyInterface("start-up");

    for (uint32_t code : {CMD_ENABLE_WIRELESS, CMD_DISABLE_WIRELESS}) {
      clear_commands();
      Reply r = call(code);
      EXPECT_EQ(r.status(), c.wl ? ST_OK : ST_FAILED) << "command " << code;
      EXPECT_EQ(commands().empty(), !c.wl) << "command " << code;
      ExpectNoEmptyInterface("command " + std::to_string(code));
    }

    // An automatic profile falls back from one adapter to the other by
    // stopping the first.
    clear_commands();
    do_stop_eth();
    do_stop_wl();
    auto stops = commands();
    EXPECT_EQ(has(stops, "ifconfig 'eth0' up"), c.eth);
    EXPECT_EQ(has(stops, "iwconfig 'wlan0' essid off"), c.wl);
    ExpectNoEmptyInterface("stop");
  }
}

// Start-up serves requests as soon as the tables are loaded and the links
// read: no pause before that on a machine without a wireless adapter (no
// scan to retry). Before the last profile is applied again it waits for the
// adapters that profile may use (the wired link here), three seconds at
// most, with requests already served.
TEST_F(Adapters, StartUpServesAtOnceAndWaitsOnlyForTheReapplysAdapters) {
  struct Case {
    const char *what;
    const char *cur;  // "curProfile=" value
    int cable;        // link reading: 0 link, 1 none
    unsigned wait_ms; // waited before the re-apply
  } cases[] = {
      {"no profile to apply again", "", 0, 0},
      {"wired profile, cable in", "office", 0, 0},
      {"wired profile, cable out", "office", 1, 3000},
      {"wireless profile, no wireless adapter", "cafe", 1, 0},
  };
  Machine(true, false);
  add(profile("office", LINK_ETHERNET, false));
  add(profile("cafe", LINK_WIRELESS, false, "cafe-net"));
  // Sleeps go into the command record, with whether requests were held and
  // whether the re-apply had begun (it logs the profile's name first).
  const std::string log = "/opt/orvex/lm/errorlog.txt";
  lm_set_sleeper([this, log](unsigned ms) {
    bool applying = sb->exists(log) && sb->read(log).find("current profile: ") != std::string::npos;
    std::lock_guard<std::mutex> g(cmd_mutex);
    cmds.push_back("sleep " + std::to_string(ms) + (getMsgMutex() ? " held" : "") +
                   (applying ? " applying" : ""));
    return true;
  });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sb->write("/opt/orvex/lm/cfg/setting.conf", std::string("curProfile=") + c.cur + "\nrf=0\n",
              0666);
    unlink(sb->path(log).c_str());
    lm_eth_set("");
    memset(m_wl_id, 0, sizeof m_wl_id);
    link = c.cable;
    clear_commands();
    setMsgMutex(1); // as locd joins the bus
    ASSERT_EQ(lm_init_connection(), 0);
    EXPECT_EQ(getMsgMutex(), 0);

    unsigned waited = 0;
    for (const std::string &l : commands()) {
      if (l.rfind("sleep ", 0) != 0 || l.find("applying") != std::string::npos) continue;
      EXPECT_EQ(l.find("held"), std::string::npos) << "requests held during " << l;
      waited += static_cast<unsigned>(std::stoul(l.substr(6)));
    }
    EXPECT_EQ(errorlog().find(std::string("current profile: ") + c.cur) != std::string::npos,
              *c.cur != 0);
    EXPECT_EQ(waited, c.wait_ms);
    stopStatusThread();
  }
}

// An automatic profile applied on a machine without a wired adapter: the
// wireless side is tried, the wired one never named.
TEST_F(Adapters, AutomaticProfileWithoutWiredAdapter) {
  Machine(false, false);
  ASSERT_EQ(lm_init_connection(), 0);
  add(profile("roam", LINK_AUTO));
  link = 0; // any interface asked would report a link
  clear_commands();
  Reply r = call_name(CMD_APPLYPFILE, "roam");
  EXPECT_EQ(r.status(), ST_FAILED);
  ExpectNoEmptyInterface("apply");
}

// A dock: the wired adapter comes after start-up, is brought up and named
// in the status record; when it goes, the link reads as gone and nothing is
// run for it; it comes back.
TEST_F(Adapters, WiredAdapterThatComesAndGoes) {
  using systree::If;
  Machine(false, true);
  ASSERT_EQ(lm_init_connection(), 0);
  ASSERT_EQ(current_eth(), "");
  link = 0;
  ASSERT_EQ(startStatusThread(), 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    clear_commands();
    for (const auto &[path, text] : systree::Net(
             {{"lo", If::Loopback}, {"wlan0", If::Wireless}, {"enx00e04c680001", If::Usb}}))
      sb->write(path, text);
    lm_adapters_changed();
    lm_monitor_wake();
    ASSERT_TRUE(WaitFor([] { return current_eth() == "enx00e04c680001"; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return has(commands(), "/sbin/ifconfig 'enx00e04c680001' up"); }));
    ASSERT_TRUE(WaitFor([] { return lm_get_eth_mutex() == 0; }, 5000));
    {
      std::lock_guard<std::mutex> l(mutex_pswitch);
      // The record's field holds 7 characters of the name.
      EXPECT_EQ(std::string(pstatus.adapters[0].Interface),
                std::string("enx00e04c680001").substr(0, sizeof pstatus.adapters[0].Interface - 1));
    }

    // The dock is unplugged.
    for (const auto &[path, text] : systree::Net({{"lo", If::Loopback}, {"wlan0", If::Wireless}}))
      sb->write(path, text);
    lm_adapters_changed();
    lm_monitor_wake();
    ASSERT_TRUE(WaitFor([] { return current_eth().empty(); }, 5000));
    ASSERT_TRUE(WaitFor([] { return lm_get_eth_mutex() == 1; }, 5000)) << "no adapter is no link";
    {
      std::lock_guard<std::mutex> l(mutex_pswitch);
      EXPECT_STREQ(pstatus.adapters[0].Interface, "");
    }
    EXPECT_TRUE(WaitFor([] { return s_link_eth == 3; }));
    ExpectNoEmptyInterface("dock gone");
  }
}

} // namespace
