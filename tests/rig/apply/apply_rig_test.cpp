// The Ethernet apply against real peers: a real locd in the rig's laptop,
// a real dhcpcd getting leases from dnsmasq, the notifications as the
// desktop programs receive them on their UDP ports inside the laptop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/records.h"
#include "courier/courier.h"
#include "support/rig.h"
#include "support/udp.h"

using lmrig::Result;

namespace {

struct Msg {
  int port; // 1 lm, 2 lmback
  std::string bytes;
  uint32_t code() const {
    uint32_t c = 0;
    if (bytes.size() >= 4) memcpy(&c, bytes.data(), 4);
    return c;
  }
  template <typename T> T as() const {
    T t{};
    memcpy(&t, bytes.data(), std::min(sizeof t, bytes.size()));
    return t;
  }
};

// Inside the laptop: listen on lm's and lmback's ports, run `action` (which
// returns a text for the test), then collect until nothing arrived for
// quiet_ms or total_ms passed. Returns "text\n" then one "port hex" line per
// datagram.
std::string listen_in_laptop(const std::function<std::string()> &action, int quiet_ms,
                             int total_ms) {
  int fds[2] = {bind_loopback_udp(LM_PORT_LM), bind_loopback_udp(LM_PORT_LMBACK)};
  if (fds[0] < 0 || fds[1] < 0) return "cannot bind\n";
  std::string text = action();
  std::string out = text + "\n";
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(p, 2, quiet_ms) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      std::string buf(LM_UDP_MAX, '\0');
      ssize_t n = recv(fds[i], buf.data(), buf.size(), 0);
      if (n < 0) continue;
      buf.resize(static_cast<size_t>(n));
      out += std::to_string(i + 1) + " " + to_hex(buf) + "\n";
    }
  }
  close(fds[0]);
  close(fds[1]);
  return out;
}

std::vector<Msg> parse_msgs(const std::string &out, std::string *text) {
  std::vector<Msg> msgs;
  size_t nl = out.find('\n');
  if (text) *text = out.substr(0, nl);
  size_t pos = nl == std::string::npos ? out.size() : nl + 1;
  while (pos < out.size()) {
    size_t e = out.find('\n', pos);
    std::string line = out.substr(pos, e - pos);
    pos = e == std::string::npos ? out.size() : e + 1;
    if (line.size() < 3) continue;
    msgs.push_back({line[0] - '0', from_hex(line.substr(2))});
  }
  return msgs;
}

// A request through the bus; the reply's status word is pre-set to time out.
std::string request(uint32_t code, const std::string &name, int wait_s, size_t reply_len = 8) {
  std::vector<char> req(4 + LM_NAME_LEN, 0);
  memcpy(req.data(), &code, 4);
  lm_set_text(req.data() + 4, LM_NAME_LEN, name);
  std::string reply(reply_len, '\0');
  uint32_t t = ST_TIMEOUT;
  memcpy(reply.data(), &t, 4);
  (void)SendandRetriveMsg(0, wait_s, static_cast<int>(req.size()), req.data(),
                          static_cast<int>(reply.size()), reply.data());
  return reply;
}

uint32_t status_of(const std::string &reply) {
  uint32_t s;
  memcpy(&s, reply.data(), 4);
  return s;
}

LocationProfile make_profile(const std::string &name, bool dhcp) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  p.UseDhcp = dhcp ? 1 : 0;
  return p;
}

