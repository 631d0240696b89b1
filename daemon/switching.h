// Automatic switching between profiles: one run of the switching logic
// after a link event, the searches of the Ethernet and wireless switch
// lists, and the moves of an automatic profile between the adapters.
//
// E (eth_link) is the Ethernet link flag (0 link, 1 none) and W (wl_link)
// the wireless link flag (0 active, 1 not active, -1 radio off), both read
// at the start of a run. See docs/switching.md for the decisions.
#pragma once

#include "common/records.h"

// Run the switching logic once (the main loop calls it after a link event,
// with the link monitor stopped). Posts 512 before and 513 after. Nothing
// runs while automatic switching is suspended.
void lm_switch_logic();

// The seven situations of the run, by s_link (the situation before the
// event); each reads the event words eth_event and wl_event.
void do_wl_active(int eth_link, int wl_link);       // 0 (and > 6): wireless profile connected
void do_wl_down(int eth_link, int wl_link);         // 1: wireless profile disconnected
void do_eth_active(int eth_link, int wl_link);      // 2: Ethernet profile connected
void do_eth_down(int eth_link, int wl_link);        // 3: Ethernet profile disconnected
void do_both_eth_active(int eth_link, int wl_link); // 4: automatic profile on Ethernet
void do_both_wl_active(int eth_link, int wl_link);  // 5: automatic profile on wireless
void do_both_down(int eth_link, int wl_link);       // 6: automatic profile, both down

// Search for another profile: type 0 Ethernet, 1 wireless, 2 both. 0.
int do_auto_switch(int eth_link, int wl_link, int type);
// The Ethernet search: when Ethernet switching is enabled, probe the
// network's DHCP server and apply the first included profile that knows
// its address. 0 when a profile was applied (whatever the outcome), -1.
int do_eth_autoswitch();
// The wireless search: the current profile when its network is visible,
// then (list enabled) the included entries whose network is visible, in
// list order. 0 after the first successful apply; otherwise the entry
// count, or -1 when the list is disabled.
int do_wl_autoswitch();
// Apply the current profile on its preferred adapter first: 0 or -1.
int try_current_profile(int eth_link, int wl_link);
// Apply an automatic profile on its preferred adapter first, the other one
// second. 0 with the adapter used (0 Ethernet, 1 wireless) in *adapter
// (may be null), or -1.
int do_apply_profile_both(int eth_link, int wl_link, const LocationProfile *p, int *adapter);

// Preferred adapter of an automatic profile: 0 Ethernet (also for a null
// profile, AutoRule 1 or EthernetRank 0), 1 wireless.
int lm_get_pri(const LocationProfile *p);
// 0 when a network with exactly this name is in the last scan, -1
// otherwise (also for an empty or null name).
int get_essid_status(const char *essid);
// Linear search of the list's first Count entries for the name; copies the
// entry into out when given. 0 found, -1 not.
int do_essid_search(const char *essid, const AccessPointList *list, AccessPointEntry *out);

// Name of the first non-wireless profile that knows the DHCP server's
// address (in store order). 0 and the name in name_out (128 bytes), or -1.
int lm_search_dhcp_mac(const char *mac, char *name_out);

// What the switching logic does to the system, replaceable by tests (a
// null member restores the real one): the two applies, the two stops and
// the DHCP server probe.
struct SwitchOps {
  int (*eth_apply)(const LocationProfile *p) = nullptr;
  int (*wl_apply)(const LocationProfile *p) = nullptr;
  void (*stop_eth)() = nullptr;
  void (*stop_wl)() = nullptr;
  int (*probe)(char *dst, const char *ifname) = nullptr;
};
void lm_set_switch_ops(const SwitchOps &ops);
