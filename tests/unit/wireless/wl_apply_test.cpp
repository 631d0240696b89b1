// The wireless apply: radio check, iwconfig security, progress
// notifications, the failure endings, the stop path and the radio switch.
#include <signal.h>

#include <algorithm>
#include <map>

#include "common/fields.h"
#include "common/paths.h"
#include "courier/courier.h"
#include "daemon/monitor.h"
#include "daemon/store.h"
#include "daemon/wl_apply.h"
#include "libnetq/seams.h"
#include "tests/support/sysfs_trees.h"
#include "wl_fixture.h"

namespace {

// The short sleeps of a bounded wait that runs to its end (lm_wait_until).
std::vector<unsigned> full_wait(const std::vector<unsigned> &bounds) {
  // The sleeps double from 2 ms up to a cap of 50 ms, and the last one is cut to the bound: a
  // bound of 10 gives {2, 4, 4}, and a bound of 2000 gives 2, 4, 8, 16, 32, then 38 sleeps of 50
  // and a final 38.
  std::vector<unsigned> out;
  for (unsigned ms : bounds)
    for (unsigned waited = 0, slice = 2; waited < ms; slice = std::min(slice * 2, 50u)) {
      out.push_back(std::min(slice, ms - waited));
      waited += out.back();
    }
  return out;
}

// Prefix of every iwconfig line for the wireless interface, with the name quoted as the apply
// writes it.
const char *kIw = "/usr/sbin/iwconfig 'wlan0' ";

void set_wep_key(LocationProfile &p, int slot, const std::string &key) {
  // WEP keys sit in 32-byte slots of KeyMaterial, slot n at offset 32*n.
  lm_set_text(p.KeyMaterial + 32 * slot, 32, key);
}

// Current step and the six slot states of a progress record.
std::string shape(const ApplyProgress &a) {
  // A record at step 3 with slot states 1, 1, 1, -1, 0, 0 gives "3:111F00"; '?' marks any other
  // state value.
  std::string s = std::to_string(a.CurrentStep) + ":";
  for (int i = 0; i < 6; ++i) {
    int v = a.Steps[i].state;
    s += v == 1 ? '1' : v == -1 ? 'F' : v == 0 ? '0' : '?';
  }
  return s;
}

std::vector<std::string> shapes(const std::vector<ApplyProgress> &v) {
  std::vector<std::string> out;
  for (const auto &a : v)
    out.push_back(shape(a));
  return out;
}

} // namespace

using WlApply = WlTest;

// ---------------------------------------------------------------- iwconfig security

TEST_F(WlApply, WepTextKeyAtIndex2) {
  // A text key takes the slot named by WepKeyIndex: slot 2 "abcde" goes to the driver as
  // 6162636465 with flags 0x2000, and the "zzzzz" in slot 0 is ignored.
  LocationProfile p = wl_profile("cafe", "Cafe Net", SEC_WEP64);
  p.KeyFormat = 0;
  p.WepKeyIndex = 2;
  set_wep_key(p, 0, "zzzzz");
  set_wep_key(p, 2, "abcde");
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  auto l = lines();
  // The essid, then the key straight to the driver (no key in any line).
  int wep = index_of(l, std::string(kIw) + "essid 'Cafe Net'");
  ASSERT_NE(wep, -1) << testing::PrintToString(l);
  ASSERT_LT(wep + 1, static_cast<int>(l.size()));
  EXPECT_EQ(l[wep + 1], "SIOCSIWENCODE wlan0 flags 0x2000 key 6162636465");
  for (const auto &line : l)
    EXPECT_EQ(line.find("abcde"), std::string::npos) << line;
  int term = index_of(l, "wpa_cli terminate");
  ASSERT_NE(term, -1);
  // The supplicant is terminated before the essid is set.
  EXPECT_LT(term, wep);
}

