// Automatic switching: one run after a link event decides, from the
// situation before the event (s_link) and the events themselves, whether
// to re-apply the current profile, to move an automatic profile to the
// other adapter, or to search for another profile (Ethernet: by the
// network's DHCP server address; wireless: by the visible networks).
#include "switching.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "adapters.h"
#include "common/fields.h"
#include "dhcp_probe.h"
#include "eth_apply.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "notify.h"
#include "state.h"
#include "store.h"
#include "wl_apply.h"

namespace {

std::mutex g_ops_mutex;
SwitchOps g_ops;

SwitchOps ops() {
  SwitchOps o;
  {
    std::lock_guard<std::mutex> l(g_ops_mutex);
    o = g_ops;
  }
  if (!o.eth_apply) o.eth_apply = lm_eth_apply;
  if (!o.wl_apply) o.wl_apply = [](const LocationProfile *p) { return lm_wl_apply(p, nullptr); };
  if (!o.stop_eth) o.stop_eth = do_stop_eth;
  if (!o.stop_wl) o.stop_wl = do_stop_wl;
  if (!o.probe) o.probe = lm_get_dhcp_srcmac;
  return o;
}

void read_events(int &ee, int &we) {
  std::lock_guard<std::mutex> l(mutex_event);
  ee = eth_event;
  we = wl_event;
}

int eth_event_now() {
  int ee, we;
  read_events(ee, we);
  return ee;
}

int wl_event_now() {
  int ee, we;
  read_events(ee, we);
  return we;
}

// A profile is only ever applied on an adapter its LinkType allows: an
// Ethernet-only profile never on wireless, a wireless-only one never on
// Ethernet (a profile whose type changed can linger in a switch list).
bool allowed_on(const LocationProfile &p, int adapter) {
  return adapter == 0 ? p.LinkType != LINK_WIRELESS : p.LinkType != LINK_ETHERNET;
}

int apply_eth(const LocationProfile &p) {
  if (!allowed_on(p, 0)) return -1;
  dprintf("switch apply eth: %s\n", p.ProfileName);
  return ops().eth_apply(&p);
}

int apply_wl(const LocationProfile &p) {
  if (!allowed_on(p, 1)) return -1;
  dprintf("switch apply wl: %s\n", p.ProfileName);
  return ops().wl_apply(&p);
}

// The DHCP server's address on the Ethernet adapter: 0 and the text, or -1.
int probe_server(char mac[32]) {
  memset(mac, 0, 32);
  int r = ops().probe(mac, lm_eth().c_str());
  dprintf("switch probe mac: %s, result: %d\n", r == 0 ? mac : "", r);
  return r;
}

bool visible(const LocationProfile &p) {
  return get_essid_status(p.Ssid) == 0;
}

// The first included Ethernet switch entry, in list order, whose profile
// (not wireless-only) knows the address. 0 with the name, or -1.
int search_included_mac(const std::string &mac, std::string &name) {
  auto list = std::make_unique<EthernetSwitchList>();
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    *list = p_switch.eth;
  }
  int n = list->Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : list->Count;
  for (int i = 0; i < n; ++i) {
    const EthernetSwitchEntry &e = list->entries[i];
    if (!e.Included) continue;
    std::string entry = lm_get_text(e.ProfileName);
    std::lock_guard<std::mutex> l(mutex_arry_p);
    for (int k = 0; k < pcount; ++k) {
      const LocationProfile &p = arry_p[k];
      if (p.LinkType == LINK_WIRELESS || lm_get_text(p.ProfileName) != entry) continue;
      int macs = p.MacCount > LM_MAX_MACS ? LM_MAX_MACS : p.MacCount;
      for (int m = 0; m < macs; ++m) {
        if (lm_get_text(p.MacEntries[m].Mac) == mac) {
          name = entry;
          return 0;
        }
      }
      break; // names are unique: the first profile of that name decides
    }
  }
  return -1;
}

} // namespace

void lm_set_switch_ops(const SwitchOps &o) {
  std::lock_guard<std::mutex> l(g_ops_mutex);
  g_ops = o;
}

// ---------------------------------------------------------------- helpers

int lm_get_pri(const LocationProfile *p) {
  int pri = (!p || p->AutoRule == 1 || p->EthernetRank == 0) ? 0 : 1;
  dprintf("pri is: %s\n", pri ? "wireless" : "ethernet");
  return pri;
}

int do_essid_search(const char *essid, const AccessPointList *list, AccessPointEntry *out) {
  dprintf("do begin essid search, ssid: %s\n", essid ? essid : "");
  if (!essid || !*essid || !list) return -1;
  int n = list->Count > LM_MAX_APS ? LM_MAX_APS : list->Count;
  for (int i = 0; i < n; ++i) {
    if (lm_get_text(list->entries[i].Essid) != essid) continue;
    if (out) memcpy(out, &list->entries[i], sizeof *out);
    return 0;
  }
  return -1;
}

