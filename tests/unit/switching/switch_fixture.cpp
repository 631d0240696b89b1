/*
 * Implements the switching fixture, which swaps the switching side effects for recording fakes and
 * gives each test a neutral daemon state to build on. SetUp installs fakes that append to the
 * static `ops` list, answer from `failing` and `probe_mac`, bind one loopback UDP socket, and
 * reset the globals to a baseline where nothing is current and both switch lists are disabled. The
 * builders overwrite the daemon's profile store, switch lists, scan result and situation, each
 * under the mutex that guards it. `lm_codes` drains the messages that reached the socket. TearDown
 * must run after the builders so the fakes and the socket are released.
 */
#include "switch_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "common/fields.h"
#include "common/proto.h"
#include "support/udp.h"
#include "courier/courier.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "daemon/switching.h"
#include "libnetq/netq.h"

// These are static because the fake lambdas capture nothing and reach the recorded state only
// through these members; SetUp clears all three before each test.
std::vector<std::string> SwitchFakes::ops;
std::set<std::string> SwitchFakes::failing;
std::string SwitchFakes::probe_mac;

namespace {

// Records "eth:name" or "wl:name" before deciding the result, so a failing apply still shows up in
// `ops`; it returns -1 only when the profile name is in `failing`.
int record_apply(const char *kind, const LocationProfile *p) {
  std::string name = lm_get_text(p->ProfileName);
  SwitchFakes::ops.push_back(std::string(kind) + ":" + name);
  return SwitchFakes::failing.count(name) ? -1 : 0;
}

} // namespace

void SwitchTest::SetUp() {
  DaemonTest::SetUp();
  // Ports of this process's own, so that test programs side by side do not
  // hear each other.
  const std::vector<int> fds = bind_loopback_udp_offset({LM_PORT_LM}, 23000);
  // Exactly one socket is expected, for the one port asked for; without it `lm_codes` would have
  // nothing to read, so the test stops here.
  ASSERT_EQ(fds.size(), 1u) << "no free loopback port";
  lm_fd = fds[0];
  strcpy(eth_id, "lmtest0");
  ops.clear();
  failing.clear();
  probe_mac.clear();
  SwitchOps o;
  o.eth_apply = [](const LocationProfile *p) { return record_apply("eth", p); };
  o.wl_apply = [](const LocationProfile *p) { return record_apply("wl", p); };
  o.stop_eth = [] { ops.push_back("stop_eth"); };
  o.stop_wl = [] { ops.push_back("stop_wl"); };
  // Records "probe" before answering. An empty `probe_mac` stands for no DHCP server answering and
  // returns -1; otherwise the text is copied into `dst` unchanged.
  o.probe = [](char *dst, const char *) {
    ops.push_back("probe");
    if (probe_mac.empty()) return -1;
    strcpy(dst, probe_mac.c_str());
    return 0;
  };
  lm_set_switch_ops(o);
  // Held at 0 for the whole test and set back to 1 in TearDown.
  m_init = 0;
  set_flag_autoswitch(0);
  // Clears the current profile in all three slots (-1, 0 and 1) that `current()` fills.
  for (int w : {-1, 0, 1})
    set_cur_profile(w, nullptr);
  // Baseline: scan flag 1 with no networks, situation 7 with no events pending, and both lists
  // disabled, so each test turns on only what it needs.
  scan(1, {});
  situation(7, 2, 2, 1);
  wl_list(false, {});
  eth_list(false, {});
}

void SwitchTest::TearDown() {
  // The fakes are uninstalled before the socket closes, so no later call reaches this fixture's
  // statics.
  lm_set_switch_ops(SwitchOps{});
  if (lm_fd >= 0) close(lm_fd);
  m_init = 1;
  DaemonTest::TearDown();
}

LocationProfile SwitchTest::eth_profile(const std::string &name, const std::string &mac) {
  LocationProfile p = profile(name, LINK_ETHERNET, true);
  if (!mac.empty()) {
    lm_set_text(p.MacEntries[0].Mac, mac);
    p.MacCount = 1;
  }
  return p;
}

LocationProfile SwitchTest::wl_profile(const std::string &name, const std::string &ssid) {
  return profile(name, LINK_WIRELESS, true, ssid);
}