// With a hexadecimal key slot 0 is used despite WepKeyIndex 2; its digits go to the driver as
// given, and shared authentication gives flags 0x4000.
TEST_F(WlApply, WepHexKeyUsesKey0AndSharedAuth) {
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_WEP128);
  p.KeyFormat = 1;
  p.WepKeyIndex = 2;
  p.WepAuthentication = 1;
  set_wep_key(p, 0, "0123456789");
  set_wep_key(p, 2, "ffffffffff");
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  auto l = lines();
  int essid = index_of(l, std::string(kIw) + "essid 'Cafe'");
  ASSERT_NE(essid, -1) << testing::PrintToString(l);
  ASSERT_LT(essid + 1, static_cast<int>(l.size()));
  EXPECT_EQ(l[essid + 1], "SIOCSIWENCODE wlan0 flags 0x4000 key 0123456789");
  for (const auto &line : l) // the hexadecimal line's " ap " has no address
    EXPECT_EQ(line.rfind(std::string(kIw) + "ap", 0), std::string::npos) << line;
}

TEST_F(WlApply, WepWithoutKeyIsOff) {
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_WEP64);
  // A WEP profile with an empty key is applied with key off and open.
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  EXPECT_NE(index_of(lines(), std::string(kIw) + "essid 'Cafe' key off open  "), -1)
      << testing::PrintToString(lines());
}

TEST_F(WlApply, OpenNetworkTerminatesTheSupplicantFirst) {
  // The running supplicant and a root wpa_supplicant of wlan0 that survives "wpa_cli terminate"
  // must both be ended before the open association: terminate, interface up, then essid, and a
  // SIGTERM to pid 31.
  tools.supplicant_running = true;
  // The supplicant that "wpa_cli terminate" did not end: root's, of wlan0.
  fake_proc({31, "wpa_supplicant", {"wpa_supplicant", "-B", "-i", "wlan0"}});
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  auto l = lines();
  int open = index_of(l, std::string(kIw) + "essid 'Cafe' key off ");
  ASSERT_NE(open, -1) << testing::PrintToString(l);
  EXPECT_EQ(l[open - 2], "wpa_cli terminate");
  EXPECT_EQ(l[open - 1], "/sbin/ifconfig 'wlan0' up");
  EXPECT_EQ(signals(), std::vector<std::string>{"SIGTERM 31"});
}

TEST_F(WlApply, AccessPointEntry) {
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, "Cafe");
  lm_set_text(ap.Address, "00:1A:2B:3C:4D:5E");
  // Open network: " ap " ends the command, without the address.
  LocationProfile open = wl_profile("cafe", "Cafe", SEC_NONE);
  // For an open network " ap " closes the essid line with no address; for a WEP text key the
  // address gets its own quoted ap line, right after the driver key request.
  ASSERT_EQ(do_wl_apply(&open, &ap), 0);
  EXPECT_NE(index_of(lines(), std::string(kIw) + "essid 'Cafe' key off  ap "), -1)
      << testing::PrintToString(lines());
  // WEP text key: the address follows.
  clear_lines();
  LocationProfile wep = wl_profile("cafe", "Cafe", SEC_WEP64);
  set_wep_key(wep, 0, "abcde");
  ASSERT_EQ(do_wl_apply(&wep, &ap), 0);
  auto l = lines();
  int essid = index_of(l, std::string(kIw) + "essid 'Cafe'");
  ASSERT_NE(essid, -1) << testing::PrintToString(l);
  ASSERT_LT(essid + 2, static_cast<int>(l.size()));
  EXPECT_EQ(l[essid + 1], "SIOCSIWENCODE wlan0 flags 0x2000 key 6162636465");
  EXPECT_EQ(l[essid + 2], std::string(kIw) + "ap '00:1A:2B:3C:4D:5E'");
}

