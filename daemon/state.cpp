#include "state.h"

LocationProfile arry_p[LM_MAX_PROFILES];
int pcount = 0;
int indexCurProfile = -1;

ProfileStatus pstatus;
SwitchConfig p_switch;
WlInfo wl_info;

int eth_status = 1;
int flag_autoswitch = 0;
int eth_event = 2, wl_event = 2, eth_os = 1, wl_os = 1;
unsigned long main_wakeups = 0;

std::atomic<int> m_init{1};

std::mutex mutex_arry_p;
std::mutex mutex_pswitch;
std::mutex mutex_apply_profile;
std::mutex mutex_eth;
std::mutex mutex_wl;
std::mutex mutex_autos_flag;
std::mutex mutex_event;
std::condition_variable cond_event;

int get_flag_autoswitch() {
  std::lock_guard<std::mutex> l(mutex_autos_flag);
  return flag_autoswitch;
}

void set_flag_autoswitch(int v) {
  // Changed and signalled under mutex_event, which the main loop holds
  // from its test of the flag until it waits: a change cannot fall between
  // the two and be lost. A suspended main loop waits with a bound; the
  // signal makes a change take effect at once. Only a change signals: an
  // active main loop that woke for nothing would run the switching logic,
  // which after an apply by command could replace the profile the user
  // just chose.
  std::lock_guard<std::mutex> e(mutex_event);
  int old;
  {
    std::lock_guard<std::mutex> l(mutex_autos_flag);
    old = flag_autoswitch;
    flag_autoswitch = v;
  }
  if (old != v) cond_event.notify_all();
}