LocationProfile SwitchTest::auto_profile(const std::string &name, const std::string &ssid,
                                         int ethernet_rank, int auto_rule) {
  LocationProfile p = profile(name, LINK_AUTO, true, ssid);
  p.EthernetRank = static_cast<uint8_t>(ethernet_rank);
  p.AutoRule = static_cast<uint32_t>(auto_rule);
  return p;
}

// Replaces the whole store rather than adding to it, and the vector order becomes store order,
// which the DHCP server search walks.
void SwitchTest::table(const std::vector<LocationProfile> &profiles) {
  std::lock_guard<std::mutex> l(mutex_arry_p);
  memset(arry_p, 0, sizeof arry_p);
  pcount = 0;
  for (const auto &p : profiles)
    arry_p[pcount++] = p;
}

// Entries are appended in the given order, which is the order the wireless list search tries them
// in.
void SwitchTest::wl_list(bool enabled, const std::vector<WlEntry> &entries) {
  std::lock_guard<std::mutex> l(mutex_pswitch);
  memset(&p_switch.wl, 0, sizeof p_switch.wl);
  p_switch.wl.Enabled = enabled ? 1 : 0;
  for (const auto &e : entries) {
    WirelessSwitchEntry &w = p_switch.wl.entries[p_switch.wl.Count++];
    lm_set_text(w.ProfileName, e.name);
    lm_set_text(w.Ssid, e.ssid);
    w.Included = e.included ? 1 : 0;
  }
}

void SwitchTest::eth_list(bool enabled, const std::vector<EthEntry> &entries) {
  std::lock_guard<std::mutex> l(mutex_pswitch);
  memset(&p_switch.eth, 0, sizeof p_switch.eth);
  p_switch.eth.Enabled = enabled ? 1 : 0;
  for (const auto &e : entries) {
    EthernetSwitchEntry &w = p_switch.eth.entries[p_switch.eth.Count++];
    lm_set_text(w.ProfileName, e.name);
    w.Included = e.included ? 1 : 0;
  }
}

void SwitchTest::scan(int flag, const std::vector<std::string> &ssids) {
  std::lock_guard<std::mutex> l(mutex_wl);
  memset(&wl_info, 0, sizeof wl_info);
  wl_info.flag = flag;
  for (const auto &s : ssids) {
    AccessPointEntry &e = wl_info.aps.entries[wl_info.aps.Count++];
    lm_set_text(e.Essid, s);
    // Each BSSID gets the running count as its last digit, so entries stay distinct.
    lm_set_text(e.Address, "02:00:00:00:00:0" + std::to_string(wl_info.aps.Count));
    e.Quality = 60;
  }
}

// `s_link` is written without a lock, while the events and the cable status are each set under
// their own mutex, taken one after the other.
void SwitchTest::situation(int s, int eth_ev, int wl_ev, int eth_link) {
  s_link = s;
  {
    std::lock_guard<std::mutex> l(mutex_event);
    eth_event = eth_ev;
    wl_event = wl_ev;
  }
  std::lock_guard<std::mutex> l(mutex_eth);
  eth_status = eth_link;
}

// Slot -1 is always set; adapter 0 or 1 also sets that slot, and -1 leaves the adapter slots as
// they were.
void SwitchTest::current(const LocationProfile *p, int adapter) {
  set_cur_profile(-1, p);
  if (adapter == 0 || adapter == 1) set_cur_profile(adapter, p);
}

// Collects the first four bytes of every datagram as a host-order code, in arrival order, until no
// datagram arrives for `quiet_ms`; a datagram shorter than four bytes is skipped.
std::vector<uint32_t> SwitchTest::lm_codes(int quiet_ms) {
  std::vector<uint32_t> out;
  for (;;) {
    pollfd p{lm_fd, POLLIN, 0};
    // A timeout returns 0 and an error returns a negative value; either one ends the collection.
    if (poll(&p, 1, quiet_ms) <= 0) break;
    char buf[LM_UDP_MAX];
    ssize_t n = recv(lm_fd, buf, sizeof buf, 0);
    if (n < 4) continue;
    uint32_t c;
    memcpy(&c, buf, 4);
    out.push_back(c);
  }
  return out;
}