class ApplyRig : public lmrig::RigTest {
protected:
  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    write_file("/opt/orvex/lm/cfg/setting.conf", "curProfile=\nrf=0\n", 0666);
  }
  void TearDown() override {
    if (daemon.running()) rig.Stop(daemon);
    Com_Finalize();
    lmrig::RigTest::TearDown();
  }

  void write_file(const std::string &abs, const std::string &content, unsigned mode = 0644) {
    ASSERT_EQ(lm_replace_file(rig.Path(abs), content.data(), content.size(), mode), 0) << abs;
  }
  void store(const LocationProfile &p) {
    std::string rec(reinterpret_cast<const char *>(&p), sizeof p);
    write_file(std::string(LM_LOCATION_DIR) + lm_get_text(p.ProfileName) + ".loc", rec, 0600);
  }
  // Start locd in the laptop and wait until it has finished starting.
  void start_daemon() {
    daemon = rig.Start(std::string(LM_BINARY_DIR) + "/daemon/locd -d");
    ASSERT_TRUE(daemon.running());
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] { return lmrig::ReadFile(rig.Path(LM_INITED_FILE)).find('1') != std::string::npos; },
        15000))
        << lmrig::ReadFile(daemon.log);
    ASSERT_EQ(Com_Initialize(3, rig.Path(LM_LOCK_FILE).c_str(), nullptr, 0), 0);
  }
  // Apply (or stop) in the laptop while listening; the reply status and
  // the datagrams.
  std::vector<Msg> apply_listening(uint32_t code, const std::string &name, uint32_t *status,
                                   int wait_s = 45) {
    Result r = rig.Call(
        [&] {
          return listen_in_laptop(
              [&] { return std::to_string(status_of(request(code, name, wait_s))); }, 1500, 10000);
        },
        wait_s + 20);
    std::string text;
    auto msgs = parse_msgs(r.out, &text);
    *status = text.empty() ? 0xffffffffu : static_cast<uint32_t>(std::stoul(text));
    return msgs;
  }
  int dhcp_clients() {
    // dhcpcd's main processes ("dhcpcd: eth0 [ip4] ..." once in the
    // background), not its privilege-separation helpers.
    Result r = rig.Run("ps -e -o args= | grep -cE '^(dhcpcd: eth0 |[^ ]*dhcpcd )' || true");
    return atoi(r.out.c_str());
  }
  std::string setting() { return lmrig::ReadFile(rig.Path(LM_SETTING_FILE)); }
  std::string daemon_log() { return lmrig::ReadFile(daemon.log); }

  lmrig::Process daemon;
};

// (current step, states of the 4 slots) of every 257 one port got, and the
// codes in arrival order.
std::vector<std::pair<int, std::vector<int>>> steps(const std::vector<Msg> &msgs, int port) {
  std::vector<std::pair<int, std::vector<int>>> out;
  for (const auto &m : msgs) {
    if (m.port != port || m.code() != MSG_APPLY_PROGRESS) continue;
    auto ap = m.as<MsgApplyProgress>().progress;
    std::vector<int> st;
    for (int i = 0; i < 4; ++i)
      st.push_back(ap.Steps[i].state);
    out.push_back({ap.CurrentStep, st});
  }
  return out;
}

std::vector<uint32_t> codes(const std::vector<Msg> &msgs, int port) {
  std::vector<uint32_t> out;
  for (const auto &m : msgs)
    if (m.port == port) out.push_back(m.code());
  return out;
}

} // namespace

TEST_F(ApplyRig, DhcpProfileGetsALeaseAndReportsIt) {
  LocationProfile p = make_profile("office", true);
  p.AutoDns = 0;
  p.DnsCount = 2;
  lm_text_to_ip("10.231.1.1", p.DnsServers[0]);
  lm_text_to_ip("192.0.2.53", p.DnsServers[1]);
  p.DnsSuffixCount = 2;
  lm_set_text(p.DnsSuffixes[0], "corp.example");
  lm_set_text(p.DnsSuffixes[1], "lab.example");
  store(p);
  start_daemon();

  uint32_t st = 0;
  auto msgs = apply_listening(CMD_APPLYPFILE, "office", &st);
  ASSERT_EQ(st, 0u) << daemon_log();
  using S = std::vector<std::pair<int, std::vector<int>>>;
  const S want = {{0, {0, 0, 0, 0}},
                  {1, {1, 0, 0, 0}},
                  {2, {1, 1, 0, 0}},
                  {3, {1, 1, 1, 0}},
                  {3, {1, 1, 1, 1}}};
  EXPECT_EQ(steps(msgs, 2), want);
  EXPECT_EQ(steps(msgs, 1), want);
  // lm: five progress messages, then one full status.
  auto lm = codes(msgs, 1);
  ASSERT_GE(lm.size(), 6u);
  EXPECT_EQ(std::vector<uint32_t>(lm.begin(), lm.begin() + 6),
            (std::vector<uint32_t>{257, 257, 257, 257, 257, 256}));
  EXPECT_EQ(std::count(lm.begin(), lm.end(), 256u), 1);

  // Status: connected on Ethernet, with the leased address and the gateway.
  std::string addr = rig.LaptopAddress();
  ASSERT_FALSE(addr.empty());
  std::string reply = request(CMD_GETPSTATUS, "", 5, 4 + sizeof(ProfileStatus));
  ASSERT_EQ(status_of(reply), 0u);
  ProfileStatus ps;
  memcpy(&ps, reply.data() + 4, sizeof ps);
  EXPECT_EQ(lm_get_text(ps.profile.ProfileName), "office");
  EXPECT_EQ(ps.AdapterIndex, 0);
  EXPECT_EQ(ps.adapters[0].Status, 2);
  EXPECT_EQ(lm_ip_to_text(ps.profile.IpAddress), addr);
  EXPECT_EQ(lm_ip_to_text(ps.profile.Gateway), rig.net("office").gateway);

  // The resolver file got the servers and the search list.
  std::string resolv = lmrig::ReadFile(rig.Path("/etc/resolv.conf"));
  EXPECT_NE(resolv.find("nameserver 10.231.1.1\nnameserver 192.0.2.53\n"), std::string::npos)
      << resolv;
  EXPECT_NE(resolv.find("search corp.example lab.example\n"), std::string::npos) << resolv;
  EXPECT_NE(setting().find("curProfile=office\n"), std::string::npos);
  EXPECT_EQ(dhcp_clients(), 1);

  // Applying again does not pile up DHCP clients.
  ASSERT_EQ(status_of(request(CMD_APPLYPFILE, "office", 45)), 0u);
  EXPECT_EQ(dhcp_clients(), 1) << rig.Run("ps -e -o pid,ppid,args").out << daemon_log();

  // Stop: no DHCP client, no address, no current profile.
  ASSERT_EQ(status_of(request(CMD_STOPPFILE, "office", 15)), 0u);
  EXPECT_EQ(dhcp_clients(), 0);
  EXPECT_EQ(rig.LaptopAddress(), "");
  EXPECT_NE(setting().find("curProfile=\n"), std::string::npos);
}

