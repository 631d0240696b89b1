// Process-wide state of the daemon and the locks that guard it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "common/records.h"

// Profile table (mutex_arry_p).
extern LocationProfile arry_p[LM_MAX_PROFILES];
extern int pcount;
extern int indexCurProfile; // slot named by "curProfile=" at start-up, -1 if none

// Status record and switching lists (mutex_pswitch).
extern ProfileStatus pstatus;
extern SwitchConfig p_switch;

// Wireless link flag (0 active, 1 not active, -1 radio off) and the last
// access-point list (mutex_wl for the flag).
struct WlInfo {
  int flag;
  AccessPointList aps;
};
extern WlInfo wl_info;

extern int eth_status;      // 0 link, 1 no link (mutex_eth)
extern int flag_autoswitch; // 0 active, -1 suspended (mutex_autos_flag)

// Link events (mutex_event with cond_event).
extern int eth_event, wl_event, eth_os, wl_os;
// Wake-ups of the main loop for a switching run (a link event or a failed
// apply), counted under mutex_event (see lm_signal_event).
extern unsigned long main_wakeups;

extern std::atomic<int> m_init; // 1 while starting up

// Interface names (set during initialisation). The wireless name lives in
// the library (wl_id()).
extern "C" char eth_id[32];

extern std::mutex mutex_arry_p;
extern std::mutex mutex_pswitch;
extern std::mutex mutex_apply_profile;
extern std::mutex mutex_eth;
extern std::mutex mutex_wl;
extern std::mutex mutex_autos_flag;
extern std::mutex mutex_event;
extern std::condition_variable cond_event;

int get_flag_autoswitch();
void set_flag_autoswitch(int v);
