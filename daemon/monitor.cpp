// Placeholder link monitor: no thread, link states from single readings.
#include "monitor.h"

#include <mutex>

#include "libnetq/netq.h"
#include "state.h"

int s_link_eth = 0, s_link_wl = 0, s_link = 7, m_quality = 0, m_bSwitch = 1;

int lm_get_eth_stauts() { return lm_get_elink(eth_id) == 0 ? 0 : 1; }
void lm_set_eth_mutex() {
  int s = lm_get_eth_stauts();
  std::lock_guard<std::mutex> l(mutex_eth);
  eth_status = s;
}
int lm_get_eth_mutex() {
  std::lock_guard<std::mutex> l(mutex_eth);
  return eth_status;
}
int lm_get_wl_flag() {
  std::lock_guard<std::mutex> l(mutex_wl);
  return wl_info.flag;
}
int lm_set_wl_flag_mutex(int flag) {
  std::lock_guard<std::mutex> l(mutex_wl);
  wl_info.flag = flag;
  return 0;
}
void lm_set_wl_mutex() { lm_set_wl_flag_mutex(1); }
int lm_do_get_wifi() {
  lm_set_wl_mutex();
  return lm_get_wl_flag();
}
void update_linkstatus(int, int) {}
int get_cur_status(const LocationProfile *, int *adapter) {
  if (adapter) *adapter = 0;
  return 1;
}
void update_quality() {}
void lm_set_linkevent(int, int) {}
int startStatusThread() {
  m_bSwitch = 0;
  return 0;
}
void stopStatusThread() { m_bSwitch = 1; }
void lm_signal_event() { cond_event.notify_all(); }