TEST_F(ApplyRig, CableOutGivesTwoMessagesToLmback) {
  store(make_profile("office", true));
  ASSERT_TRUE(rig.Unplug());
  start_daemon();
  uint32_t st = 0;
  auto msgs = apply_listening(CMD_APPLYPFILE, "office", &st);
  EXPECT_EQ(st, 1u);
  auto lm = codes(msgs, 1); // lm's port gets no progress message
  EXPECT_EQ(std::count(lm.begin(), lm.end(), 257u), 0);
  auto s = steps(msgs, 2);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].second, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(s[1].second, (std::vector<int>{-1, 0, 0, 0}));
  EXPECT_NE(rig.ErrorLog().find("eth status no active"), std::string::npos);
}

TEST_F(ApplyRig, StaticProfileRunsNoDhcpClient) {
  LocationProfile p = make_profile("fixed", false);
  lm_text_to_ip("10.231.1.50", p.IpAddress);
  lm_text_to_ip("255.255.255.0", p.SubnetMask);
  lm_text_to_ip(rig.net("office").gateway, p.Gateway);
  store(p);
  start_daemon();
  ASSERT_EQ(status_of(request(CMD_APPLYPFILE, "fixed", 45)), 0u) << daemon_log();
  EXPECT_EQ(rig.LaptopAddress(), "10.231.1.50");
  EXPECT_EQ(dhcp_clients(), 0);
  Result route = rig.Run("ip -4 route show default");
  EXPECT_NE(route.out.find("via " + rig.net("office").gateway + " dev eth0"), std::string::npos)
      << route.out;
  EXPECT_NE(daemon_log().find("route add default gw '10.231.1.254' 'eth0'"), std::string::npos);
  EXPECT_NE(setting().find("curProfile=fixed\n"), std::string::npos);
}

TEST_F(ApplyRig, CablePulledAndPluggedIntoAnUnknownNetwork) {
  store(make_profile("office", true));
  start_daemon();
  ASSERT_EQ(status_of(request(CMD_APPLYPFILE, "office", 45)), 0u) << daemon_log();

  // Cable out while connected: a quick status (no link) and a main-loop run.
  std::future<Result> heard = std::async(std::launch::async, [&] {
    return rig.Call([] { return listen_in_laptop([] { return std::string("ok"); }, 5000, 8000); },
                    30);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(rig.Unplug());
  auto msgs = parse_msgs(heard.get().out, nullptr);
  bool quick0 = false;
  for (const auto &m : msgs)
    if (m.port == 1 && m.code() == MSG_QUICK_STATUS && m.as<MsgQuickStatus>().status == 0)
      quick0 = true;
  EXPECT_TRUE(quick0);
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return daemon_log().find("in main:wl_event:2,eth_event:1") != std::string::npos; },
      5000));

  // Into the home network, whose DHCP server no profile knows: 258 with its MAC.
  heard = std::async(std::launch::async, [&] {
    return rig.Call([] { return listen_in_laptop([] { return std::string("ok"); }, 12000, 20000); },
                    40);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(rig.Move("home"));
  msgs = parse_msgs(heard.get().out, nullptr);
  std::string mac = rig.net("home").mac;
  mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
  int news = 0;
  for (const auto &m : msgs)
    if (m.code() == MSG_NEW_NETWORK) {
      ++news;
      EXPECT_EQ(m.port, 2);
      EXPECT_EQ(lm_get_text(m.as<MsgNewNetwork>().mac), mac);
    }
  EXPECT_EQ(news, 1) << daemon_log();
}

// The one slow case: no DHCP server answers (two dhcpcd runs, 15 then 30 s).
TEST_F(ApplyRig, NoDhcpServerFailsAtTheAddressStep) {
  ASSERT_TRUE(rig.DhcpStop("office"));
  store(make_profile("office", true));
  start_daemon();
  uint32_t st = 0;
  auto msgs = apply_listening(CMD_APPLYPFILE, "office", &st, 90);
  EXPECT_EQ(st, 1u);
  auto s = steps(msgs, 2);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s.back().second, (std::vector<int>{1, 1, 1, -1}));
  std::string log = daemon_log();
  size_t a = log.find("dhcpcd -C -D -K --nodelay -t 15 'eth0'");
  size_t b = log.find("dhcpcd -C -D -K --nodelay -t 30 'eth0'");
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_NE(rig.ErrorLog().find("get ip err"), std::string::npos);
  EXPECT_NE(setting().find("curProfile=\n"), std::string::npos);
}

