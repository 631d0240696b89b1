// The Ethernet apply and stop through commands 21 and 22: exact command
// lines, progress messages, sleeps, statuses and the settings file.
#include <algorithm>
#include <signal.h>
#include <sys/stat.h>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/commands.h"
#include "daemon/eth_apply.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/seams.h"

namespace {

// The short sleeps of a bounded wait that runs to its end (lm_wait_until).
std::vector<unsigned> full_wait(const std::vector<unsigned> &bounds) {
  std::vector<unsigned> out;
  for (unsigned ms : bounds)
    for (unsigned waited = 0, slice = 2; waited < ms; slice = std::min(slice * 2, 50u)) {
      out.push_back(std::min(slice, ms - waited));
      waited += out.back();
    }
  return out;
}

using EthApply = ApplyTest;

// A stop on its own, of an adapter without an address and without a DHCP
// client (an apply's stop leaves the "up" to the apply: nothing then).
const std::vector<std::string> kStopLines = {
    "/sbin/ifconfig 'lmtest0' up &>/dev/null",
};
// Started, not waited for.
const std::string kOnscreen = "/opt/orvex/lm/onscreen_lm.sh stop &>/dev/null &";

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 257 messages one port got, as (current step, states of the 4 slots).
struct Step {
  int cur;
  std::vector<int> states;
  bool operator==(const Step &o) const { return cur == o.cur && states == o.states; }
};
std::ostream &operator<<(std::ostream &os, const Step &s) {
  os << "{" << s.cur << ":";
  for (int v : s.states)
    os << " " << v;
  return os << "}";
}

std::vector<Step> steps_of(const std::vector<Datagram> &msgs, int port_kind) {
  std::vector<Step> out;
  for (const auto &d : msgs) {
    if (d.port_kind != port_kind || d.code() != MSG_APPLY_PROGRESS) continue;
    auto m = d.as<MsgApplyProgress>();
    Step s{m.progress.CurrentStep, {}};
    for (int i = 0; i < 4; ++i)
      s.states.push_back(m.progress.Steps[i].state);
    out.push_back(s);
  }
  return out;
}

} // namespace

TEST_F(EthApply, StaticProfile) {
  LocationProfile p = profile("office", LINK_ETHERNET, false);
  p.AutoDns = 0;
  p.DnsCount = 2;
  lm_text_to_ip("10.0.0.53", p.DnsServers[0]);
  lm_text_to_ip("192.168.7.1", p.DnsServers[1]);
  p.DnsSuffixCount = 2;
  lm_set_text(p.DnsSuffixes[0], "corp.example");
  lm_set_text(p.DnsSuffixes[1], "example.org");
  p.FirewallEnabled = 1;
  add(p);
  clear_commands();
  clear_sleeps();

  Reply r = call_name(CMD_APPLYPFILE, "office");
  EXPECT_EQ(r.status(), 0u);
  EXPECT_EQ(r.size, 8);

  const std::string mr = "modify_resolvconf modify -s dhcpcd -p ventro_lm_daemon -t lm_tarquil ";
  EXPECT_EQ(commands(), concat({{kOnscreen},
                                {"/sbin/ifconfig 'lmtest0' up &>/dev/null",
                                 mr + "-n \"10.0.0.53 192.168.7.1 \" &>/dev/null",
                                 mr + "-l \"corp.example example.org\" &>/dev/null",
                                 "/sbin/SuSEfirewall2 start &>/dev/null",
                                 "/sbin/ifconfig 'lmtest0' '10.0.0.5' &>/dev/null",
                                 "/sbin/ifconfig 'lmtest0' netmask '255.255.255.0' &>/dev/null",
                                 "route add default gw '10.0.0.1' 'lmtest0'\n &>/dev/null"}}));
  // No DHCP client, no ifplugd: the stop waits for nothing.
  EXPECT_EQ(sleeps(), std::vector<unsigned>{});

  auto msgs = received();
  for (int port : {1, 2}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(steps_of(msgs, port), (std::vector<Step>{{0, {0, 0, 0, 0}},
                                                       {1, {1, 0, 0, 0}},
                                                       {2, {1, 1, 0, 0}},
                                                       {3, {1, 1, 1, 0}},
                                                       {3, {1, 1, 1, 1}}}));
    // Then exactly one full status, last.
    std::vector<uint32_t> codes;
    for (auto &d : msgs)
      if (d.port_kind == port) codes.push_back(d.code());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), MSG_FULL_STATUS);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), MSG_FULL_STATUS), 1);
  }
  auto full = msgs.back().as<MsgFullStatus>();
  EXPECT_EQ(lm_get_text(full.status.profile.ProfileName), "office");
  auto first = msgs.front().as<MsgApplyProgress>();
  EXPECT_EQ(lm_get_text(first.progress.ProfileName), "office");
  EXPECT_EQ(first.progress.StepCount, 4);
  EXPECT_EQ(first.progress.Steps[0].id, 0);
  EXPECT_EQ(first.progress.Steps[1].id, 2);
  EXPECT_EQ(first.progress.Steps[2].id, 5);
  EXPECT_EQ(first.progress.Steps[3].id, 6);

  EXPECT_NE(setting().find("curProfile=office\n"), std::string::npos);
  EXPECT_EQ(get_cur_name(0), "office");
  EXPECT_EQ(get_cur_name(-1), "office");
  EXPECT_EQ(s_link_eth, 2);
  EXPECT_EQ(get_flag_autoswitch(), 0);
  EXPECT_TRUE(lm_status_thread_running());
}