int get_essid_status(const char *essid) {
  // Profile and entry fields are fixed arrays: never read past them.
  std::string name = essid ? std::string(essid, strnlen(essid, LM_NAME_LEN)) : "";
  dprintf("get essid status, ssid: %s \n", name.c_str());
  if (name.empty()) return -1;
  std::lock_guard<std::mutex> l(mutex_wl);
  return do_essid_search(name.c_str(), &wl_info.aps, nullptr);
}

int lm_search_dhcp_mac(const char *mac, char *name_out) {
  if (!mac || !name_out) {
    dprintf("lm search dhcp mac  para!\n");
    return -1;
  }
  std::lock_guard<std::mutex> l(mutex_arry_p);
  for (int i = 0; i < pcount; ++i) {
    const LocationProfile &p = arry_p[i];
    if (p.LinkType == LINK_WIRELESS) continue;
    int n = p.MacCount > LM_MAX_MACS ? LM_MAX_MACS : p.MacCount;
    for (int k = 0; k < n; ++k) {
      if (lm_get_text(p.MacEntries[k].Mac) == mac) {
        lm_set_text(name_out, LM_NAME_LEN, lm_get_text(p.ProfileName));
        return 0;
      }
    }
  }
  return -1;
}

// ---------------------------------------------------------------- searches

int do_eth_autoswitch() {
  dprintf("do eth auto switch\n");
  int enabled;
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    enabled = p_switch.eth.Enabled;
  }
  if (enabled != 1) {
    dprintf("eth switch list disabled\n");
    return -1;
  }
  char mac[32];
  if (probe_server(mac) != 0) return -1;
  std::string name;
  if (search_included_mac(mac, name) != 0) {
    dprintf("no included profile knows mac %s\n", mac);
    return -1;
  }
  LocationProfile p;
  if (lm_get_pfile(name.c_str(), &p, nullptr) != 0) return -1;
  (void)apply_eth(p);
  return 0;
}

int do_wl_autoswitch() {
  dprintf("wl_autoswitch\n");
  LocationProfile cur;
  if (get_cur_profile(-1, &cur) && cur.LinkType != LINK_ETHERNET && visible(cur) &&
      apply_wl(cur) == 0)
    return 0;

  auto list = std::make_unique<WirelessSwitchList>();
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    *list = p_switch.wl;
  }
  if (list->Enabled != 1) {
    dprintf("wl switch list disabled\n");
    return -1;
  }
  dprintf("begin auto swith wl list\n");
  int n = list->Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : list->Count;
  for (int i = 0; i < n; ++i) {
    const WirelessSwitchEntry &e = list->entries[i];
    if (!e.Included || get_essid_status(e.Ssid) != 0) continue;
    std::string name = lm_get_text(e.ProfileName, LM_NAME_LEN);
    LocationProfile p;
    if (lm_get_pfile(name.c_str(), &p, nullptr) != 0) {
      dprintf("switch entry %s: no such profile\n", name.c_str());
      continue;
    }
    if (!allowed_on(p, 1)) continue;
    if (apply_wl(p) == 0) return 0;
  }
  return n;
}

int do_auto_switch(int eth_link, int wl_link, int type) {
  dprintf("do auto_switch eth_link:%d, wl_link:%d, a_type:%d\n", eth_link, wl_link, type);
  int r = -1;
  if (type == 0 || type == 2) {
    dprintf("begin test eth switch\n");
    if (eth_link == 0) r = do_eth_autoswitch();
  }
  if (type == 1 || type == 2 || r == -1) {
    dprintf("begin test wl switch\n");
    if (wl_link == 0 && r == -1) (void)do_wl_autoswitch();
  }
  dprintf("in auto_switch,wl_link:%d,status:%d\n", wl_link, r);
  return 0;
}

// ---------------------------------------------------------------- automatic profiles

int do_apply_profile_both(int eth_link, int wl_link, const LocationProfile *p, int *adapter) {
  (void)wl_link;
  dprintf("do apply profile both\n");
  if (!p) return -1;
  auto done = [&](int at) {
    if (adapter) *adapter = at;
    return 0;
  };
  char mac[32];
  if (lm_get_pri(p) == 1) {
    if (visible(*p) && apply_wl(*p) == 0) return done(1);
    if (eth_link == 0 && probe_server(mac) == 0 && apply_eth(*p) == 0) return done(0);
    return -1;
  }
  if (eth_link == 0) {
    if (probe_server(mac) != 0)
      LogErr("apply both profile", "get eth dhcp mac err");
    else if (apply_eth(*p) == 0)
      return done(0);
  }
  if (visible(*p) && apply_wl(*p) == 0) return done(1);
  return -1;
}