// While an apply is in progress (held at its VPN step until the test lets
// it go), lists and status are answered; the apply then ends normally.
TEST_F(ApplyRig, ListAndStatusAnswerWhileAnApplyIsInProgress) {
  const std::string release = rig.Path("/var/run/release-apply");
  LocationProfile p = make_profile("office", true);
  p.VpnEnabled = 1;
  std::string vpn = "while [ ! -e '" + release + "' ]; do sleep 0.05; done";
  ASSERT_LT(vpn.size(), sizeof p.VpnProgram);
  lm_set_text(p.VpnProgram, vpn);
  store(p);
  store(make_profile("home", true));
  start_daemon();

  std::future<std::string> apply =
      std::async(std::launch::async, [&] { return request(CMD_APPLYPFILE, "office", 45); });
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return daemon_log().find("execCmd: while [ ! -e") != std::string::npos; }, 20000))
      << daemon_log();

  std::string list = request(CMD_GETPLIST, "", 10, 4 + sizeof(ProfileList));
  std::string status = request(CMD_GETPSTATUS, "", 10, 4 + sizeof(ProfileStatus));
  std::string profile = request(CMD_GETPFILE, "home", 10, 4 + sizeof(LocationProfile));
  // Answered while the apply is still held.
  EXPECT_EQ(apply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_EQ(status_of(list), 0u);
  ProfileList pl;
  memcpy(&pl, list.data() + 4, sizeof pl);
  EXPECT_EQ(pl.Count, 2);
  EXPECT_EQ(lm_get_text(pl.CurrentProfile), "office");
  ASSERT_EQ(status_of(status), 0u);
  ProfileStatus ps;
  memcpy(&ps, status.data() + 4, sizeof ps);
  EXPECT_EQ(lm_get_text(ps.profile.ProfileName), "office");
  EXPECT_NE(ps.adapters[0].Status, 2) << "not connected yet";
  ASSERT_EQ(status_of(profile), 0u);

  // The status request did not restart the link monitor in the middle of
  // the apply: no pass ran between the apply's stop and its end.
  ASSERT_EQ(lm_replace_file(release, "1", 1, 0644), 0);
  ASSERT_EQ(status_of(apply.get()), 0u) << daemon_log();
  std::string log = daemon_log();
  size_t stop = log.find("do stop eth"), ok = log.find("apply eth ok!");
  ASSERT_NE(ok, std::string::npos);
  size_t last_step = log.rfind("apply eth, step: 3", ok); // before the apply's own restart
  ASSERT_LT(stop, last_step);
  EXPECT_EQ(log.substr(stop, last_step - stop).find("start StatusThread"), std::string::npos);
  EXPECT_NE(rig.LaptopAddress(), "");
}