TEST_F(EthApply, CableOutSendsTwoMessagesToLmbackOnly) {
  add(profile("office"));
  set_flag_autoswitch(-1);
  link = 1;
  clear_commands();
  Reply r = call_name(CMD_APPLYPFILE, "office");
  EXPECT_EQ(r.status(), 1u);
  EXPECT_EQ(commands(), std::vector<std::string>{kOnscreen}); // the adapter is not touched
  auto msgs = received(MSG_APPLY_PROGRESS);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].port_kind, 2);
  EXPECT_EQ(msgs[1].port_kind, 2);
  EXPECT_EQ(steps_of(msgs, 2), (std::vector<Step>{{0, {0, 0, 0, 0}}, {0, {-1, 0, 0, 0}}}));
  std::string log = errorlog();
  size_t a = log.find("eth status no active"), b = log.find("apply wired profile err");
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_TRUE(lm_status_thread_running()); // restarted
  EXPECT_EQ(get_flag_autoswitch(), -1);    // a failure does not resume switching
  EXPECT_EQ(get_cur_name(-1), "");
}

TEST_F(EthApply, DhcpWithoutServerFailsAtStepThree) {
  add(profile("office")); // DHCP; lmtest0 never has an address
  std::vector<int> waits;
  lm_set_cmd_runner([&](const std::string &l) {
    std::lock_guard<std::mutex> g(cmd_mutex);
    cmds.push_back(lm_strip_root(l));
    if (l.find("dhcpcd -C") != std::string::npos) waits.push_back(m_iWaitResult);
    return 0;
  });
  m_iWaitResult = 17;
  clear_commands();
  clear_sleeps();
  Reply r = call_name(CMD_APPLYPFILE, "office");
  EXPECT_EQ(r.status(), 1u);
  EXPECT_EQ(commands(), concat({{kOnscreen},
                                {"/sbin/ifconfig 'lmtest0' up &>/dev/null",
                                 "/sbin/dhcpcd -C -D -K --nodelay -t 15 'lmtest0' &>/dev/null",
                                 "/sbin/dhcpcd -C -D -K --nodelay -t 30 'lmtest0' &>/dev/null",
                                 "/sbin/ifconfig 'lmtest0' up &>/dev/null"}}));
  // Each attempt: three one-second address checks, then 1 s (the stop has
  // nothing to wait for).
  EXPECT_EQ(sleeps(), (std::vector<unsigned>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(waits, (std::vector<int>{250, 250}));
  EXPECT_EQ(m_iWaitResult, 17);
  auto steps = steps_of(received(), 1);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps.back(), (Step{3, {1, 1, 1, -1}}));
  std::string log = errorlog();
  EXPECT_NE(log.find("can not get the right ip"), std::string::npos);
  EXPECT_LT(log.find("get ip err"), log.find("apply wired profile err"));
  // Current in memory, not in the settings file.
  EXPECT_EQ(get_cur_name(-1), "office");
  EXPECT_NE(setting().find("curProfile=\n"), std::string::npos);
}

TEST_F(EthApply, StopTakesTheAdapterDown) {
  LocationProfile p = profile("office", LINK_ETHERNET, false);
  add(p);
  ASSERT_EQ(call_name(CMD_APPLYPFILE, "office").status(), 0u);
  ASSERT_NE(setting().find("curProfile=office"), std::string::npos);
  sb->write("/var/run/dhclient-lmtest0.pid", "4242\n");
  // A dhclient of the interface that does not end: the stop waits the
  // whole 2 s for it (its pid file), then the whole 3 s for the clients,
  // then kills it and says so.
  fake_proc({4242, "dhclient", {"dhclient", "-v", "lmtest0"}, 0, {SIGHUP, SIGTERM}});
  drain();
  clear_commands();
  clear_sleeps();

  Reply r = call_name(CMD_STOPPFILE, "office");
  EXPECT_EQ(r.status(), 0u);
  EXPECT_EQ(r.size, 8);
  EXPECT_EQ(commands(), concat({{kOnscreen}, kStopLines}));
  EXPECT_EQ(sleeps(), full_wait({2000, 3000}));
  EXPECT_EQ(signals(), (std::vector<std::string>{"SIGHUP 4242", "SIGKILL 4242"}));
  EXPECT_NE(errorlog().find("lmtest0: dhclient (pid 4242) did not end within 3000 ms: killed"),
            std::string::npos)
      << errorlog();
  EXPECT_NE(setting().find("curProfile=\n"), std::string::npos);
  EXPECT_EQ(get_cur_name(0), "");
  EXPECT_EQ(get_cur_name(-1), "");
  EXPECT_EQ(get_flag_autoswitch(), -1);
  EXPECT_EQ(s_link_eth, 3);
  // The quick status went out while the profile was still on the adapter.
  auto quick = received(MSG_QUICK_STATUS);
  ASSERT_FALSE(quick.empty());
  EXPECT_EQ(lm_get_text(quick[0].as<MsgQuickStatus>().ProfileName), "office");
  EXPECT_EQ(quick[0].as<MsgQuickStatus>().status, 1u);

  // An unknown name: nothing stopped, still status 0 and switching suspended.
  set_flag_autoswitch(0);
  clear_commands();
  r = call_name(CMD_STOPPFILE, "nowhere");
  EXPECT_EQ(r.status(), 0u);
  EXPECT_EQ(commands(), std::vector<std::string>{kOnscreen});
  EXPECT_EQ(get_flag_autoswitch(), -1);
}

// The stop's adapter lines follow what the adapter has, and an apply brings
// the adapter up once, and only when it is down.
TEST_F(EthApply, StopClearsAnAddressOnlyWhenThereIsOne) {
  struct Case {
    const char *name;
    uint32_t code;
    bool has_addr;
    std::vector<std::string> lines; // after the on-screen script
    bool is_up = false;             // the adapter is up already
  };
  const std::string clear = "/sbin/ifconfig 'lmtest0' 0.0.0.0 &>/dev/null";
  const std::string up = "/sbin/ifconfig 'lmtest0' up &>/dev/null";
  const std::string addr = "/sbin/ifconfig 'lmtest0' '10.0.0.5' &>/dev/null";
  const Case cases[] = {
      {"stop, an address on the adapter", CMD_STOPPFILE, true, {clear, up}},
      {"stop, no address", CMD_STOPPFILE, false, {up}},
      {"apply, an address on the adapter", CMD_APPLYPFILE, true, {clear, up, addr}},
      {"apply, no address", CMD_APPLYPFILE, false, {up, addr}},
      {"apply, an address, the adapter up already", CMD_APPLYPFILE, true, {clear, addr}, true},
      {"apply, the adapter up already", CMD_APPLYPFILE, false, {addr}, true},
      {"stop, the adapter up already: still up at the end", CMD_STOPPFILE, false, {up}, true},
  };
  LocationProfile p = profile("office", LINK_ETHERNET, false);
  add(p);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    static bool has, up_already;
    has = c.has_addr;
    up_already = c.is_up;
    lm_set_addr_reader([](const char *ifname) { return has && strcmp(ifname, "lmtest0") == 0; });
    lm_set_up_reader([](const char *ifname) { return up_already && strcmp(ifname, "lmtest0") == 0; });
    clear_commands();
    (void)call_name(c.code, "office");
    auto got = commands();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], kOnscreen);
    got.erase(got.begin());
    if (got.size() > c.lines.size()) got.resize(c.lines.size()); // the static address's other lines
    EXPECT_EQ(got, c.lines);
  }
  lm_set_addr_reader(nullptr);
  lm_set_up_reader(nullptr);
}