int try_current_profile(int eth_link, int wl_link) {
  LocationProfile cur;
  if (!get_cur_profile(-1, &cur)) return -1;
  return do_apply_profile_both(eth_link, wl_link, &cur, nullptr);
}

// ---------------------------------------------------------------- the situations

void do_wl_active(int eth_link, int wl_link) {
  LocationProfile cur;
  bool has = get_cur_profile(-1, &cur);
  dprintf("in do_wl_active ssid:%s\n", has ? lm_get_text(cur.Ssid).c_str() : "");
  if (wl_event_now() == 1) do_auto_switch(eth_link, wl_link, 1);
}

void do_wl_down(int eth_link, int wl_link) {
  LocationProfile cur;
  if (!get_cur_profile(-1, &cur)) return;
  if (cur.LinkType != LINK_ETHERNET && visible(cur))
    (void)apply_wl(cur);
  else
    do_auto_switch(eth_link, wl_link, 1);
}

void do_eth_active(int eth_link, int wl_link) {
  if (eth_event_now() != 1) return;
  do_auto_switch(eth_link, wl_link, 0);
  dprintf("eth link down\n");
}

void do_eth_down(int eth_link, int wl_link) {
  LocationProfile p;
  if (!get_cur_profile(0, &p) && !get_cur_profile(-1, &p)) return;
  if (eth_event_now() != 0) {
    do_auto_switch(eth_link, wl_link, 0);
    return;
  }
  // The cable is back, maybe in another network: a network that an
  // included profile knows gets that profile; any other gets P again.
  if (eth_link == 0 && do_eth_autoswitch() == 0) return;
  (void)apply_eth(p);
}

void do_both_eth_active(int eth_link, int wl_link) {
  LocationProfile cur;
  if (!get_cur_profile(-1, &cur)) return;
  int ee, we;
  read_events(ee, we);
  if (ee == 1) {
    if (try_current_profile(eth_link, wl_link) == -1) {
      dprintf("try current profile\n");
      do_auto_switch(eth_link, wl_link, 2);
    }
    return;
  }
  if (we == 0 && visible(cur) && lm_get_pri(&cur) == 1) {
    ops().stop_eth();
    if (apply_wl(cur) == 0) lm_set_wl_flag_mutex(0);
  }
}

void do_both_wl_active(int eth_link, int wl_link) {
  LocationProfile cur;
  if (!get_cur_profile(-1, &cur)) return;
  int ee, we;
  read_events(ee, we);
  if (we == 1) {
    if (try_current_profile(eth_link, wl_link) == -1) do_auto_switch(eth_link, wl_link, 2);
    return;
  }
  if (ee != 0 || lm_get_pri(&cur) != 0) return;
  // Leave a working wireless connection only for a wired network that
  // answers: without a DHCP server the move would end disconnected.
  char mac[32];
  if (probe_server(mac) != 0) {
    dprintf("no dhcp server on the cable, stay on wireless\n");
    return;
  }
  ops().stop_wl();
  if (apply_eth(cur) == 0) {
    std::lock_guard<std::mutex> l(mutex_eth);
    eth_status = 0;
  }
}

void do_both_down(int eth_link, int wl_link) {
  int ee, we;
  read_events(ee, we);
  if (ee != 0 && we != 0) return;
  if (try_current_profile(eth_link, wl_link) == -1) do_auto_switch(eth_link, wl_link, 2);
}

// ---------------------------------------------------------------- one run

void lm_switch_logic() {
  if (get_flag_autoswitch() != 0) {
    dprintf("switching suspended\n");
    return;
  }
  lock_screen();
  int e = lm_get_eth_mutex();
  int w = lm_get_wl_flag();
  int situation = s_link;
  dprintf("lm switch logic s_link:%d, s_link_eth:%d,s_link_wl:%d\n", situation, s_link_eth,
          s_link_wl);
  switch (situation) {
  case 0:
    do_wl_active(e, w);
    break;
  case 1:
    do_wl_down(e, w);
    break;
  case 2:
    do_eth_active(e, w);
    break;
  case 3:
    do_eth_down(e, w);
    break;
  case 4:
    do_both_eth_active(e, w);
    break;
  case 5:
    do_both_wl_active(e, w);
    break;
  case 6:
    do_both_down(e, w);
    break;
  default:
    dprintf("run default lm_switch_logic\n");
    // Nothing applied yet (started without a cable or without the dock):
    // a wired link gets the network's profile. The link itself, not the
    // event: a monitor pass may have run between the event and this run.
    if (e == 0 && do_eth_autoswitch() == 0) break;
    do_wl_active(e, w);
    break;
  }
  unlock_screen();
}
