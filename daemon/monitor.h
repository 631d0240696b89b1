// The link monitor, the link bookkeeping and the status computation.
#pragma once

#include "common/records.h"

extern int s_link_eth; // 2 connected, 3 disconnected, 7 unknown
extern int s_link_wl;  // 0 connected, 1 disconnected, 7 unknown
extern int s_link;     // situation of the switching logic, 0..7
extern int m_quality;  // last posted wireless quality
extern int m_bSwitch;  // 1 while the monitor is stopped

// Ethernet link: 0 link, 1 no link (a fresh reading).
int lm_get_eth_stauts();
// Take a reading into eth_status / read eth_status (mutex_eth).
void lm_set_eth_mutex();
int lm_get_eth_mutex();
// The wireless link flag (0 active, 1 not active, -1 radio off) under mutex_wl.
int lm_get_wl_flag();
// Store the flag; a change posts the wireless adapter's quick status.
int lm_set_wl_flag_mutex(int flag);
// Refresh the access-point list (two tries of the scan) and the flag: a
// scan that gives a list (0, or -2 with the cells before a nameless one)
// makes the flag 0; a failed one makes it 1, except that "radio off" (-1)
// and the last list stay.
void lm_set_wl_mutex();
// lm_set_wl_mutex, then the flag.
int lm_do_get_wifi();
// Bookkeeping of a link change: state -1 went down, 0 came up; adapter 0
// Ethernet, 1 wireless.
void update_linkstatus(int state, int adapter);
// How the status computation checks a DHCP profile's address: Wait gives
// a client that is getting its lease three seconds (have_right_ip, for the
// notifications and the apply paths); Now looks once (have_ip_now), for
// the answers to read requests, which never sleep.
enum class IpCheck { Wait, Now };
// Status code (0 no link, 1 not connected, 2 connected) of a profile on an
// adapter. *adapter -1 (or a null pointer) lets the daemon choose; the
// adapter finally asked is written back.
int get_cur_status(const LocationProfile *p, int *adapter, IpCheck check = IpCheck::Wait);
// Adapter a profile uses now: 0 Ethernet, 1 wireless.
int lm_get_at(const LocationProfile *p);
// Quality check of the current wireless profile (may post 254 and 255).
void update_quality();
// Event evaluation of one monitor pass (Ethernet status 0 = link).
void lm_set_linkevent(int eth, int wl);
// Start a fresh monitor thread (stopping a running one first) / stop it.
// Both may be called from any thread but the monitor's own; stopping asks
// the thread to end, wakes its waits and joins it.
int startStatusThread();
void stopStatusThread();
// True while a monitor thread runs.
bool lm_status_thread_running();

// A status request stops the monitor for its duration (hold) and starts it
// again afterwards (release), unless long work (below) is in progress: that
// work stops and restarts the monitor itself, so the release then leaves
// the monitor as the first hold found it (running or stopped), changed
// only by a start or stop the work asked for while the holds lasted.
// Holding does not close the scan socket (a scan may be running on another
// thread).
void lm_monitor_hold();
void lm_monitor_release();
// Long work that stops and restarts the monitor itself (an apply, a stop,
// a switching run): one object for its duration.
struct LongWork {
  LongWork();
  ~LongWork();
  LongWork(const LongWork &) = delete;
  LongWork &operator=(const LongWork &) = delete;
};

// End the running monitor's 3-second sleep now (a carrier change was
// announced); its pass runs at once. Nothing when no monitor runs.
void lm_monitor_wake();
// Wake the main loop.
void lm_signal_event();

// Readers behind the monitor, replaceable by tests (null restores the real
// one): the Ethernet link test (0 link), the wireless quality, and the DHCP
// server probe (0 and the address text, or -1).
using LinkReader = int (*)(const char *ifname);
using QualityReader = int (*)(const char *ifname);
using ProbeReader = int (*)(char *dst, const char *ifname);
void lm_set_link_reader(LinkReader r);
void lm_set_quality_reader(QualityReader r);
void lm_set_probe_reader(ProbeReader r);