TEST_F(WlApply, WepKeyMaskedInTrace) {
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_WEP64);
  set_wep_key(p, 0, "s3cr3");
  // With debugging on, the trace gives only the key's length, interface and authentication mode,
  // never the key text.
  lm_set_debug(1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  std::string trace = testing::internal::GetCapturedStderr();
  lm_set_debug(0);
  EXPECT_EQ(trace.find("s3cr3"), std::string::npos);
  EXPECT_NE(trace.find("wep key: 5 bytes to wlan0, open"), std::string::npos) << trace;
}

// ---------------------------------------------------------------- the whole apply

TEST_F(WlApply, SuccessfulWpaApply) {
  // Eight progress records, each sent to all programs: the first has no step done, each later one
  // marks one more step, and the record at step 3 appears twice; the six step ids run 1 to 6.
  tools.status = {wpa_out::kCompleted};
  LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
  lm_set_text(p.KeyMaterial, "secret pass");
  ASSERT_EQ(lm_wl_apply(&p, nullptr), 0);

  int to_all = 0;
  auto prog = progress(&to_all);
  EXPECT_EQ(shapes(prog),
            std::vector<std::string>({"0:000000", "1:100000", "2:110000", "3:111000", "3:111000",
                                      "4:111100", "5:111110", "5:111111"}));
  EXPECT_EQ(to_all, 8) << "every step goes to all programs";
  ASSERT_FALSE(prog.empty());
  EXPECT_EQ(prog[0].StepCount, 6);
  EXPECT_STREQ(prog[0].ProfileName, "office");
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(prog[0].Steps[i].id, i + 1);

  // The single 3000 ms sleep is the link check; the stop that runs first waits for nothing,
  // because no process is left.
  EXPECT_EQ(sleeps(), std::vector<unsigned>({3000})) << "link check; the stop waits for nothing";
  auto l = lines();
  EXPECT_NE(index_of(l, std::string(kIw) + "mode managed"), -1);
  // A static address, because UseDhcp is not set; the quality is read once because the first read
  // is already non-zero.
  EXPECT_NE(index_of(l, "/sbin/ifconfig 'wlan0' '10.0.0.5'"), -1) << "static address";
  EXPECT_EQ(quality_reads, 1);
  // A success leaves its mark in four places: the setting file, current slots 1 and -1, s_link_wl
  // at 0, and a running status monitor.
  EXPECT_NE(setting().find("curProfile=office\n"), std::string::npos);
  EXPECT_EQ(get_cur_name(1), "office");
  EXPECT_EQ(get_cur_name(-1), "office");
  EXPECT_EQ(s_link_wl, 0) << "recorded as connected";
  EXPECT_TRUE(lm_status_thread_running()) << "the monitor runs again";
  EXPECT_TRUE(errorlog().empty()) << errorlog();
}

TEST_F(WlApply, AdHocModeAndOrderOfVpnFirewallDns) {
  // Ad-hoc mode with channel 11, and the profile's own VPN, firewall and one DNS server, which
  // must run in that order: VPN, then firewall, then the resolver change.
  LocationProfile p = wl_profile("meet", "Meeting", SEC_NONE);
  p.ConnectionType = 1;
  p.AdHocChannel = 11;
  p.VpnEnabled = 1;
  lm_set_text(p.VpnProgram, "/usr/bin/vpnc office");
  p.FirewallEnabled = 1;
  p.AutoDns = 0;
  p.DnsCount = 1;
  lm_text_to_ip("10.0.0.53", p.DnsServers[0]);
  ASSERT_EQ(do_wl_apply(&p, nullptr), 0);
  auto l = lines();
  int vpn = index_of(l, "/usr/bin/vpnc office");
  int fw = index_of(l, "/sbin/SuSEfirewall2 start");
  int dns = -1;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].find("modify_resolvconf") != std::string::npos) dns = static_cast<int>(i);
  ASSERT_NE(vpn, -1);
  EXPECT_LT(vpn, fw);
  EXPECT_LT(fw, dns);
  EXPECT_NE(index_of(l, std::string(kIw) + "mode Ad-Hoc channel 11"), -1);
}