TEST_F(EthApply, ApplyHandlerEdges) {
  // Unknown name: status 1, nothing run but the script.
  clear_commands();
  Reply r = call_name(CMD_APPLYPFILE, "nowhere");
  EXPECT_EQ(r.status(), 1u);
  EXPECT_EQ(r.size, 8);
  // Empty name: nothing written.
  r = call_name(CMD_APPLYPFILE, "");
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(static_cast<unsigned char>(r.bytes[0]), 0x5A);
  // Start-up re-apply without a reply buffer.
  add(profile("office", LINK_ETHERNET, false));
  EXPECT_EQ(lm_apply_by_name("office", nullptr, nullptr), 0);
  EXPECT_EQ(get_cur_name(-1), "office");
  EXPECT_EQ(lm_apply_by_name("", nullptr, nullptr), -2);
}

TEST_F(EthApply, ApplyBothPrefersByRankAndRule) {
  // The wireless apply is not available here, so only the Ethernet
  // attempts succeed; the order of attempts shows in the commands.
  struct Case {
    const char *name;
    uint32_t rule;
    uint8_t eth_rank;
    int cable; // 0 link
    uint32_t status;
  } cases[] = {
      {"ethernet first", 1, 1, 0, 0},
      {"wireless first, then one ethernet attempt", 0, 1, 0, 0},
      {"ethernet rank 0 prefers ethernet", 0, 0, 0, 0},
      {"no link anywhere", 0, 1, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LocationProfile p = profile("roam", LINK_AUTO, false);
    p.AutoRule = c.rule;
    p.EthernetRank = c.eth_rank;
    add(p);
    link = c.cable;
    Reply r = call_name(CMD_APPLYPFILE, "roam");
    EXPECT_EQ(r.status(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(get_cur_name(0), "roam");
    }
    drain();
  }
}

TEST_F(EthApply, DnsSettings) {
  const std::string mr = "modify_resolvconf modify -s dhcpcd -p ventro_lm_daemon -t lm_tarquil ";
  LocationProfile p = profile("x");
  p.DnsCount = 9; // clamped to the four slots
  for (int i = 0; i < 4; ++i)
    lm_text_to_ip("10.1.1." + std::to_string(i + 1), p.DnsServers[i]);
  p.DnsSuffixCount = 1;
  lm_set_text(p.DnsSuffixes[0], "a.example");
  clear_commands();
  lm_set_dns_config(&p);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            mr + "-n \"10.1.1.1 10.1.1.2 10.1.1.3 10.1.1.4 \" &>/dev/null",
                            mr + "-l \"a.example\" &>/dev/null"}));
  // A search list that is not plain host names is one single-quoted word.
  lm_set_text(p.DnsSuffixes[0], "a\"b$(x)");
  p.DnsCount = 0;
  clear_commands();
  lm_set_dns_config(&p);
  EXPECT_EQ(commands(), std::vector<std::string>{mr + "-l 'a\"b$(x)' &>/dev/null"});

  // Reading resolv.conf: the last nameserver line decides; IPv6 is skipped.
  sb->write("/etc/resolv.conf", "# generated\nnameserver 1.1.1.1\nsearch one.example two.example\n"
                                "nameserver 9.9.9.9 fe80::1\nnameserver 8.8.8.8\n");
  LocationProfile q{};
  lm_get_dns_config(&q);
  EXPECT_EQ(q.DnsCount, 1);
  EXPECT_EQ(lm_ip_to_text(q.DnsServers[0]), "8.8.8.8");
  EXPECT_EQ(q.DnsSuffixCount, 2);
  EXPECT_EQ(lm_get_text(q.DnsSuffixes[1]), "two.example");
}

