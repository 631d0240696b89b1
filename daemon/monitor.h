// The link monitor, the link bookkeeping and the status computation.
#pragma once

#include "common/records.h"

extern int s_link_eth; // 2 connected, 3 disconnected, 7 unknown
extern int s_link_wl;  // 0 connected, 1 disconnected, 7 unknown
extern int s_link;     // situation of the switching logic, 0..7
extern int m_quality;  // last posted wireless quality
extern int m_bSwitch;  // 1 while the monitor is stopped

int lm_get_eth_stauts();
void lm_set_eth_mutex();
int lm_get_eth_mutex();
int lm_get_wl_flag();             // the wireless link flag under mutex_wl
int lm_set_wl_flag_mutex(int flag);
void lm_set_wl_mutex();
int lm_do_get_wifi();
void update_linkstatus(int state, int adapter);
int get_cur_status(const LocationProfile *p, int *adapter);
void update_quality();
void lm_set_linkevent(int eth, int wl);
int startStatusThread();
void stopStatusThread();
// Wake the main loop.
void lm_signal_event();