// A profile's firewall that does not start fails the settings step and the
// apply, with the firewall script's exit status in the error log.
TEST_F(WlApply, FirewallThatDoesNotStartFailsTheSettingsStep) {
  std::vector<std::string> ran;
  // The firewall start returns 3 << 8, a wait status whose exit code is 3, which the log reports
  // as "ended with 3".
  lm_set_cmd_runner([&ran](const std::string &l) {
    ran.push_back(lm_strip_root(l));
    return l.find("SuSEfirewall2 start") != std::string::npos ? 3 << 8 : 0;
  });
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  p.FirewallEnabled = 1;
  EXPECT_EQ(lm_wl_apply(&p, nullptr), -1);
  // The progress stops at step 1 with slot 2 failed, and the firewall line is the last command: no
  // association and no address follow it.
  EXPECT_EQ(shapes(progress()), std::vector<std::string>({"0:000000", "1:100000", "1:1F0000"}));
  EXPECT_EQ(count_in_log("the profile's firewall did not start: /sbin/SuSEfirewall2 start ended "
                         "with 3 (nft is missing: install nftables)"),
            1);
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back(), "/sbin/SuSEfirewall2 start &>/dev/null")
      << "nothing after it: no association, no address without the firewall";
}

TEST_F(WlApply, LinkNotActiveRestartsTheNetworkOnce) {
  // Flag 1 means the wireless link is not active: the apply restarts the network once, brings both
  // interfaces up, sleeps 2000 ms and returns -1 without associating.
  set_flag(1);
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  EXPECT_EQ(do_wl_apply(&p, nullptr), -1);
  EXPECT_EQ(lines(),
            std::vector<std::string>({"/etc/init.d/network restart", "/sbin/ifconfig 'wlan0' up",
                                      "/sbin/ifconfig 'lmteth0' up"}));
  EXPECT_EQ(sleeps(), std::vector<unsigned>({2000}));
  EXPECT_EQ(count_in_log("lm wl link noactive!"), 1);
}

// ---------------------------------------------------------------- failures

TEST_F(WlApply, RadioOffSendsTwoProgressRecordsToLmback) {
  // An rf_kill value of 2 is an off radio: only two progress records go out, both only to lmback,
  // the flag becomes -1, no command runs, and no profile becomes current.
  sb->write("/sys/bus/pci/drivers/ipw3945/0000:02:00.0/rf_kill", "2\n");
  tools.supplicant_running = true;
  LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
  EXPECT_EQ(lm_wl_apply(&p, nullptr), -1);
  int to_all = -1;
  auto prog = progress(&to_all);
  EXPECT_EQ(shapes(prog), std::vector<std::string>({"0:000000", "0:F00000"}));
  EXPECT_EQ(to_all, 0) << "both only to lmback";
  EXPECT_EQ(lm_get_wl_flag(), -1);
  EXPECT_EQ(count_in_log("the wireless radio is off"), 1);
  EXPECT_EQ(count_in_log("lm wl link noactive!"), 1);
  EXPECT_EQ(count_in_log("do_wl_apply: apply wl err"), 1);
  EXPECT_TRUE(lines().empty()) << testing::PrintToString(lines());
  EXPECT_TRUE(lm_status_thread_running());
  EXPECT_TRUE(get_cur_name(1).empty());
}