// A cable plugged in is noticed at once: the kernel's announcement wakes the
// link monitor, whose quick status arrives before a marker the test sets two
// seconds after the monitor's last pass, a second before its 3-second sleep
// would have ended.
TEST_F(ApplyRig, CablePlugIsNoticedBeforeTheNextPass) {
  store(make_profile("office", true));
  start_daemon();
  ASSERT_EQ(status_of(request(CMD_APPLYPFILE, "office", 45)), 0u) << daemon_log();

  const std::string ready = rig.Path("/var/run/listener-ready");
  const std::string marker = rig.Path("/var/run/marker");
  // In the laptop: lm's port, until the marker file appeared (recorded as
  // "MARK" in the order things happened) and a little more.
  std::future<Result> heard = std::async(std::launch::async, [&] {
    return rig.Call(
        [&] {
          int fd = bind_loopback_udp(LM_PORT_LM);
          if (fd < 0) return std::string("cannot bind\n");
          (void)lm_replace_file(ready, "1", 1, 0644);
          std::string out;
          bool marked = false;
          auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          auto stop = end;
          while (std::chrono::steady_clock::now() < std::min(end, stop)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
              std::string buf(LM_UDP_MAX, '\0');
              ssize_t n = recv(fd, buf.data(), buf.size(), 0);
              if (n > 0) out += "1 " + to_hex(buf.data(), static_cast<size_t>(n)) + "\n";
            }
            if (!marked && access(marker.c_str(), F_OK) == 0) {
              marked = true;
              out += "MARK\n";
              stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            }
          }
          close(fd);
          return "ok\n" + out;
        },
        90);
  });
  ASSERT_TRUE(lmrig::WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; }, 20000));

  // Cable out; the switching run that follows restarts the monitor, whose
  // first pass prints its events.
  ASSERT_TRUE(rig.Unplug());
  size_t from = 0;
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] {
        from = daemon_log().find("in main:wl_event:2,eth_event:1");
        return from != std::string::npos;
      },
      15000))
      << daemon_log();
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return daemon_log().find("\nwl_event:2,eth_event:2\n", from) != std::string::npos; },
      15000, 5))
      << daemon_log();
  auto pass = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Plug("office"));
  std::this_thread::sleep_until(pass + std::chrono::seconds(2));
  ASSERT_EQ(lm_replace_file(marker, "1", 1, 0644), 0);

  std::string out = heard.get().out;
  // Quick statuses before the marker: the pull's (no link) may be among
  // them; the plug's must be.
  bool plug_seen = false;
  for (const Msg &m : parse_msgs(out.substr(0, out.find("MARK\n")), nullptr))
    if (m.code() == MSG_QUICK_STATUS && m.as<MsgQuickStatus>().status != 0) plug_seen = true;
  EXPECT_NE(out.find("MARK\n"), std::string::npos) << out;
  EXPECT_TRUE(plug_seen) << out << daemon_log();
}

// A save that changes nothing in the switch lists leaves switch.cfg as it
// is (same inode, same modification time); a save that changes them
// replaces it.
TEST_F(ApplyRig, SaveOfAnUnchangedSwitchEntryLeavesSwitchCfgUntouched) {
  LocationProfile p = make_profile("office", true);
  p.LinkType = LINK_AUTO;
  lm_set_text(p.Ssid, "office-wifi");
  store(p);
  // Lists that do not name the profile yet: start-up adds it and writes.
  SwitchConfig none{};
  write_file(LM_SWITCH_FILE, std::string(reinterpret_cast<char *>(&none), sizeof none), 0600);
  start_daemon();
  const std::string cfg = rig.Path(LM_SWITCH_FILE);
  auto save = [&](const LocationProfile &rec) {
    std::vector<char> req(4 + sizeof rec);
    uint32_t code = CMD_SAVEPFILE;
    memcpy(req.data(), &code, 4);
    memcpy(req.data() + 4, &rec, sizeof rec);
    uint32_t st = ST_TIMEOUT;
    (void)SendandRetriveMsg(0, 5, static_cast<int>(req.size()), req.data(), 4, &st);
    return st;
  };
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(cfg.c_str(), &before), 0) << "start-up wrote the lists";
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a later write has a later mtime

  ASSERT_EQ(save(p), 0u);
  WirelessSwitchList wl{};
  {
    std::vector<char> req(4, 0);
    uint32_t code = CMD_GETWL_PSWITCH;
    memcpy(req.data(), &code, 4);
    std::string reply(4 + sizeof wl, '\0');
    ASSERT_GT(SendandRetriveMsg(0, 5, 4, req.data(), static_cast<int>(reply.size()), reply.data()),
              0);
    memcpy(&wl, reply.data() + 4, sizeof wl);
  }
  std::vector<char> same(4 + sizeof wl);
  uint32_t code = CMD_SAVEWL_PSWITCH;
  memcpy(same.data(), &code, 4);
  memcpy(same.data() + 4, &wl, sizeof wl);
  uint32_t st = ST_TIMEOUT;
  (void)SendandRetriveMsg(0, 5, static_cast<int>(same.size()), same.data(), 4, &st);
  ASSERT_EQ(st, 0u);
  ASSERT_EQ(stat(cfg.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  lm_set_text(p.Ssid, "office-5g");
  ASSERT_EQ(save(p), 0u);
  ASSERT_EQ(stat(cfg.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a changed SSID is written";
}