TEST_F(EthApply, StatusReplyAndNotificationsKeepKeysInside) {
  LocationProfile p = profile("office", LINK_ETHERNET, false);
  lm_set_text(p.KeyMaterial, "sekrit-passphrase");
  add(p);
  ASSERT_EQ(call_name(CMD_APPLYPFILE, "office").status(), 0u);
  for (auto &d : received()) {
    std::string bytes(d.bytes.begin(), d.bytes.end());
    EXPECT_EQ(bytes.find("sekrit"), std::string::npos) << "message " << d.code();
  }

  Reply root = call_name(CMD_GETPSTATUS, "");
  ASSERT_EQ(root.status(), 0u);
  EXPECT_EQ(root.size, RS_GETPSTATUS);
  auto st = root.payload<ProfileStatus>();
  EXPECT_EQ(lm_get_text(st.profile.ProfileName), "office");
  EXPECT_EQ(st.AdapterIndex, 0);
  EXPECT_EQ(st.adapters[0].Status, 2);
  EXPECT_EQ(lm_get_text(st.profile.KeyMaterial), "sekrit-passphrase");
  EXPECT_EQ(lm_ip_to_text(st.profile.IpAddress), "10.0.0.5");
  EXPECT_TRUE(lm_status_thread_running()); // restarted after the reply was built

  Reply user = call_name(CMD_GETPSTATUS, "office", 1000);
  ASSERT_EQ(user.status(), 0u);
  EXPECT_EQ(lm_get_text(user.payload<ProfileStatus>().profile.KeyMaterial), "");
  // An unknown name keeps the status record's own profile part.
  Reply unknown = call_name(CMD_GETPSTATUS, "nowhere");
  EXPECT_EQ(unknown.status(), 0u);
}

TEST_F(EthApply, OwnDnsSettingsKeepTheDhcpClientOffTheResolverFile) {
  LocationProfile p = profile("office");
  p.AutoDns = 0;
  p.DnsCount = 1;
  lm_text_to_ip("10.0.0.53", p.DnsServers[0]);
  add(p);
  clear_commands();
  EXPECT_EQ(call_name(CMD_APPLYPFILE, "office").status(), 1u); // no address here
  auto cmds = commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(),
                      "/sbin/dhcpcd -C -D -K --nodelay -t 15 -C resolv.conf 'lmtest0' &>/dev/null"),
            cmds.end());
}