TEST_F(WlApply, FailureTable) {
  struct Row {
    const char *name;
    std::function<void(LocationProfile &)> setup;
    std::string last_shape;
    std::vector<std::pair<std::string, int>> log; // line, times
  };
  const Row rows[] = {
      {"configuration can't be written",
       [this](LocationProfile &) {
         remove_tree(sb->path("/etc"));
         sb->write("/etc", "not a folder");
       },
       "3:111F00",
       {{"create wpa config file err!", 1},
        {"apply WPA profile err", 1},
        {"do_wl_apply: apply wl err", 1}}},
      {"supplicant never succeeds",
       [this](LocationProfile &) { tools.status = {wpa_out::kDisconnected}; },
       "3:111F00",
       {{"wpa_supplicant try too many times restart it", 2},
        {"apply WPA profile err", 2},
        {"do_wl_apply: apply wl err", 1}}},
      {"supplicant refuses the new passphrase (it keeps the old one and associates)",
       [this](LocationProfile &) {
         tools.status = {wpa_out::kCompleted};
         tools.refuse = "SET_NETWORK 0 psk ";
       },
       "3:111F00",
       {{"wpa_supplicant refused the psk setting", 1},
        {"secret pass", 0},
        {"do_wl_apply: apply wl err", 1}}},
      {"no link quality",
       [this](LocationProfile &) {
         tools.status = {wpa_out::kCompleted};
         quality = 0;
       },
       "5:11111F",
       {{"the wireless signal strength is 0", 1}, {"do_wl_apply: apply wl err", 1}}},
      {"no DHCP address",
       [this](LocationProfile &p) {
         tools.status = {wpa_out::kCompleted};
         p.UseDhcp = 1;
       },
       "5:11111F",
       {{"can not get the right ip", 2}, {"do_wl_apply: apply wl err", 1}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh fixture, so the state of one row can't reach the next.
    TearDown();
    SetUp();
    LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
    lm_set_text(p.KeyMaterial, "secret pass");
    row.setup(p);
    EXPECT_EQ(lm_wl_apply(&p, nullptr), -1);
    auto prog = progress();
    ASSERT_FALSE(prog.empty());
    EXPECT_EQ(shape(prog.back()), row.last_shape);
    for (const auto &[text, times] : row.log)
      EXPECT_EQ(count_in_log(text), times) << text;
    EXPECT_TRUE(lm_status_thread_running());
    // Every failure ends the same way: the monitor runs again, m_iWaitResult is 45,
    // m_bApplyprofile is 0, and the profile is not stored as current.
    EXPECT_EQ(m_iWaitResult, 45);
    EXPECT_EQ(m_bApplyprofile, 0);
    EXPECT_EQ(setting().find("curProfile=office"), std::string::npos);
  }
}

TEST_F(WlApply, QualityIsReadFiveTimesTwoSecondsApart) {
  // With quality 0 the link is read five times, with a 2000 ms sleep before each read.
  quality = 0;
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  EXPECT_EQ(do_wl_apply(&p, nullptr), -1);
  EXPECT_EQ(quality_reads, 5);
  auto s = sleeps();
  EXPECT_EQ(std::count(s.begin(), s.end(), 2000u), 5);
}

// DHCP is tried with -t 30 and then -t 60; after both fail the interface is brought up again,
// which is the last line.
TEST_F(WlApply, DhcpTriesThirtyThenSixtySeconds) {
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  p.UseDhcp = 1;
  EXPECT_EQ(do_wl_apply(&p, nullptr), -1);
  auto l = lines();
  int first = index_of(l, "/sbin/dhcpcd -C -D -K --nodelay -t 30 'wlan0'");
  int second = index_of(l, "/sbin/dhcpcd -C -D -K --nodelay -t 60 'wlan0'");
  ASSERT_NE(first, -1) << testing::PrintToString(l);
  ASSERT_GT(second, first);
  EXPECT_EQ(l.back(), "/sbin/ifconfig 'wlan0' up");
}

// A profile with DNS servers of its own keeps them on wireless as on
// Ethernet: dhcpcd is told not to run its resolver hook.
TEST_F(WlApply, OwnDnsSettingsKeepTheDhcpClientOffTheResolverFile) {
  // AutoDns 0 with a server of its own adds "-C resolv.conf" to both dhcpcd attempts, so the DHCP
  // client leaves the resolver file alone.
  LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
  p.UseDhcp = 1;
  p.AutoDns = 0;
  p.DnsCount = 1;
  lm_text_to_ip("192.0.2.53", p.DnsServers[0]);
  EXPECT_EQ(do_wl_apply(&p, nullptr), -1); // no address here
  auto l = lines();
  EXPECT_NE(index_of(l, "/sbin/dhcpcd -C -D -K --nodelay -t 30 -C resolv.conf 'wlan0'"), -1)
      << testing::PrintToString(l);
  EXPECT_NE(index_of(l, "/sbin/dhcpcd -C -D -K --nodelay -t 60 -C resolv.conf 'wlan0'"), -1);
}

// ---------------------------------------------------------------- stop

// The stop waits (2 s at most for the dhclient of its pid file, 3 s at most
// for the DHCP clients and ifplugd it ends) only for root's processes of the
// interface that are still there, and kills (logged) what is left; the
// process table is the sandbox's <root>/proc.
TEST_F(WlApply, StopTakesTheAdapterDown) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> pidfiles;
    std::vector<FakeProc> procs;
    std::vector<unsigned> waits; // bounds of the waits that run out
    std::vector<std::string> signals;
    bool x_asked = false; // "dhcpcd -x": only for a dhcpcd found by no pid file
  };
  // The signals the fake processes ignore, so only SIGKILL ends them.
  const std::vector<int> deaf = {SIGHUP, SIGTERM};
  // Each case turns its waits into the sleeps of full_wait; a process that is gone, or belongs to
  // another interface, costs no wait and no signal.
  const Case cases[] = {
      {"nothing left", {}, {}, {}, {}},
      {"a pid file whose dhclient is gone", {{"/var/run/dhclient-wlan0.pid", "77\n"}}, {}, {}, {}},
      {"a dhclient that does not end",
       {{"/var/run/dhclient-wlan0.pid", "77\n"}},
       {{77, "dhclient", {"dhclient", "wlan0"}, 0, deaf}},
       {2000, 3000},
       {"SIGHUP 77", "SIGKILL 77"}},
      {"an ifplugd of another interface", {}, {{77, "ifplugd", {"ifplugd", "-i", "eth0"}}}, {}, {}},
      {"an ifplugd of this interface",
       {},
       {{77, "ifplugd", {"ifplugd", "-i", "wlan0"}}},
       {},
       {"SIGTERM 77"}},
      {"dhcpcd of this interface that does not end",
       {{"/run/dhcpcd/wlan0.pid", "77\n"}},
       {{77, "dhcpcd", {"dhcpcd: wlan0 [ip4]"}, 0, deaf}},
       {3000},
       {"SIGTERM 77", "SIGKILL 77"}},
      {"dhcpcd the daemon knows nothing of",
       {},
       {{77, "dhcpcd", {"dhcpcd: wlan0 [ip4]"}, 0, deaf}},
       {},
       {},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const auto &[path, text] : c.pidfiles)
      sb->write(path, text);
    for (const FakeProc &f : c.procs)
      fake_proc(f);
    LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
    // Both current slots hold the wireless profile and the setting file names it: the stop must
    // clear curProfile but keep the rf line.
    set_cur_profile(1, &p);
    set_cur_profile(-1, &p);
    sb->write("/opt/orvex/lm/cfg/setting.conf", "curProfile=cafe\nrf=0\n", 0666);
    do_stop_wl();
    std::vector<std::string> want = {W("disconnect"), "/sbin/ifconfig 'wlan0' 0.0.0.0",
                                     "/sbin/ifconfig 'wlan0' up", std::string(kIw) + "essid off"};
    // The dhcpcd -x line goes right after the first expected line, and only when no pid file
    // accounts for that dhcpcd.
    if (c.x_asked) want.insert(want.begin() + 1, "/sbin/dhcpcd -x 'wlan0'");
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(sleeps(), full_wait(c.waits));
    EXPECT_EQ(signals(), c.signals);
    EXPECT_EQ(setting(), "curProfile=\nrf=0\n");
    EXPECT_TRUE(get_cur_name(1).empty());
    EXPECT_TRUE(get_cur_name(-1).empty());
    EXPECT_EQ(s_link_wl, 1);
  }
}

TEST_F(WlApply, StopKeepsAnotherCurrentProfile) {
  // Slot 1 holds the wireless profile and slot -1 an Ethernet one; stopping the wireless side
  // clears slot 1 only.
  LocationProfile wl = wl_profile("cafe", "Cafe", SEC_NONE);
  LocationProfile eth = profile("office");
  set_cur_profile(1, &wl);
  set_cur_profile(-1, &eth);
  do_stop_wl();
  EXPECT_TRUE(get_cur_name(1).empty());
  EXPECT_EQ(get_cur_name(-1), "office");
}

TEST_F(WlApply, StopProfileByLinkType) {
  // An Ethernet profile stops only lmteth0, a wireless one only wlan0, an automatic one both; a
  // name that isn't stored, or null, returns -1.
  for (auto p : {profile("wired", LINK_ETHERNET), wl_profile("air", "Air", SEC_NONE),
                 profile("auto", LINK_AUTO)}) {
    ASSERT_EQ(save(p).status(), ST_OK);
  }
  struct Case {
    const char *name;
    int result;
    bool eth, wl;
  } cases[] = {{"wired", 0, true, false},
               {"air", 0, false, true},
               {"auto", 0, true, true},
               {"nobody", -1, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clear_lines();
    EXPECT_EQ(lm_stop_profile(c.name), c.result);
    auto l = lines();
    EXPECT_EQ(index_of(l, "/sbin/ifconfig 'lmteth0' up") != -1, c.eth);
    EXPECT_EQ(index_of(l, "/sbin/ifconfig 'wlan0' 0.0.0.0") != -1, c.wl);
  }
  EXPECT_EQ(lm_stop_profile(nullptr), -1);
}

// ---------------------------------------------------------------- radio switch

// The kernel's rfkill class (recorded trees) gives the same characters, and
// is read before the old driver's files.
TEST_F(WlApply, RfkillClass) {
  // Every tree is paired with an rf_kill file of "3", which alone would give '3' and a flag of -1;
  // the results follow the tree, so the class is read first.
  struct Case {
    systree::Files tree;
    int result, flag;
  } cases[] = {
      {systree::ThinkPad(), '0', 0},
      {systree::ThinkPad(1, 0), '1', 1},
      {systree::ThinkPad(0, 1), '2', -1},
      {systree::IdeaPad(1, 0), '1', 1},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    for (const auto &[path, content] : c.tree)
      sb->write(path, content);
    sb->write("/sys/bus/pci/drivers/ipw3945/0000:02:00.0/rf_kill", "3\n");
    set_flag(0);
    EXPECT_EQ(get_rf_status(), c.result);
    EXPECT_EQ(lm_get_wl_flag(), c.flag);
  }
}

TEST_F(WlApply, RfKillFile) {
  struct Case {
    // '0' and '1' set the flag to 0 and 1; '2' and '3' set it to -1 and log an off radio once;
    // with no file the answer is -1 and the flag keeps its 0.
    const char *content; // nullptr: no file
    int result, flag;
    bool logged;
  } cases[] = {
      {"0\n", '0', 0, false}, {"1\n", '1', 1, false},  {"2\n", '2', -1, true},
      {"3\n", '3', -1, true}, {nullptr, -1, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no file");
    TearDown();
    SetUp();
    if (c.content) sb->write("/sys/bus/pci/drivers/ipw3945/0000:02:00.0/rf_kill", c.content);
    set_flag(0);
    EXPECT_EQ(get_rf_status(), c.result);
    EXPECT_EQ(lm_get_wl_flag(), c.flag);
    EXPECT_EQ(count_in_log("the wireless radio is off"), c.logged ? 1 : 0);
  }
}
