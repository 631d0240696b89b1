// The link monitor: one pass every three seconds (Ethernet link, wireless
// quality, link events), stopped cooperatively: a stop signal that wakes
// every wait of the thread, then a join.
#include "monitor.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "adapters.h"
#include "common/fields.h"
#include "dhcp_probe.h"
#include "eth_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "notify.h"
#include "state.h"
#include "store.h"
#include "switching.h"

int s_link_eth = 0, s_link_wl = 0, s_link = 7, m_quality = 0, m_bSwitch = 1;

namespace {

std::atomic<LinkReader> g_link_reader{nullptr};
std::atomic<QualityReader> g_quality_reader{nullptr};
std::atomic<ProbeReader> g_probe_reader{nullptr};

int read_link(const char *ifname) {
  LinkReader r = g_link_reader.load();
  return r ? r(ifname) : lm_get_elink(ifname);
}

int read_quality(const char *ifname) {
  QualityReader r = g_quality_reader.load();
  return r ? r(ifname) : iw_get_quality(ifname);
}

int run_probe(char *dst, const char *ifname) {
  ProbeReader r = g_probe_reader.load();
  return r ? r(dst, ifname) : lm_get_dhcp_srcmac(dst, ifname);
}

// The running monitor. g_life serialises start and stop (from the command
// threads and the main loop); the monitor thread never takes it.
std::mutex g_life;
std::thread g_thread;
std::shared_ptr<StopSignal> g_stop;
thread_local bool t_is_monitor = false;
// Status requests that hold the monitor stopped, long work in progress,
// and whether the monitor is to run once the last hold ends: true when it
// ran as the first hold took it or a start was asked for during the holds,
// false again after a stop asked for during them (g_life).
int g_holds = 0, g_busy = 0;
bool g_start_pending = false;
// The running monitor's stop signal, for wake-ups (its own mutex: the link
// watcher must not wait while g_life is held for a join).
std::mutex g_wake_m;
std::weak_ptr<StopSignal> g_wake_target;

void StatusThread(std::shared_ptr<StopSignal> stop) {
  t_is_monitor = true;
  lm_set_thread_stop(stop.get());
  dprintf("start StatusThread\n");
  update_quality();
  while (!stop->requested()) {
    // An adapter came or went (a dock): the wired adapter is looked up
    // again before the reading, so a new one is watched from this pass on
    // and a removed one reads as "no link".
    if (lm_take_adapters_changed()) (void)lm_refresh_eth();
    lm_set_eth_mutex();
    int e = lm_get_eth_mutex();
    if (stop->requested()) break;
    update_quality();
    if (stop->requested()) break;
    lm_set_linkevent(e, -1);
    // Three seconds, or less when the kernel announces a carrier change
    // (lm_monitor_wake).
    if (!lm_nap_ms(3000)) break;
  }
  lm_set_thread_stop(nullptr);
}

// Stop and forget the running thread; the caller holds g_life.
void stop_locked() {
  std::thread th = std::move(g_thread);
  std::shared_ptr<StopSignal> stop = std::move(g_stop);
  {
    std::lock_guard<std::mutex> w(g_wake_m);
    g_wake_target.reset();
  }
  if (stop) stop->request();
  if (!th.joinable()) return;
  if (t_is_monitor)
    th.detach(); // asked from inside: it ends by itself at its next check
  else
    th.join();
}

} // namespace

void lm_set_link_reader(LinkReader r) {
  g_link_reader = r;
}
void lm_set_quality_reader(QualityReader r) {
  g_quality_reader = r;
}
void lm_set_probe_reader(ProbeReader r) {
  g_probe_reader = r;
}

// ---------------------------------------------------------------- link flags

int lm_get_eth_stauts() {
  const auto eth = lm_adapter(ADAPTER_ETH);
  if (eth && read_link(eth->c_str()) == 0) return 0;
  dprintf("eth link not active\n");
  return 1;
}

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
  if (wl_info.flag == 1) dprintf("wl link is not active\n");
  return wl_info.flag;
}

int lm_set_wl_flag_mutex(int flag) {
  int old;
  {
    std::lock_guard<std::mutex> l(mutex_wl);
    old = wl_info.flag;
    wl_info.flag = flag;
  }
  if (old != flag) do_status_changed_quick(1);
  return 0;
}

void lm_set_wl_mutex() {
  static AccessPointList list; // scan results are large; one scan at a time
  static std::mutex scan_mutex;
  std::lock_guard<std::mutex> s(scan_mutex);
  if (!lm_adapter(ADAPTER_WL)) {
    // Nothing to scan on a machine without a wireless adapter: "not
    // active" at once (or still "radio off"), no tries and no pause.
    std::lock_guard<std::mutex> l(mutex_wl);
    if (wl_info.flag != -1) wl_info.flag = 1;
    return;
  }
  for (int tries = 0; tries < 2; ++tries) {
    memset(&list, 0, sizeof list);
    // -2 is a usable list too: the scan ended at a nameless cell (a hidden
    // network) or in the middle of its results, and keeps the cells before.
    if (lm_get_ap_info(&list) != -1) {
      if (list.Count > LM_MAX_APS) list.Count = LM_MAX_APS;
      dprintf("get wl link active, apnum:%d!\n", list.Count);
      std::lock_guard<std::mutex> l(mutex_wl);
      wl_info.flag = 0;
      wl_info.aps = list;
      return;
    }
    LogErr("wl status", "can not get the ap info, try times:%d", tries);
    {
      // With the radio off (-1) the scan cannot work: the flag stays "radio
      // off" and the last list stays, so that findwl answers with it.
      std::lock_guard<std::mutex> l(mutex_wl);
      if (wl_info.flag != -1) wl_info.flag = 1;
    }
    if (tries == 0 && !lm_sleep_s(2)) return;
  }
}

int lm_do_get_wifi() {
  lm_set_wl_mutex();
  return lm_get_wl_flag();
}

// ---------------------------------------------------------------- bookkeeping

void update_linkstatus(int state, int adapter) {
  dprintf("in update linkstus:st=%d,tp=%d,s_link_eth:%d, s_link_wl: %d\n", state, adapter,
          s_link_eth, s_link_wl);
  LocationProfile cur;
  if (get_cur_profile(-1, &cur)) {
    switch (cur.LinkType) {
    case LINK_AUTO:
      if (s_link_wl == 1 && s_link_eth == 3)
        s_link = 6;
      else if (s_link_wl == 0)
        s_link = 5;
      else if (s_link_eth == 2)
        s_link = 4;
      break;
    case LINK_WIRELESS:
      s_link = s_link_wl;
      break;
    case LINK_ETHERNET:
      s_link = s_link_eth;
      break;
    default:
      break;
    }
  }
  if (state == -1) {
    if (adapter == 0) s_link_eth = 3;
    if (adapter == 1) s_link_wl = 1;
  } else if (state == 0) {
    if (adapter == 0) s_link_eth = 2;
    if (adapter == 1) s_link_wl = 0;
  }
}

// Status of p on one adapter (0, 1 or any other value).
static int status_on(const LocationProfile &p, int adapter, IpCheck check) {
  std::string name = lm_get_text(p.ProfileName);
  if (adapter == 1 || adapter == 0) {
    LocationProfile on;
    if (get_cur_profile(adapter, &on) && lm_get_text(on.ProfileName) != name) {
      dprintf("current profile: %s\n", on.ProfileName);
      return 1;
    }
  }
  LocationProfile copy = p; // the address check writes the address it finds
  auto has_ip = [&](int at) {
    return (check == IpCheck::Now ? have_ip_now(&copy, at) : have_right_ip(&copy, at)) == 0;
  };
  if (adapter == 0) {
    if (lm_get_eth_stauts() == 1) return 0;
    if (s_link_eth != 2) return 1;
    return has_ip(0) ? 2 : 1;
  }
  if (adapter == 1) {
    if (lm_get_wl_flag() == 1) return 0;
    if (read_quality(wl_id()) <= 0) {
      dprintf("wireless quality is lower than 0\n");
      return 1;
    }
    if (s_link_wl != 0) return 1;
    return has_ip(1) ? 2 : 1;
  }
  if (s_link_eth == 2 || s_link_wl == 0) return has_ip(adapter) ? 2 : 1;
  return 1;
}

int get_cur_status(const LocationProfile *p, int *adapter, IpCheck check) {
  if (!p) {
    if (adapter) *adapter = 0;
    return 1;
  }
  dprintf("get cur status");
  int at = adapter ? *adapter : -1;
  dprintf("  profile: %s, at: %d\n", p->ProfileName, at);
  int status;
  if (at == -1) {
    at = lm_get_at(p);
    dprintf("try get_cur_status 1...\n");
    status = status_on(*p, at, check);
    if (status != 2 && p->LinkType == LINK_AUTO) {
      at = at != 1 ? 1 : 0;
      dprintf("try get_cur_status 2...\n");
      status = status_on(*p, at, check);
    }
    dprintf("return get status : %d, adapter:%d\n", status, at);
  } else {
    status = status_on(*p, at, check);
  }
  dprintf("get status: %d, adapter: %d, link_wl: %d, link_eth: %d\n", status, at, s_link_wl,
          s_link_eth);
  if (adapter) *adapter = at;
  return status;
}

// ---------------------------------------------------------------- quality

void update_quality() {
  dprintf("beging get quality\n");
  if (!get_cur_profile(1, nullptr)) return;
  std::string wl = wl_id();
  int q = read_quality(wl.c_str());
  if (q < 0 || q > 100) return;
  for (int i = 0; i < 5 && q <= 0; ++i) {
    if (!lm_sleep_s(1)) return;
    q = read_quality(wl.c_str());
    if (q < 0 || q > 100) return;
  }
  lm_set_wl_flag_mutex(q == 0 ? 1 : 0);
  if (abs(q - m_quality) > 5) {
    m_quality = q;
    dprintf("wireless quality: %d\n", q);
    post_quality(q);
  }
}

// ---------------------------------------------------------------- link events

void lm_set_linkevent(int eth, int wl) {
  bool probe = false;
  int ee, we;
  {
    std::lock_guard<std::mutex> l(mutex_event);
    if (eth_os == 0 && eth != 0) {
      eth_event = 1;
      eth_os = 1;
      update_linkstatus(-1, 0);
    } else if (eth_os != 0 && eth == 0) {
      eth_event = 0;
      eth_os = 0;
      update_linkstatus(0, 0);
      probe = true;
    } else {
      eth_event = 2;
    }
    if (wl_os == 0 && wl != 0) {
      wl_event = 1;
      wl_os = 1;
      update_linkstatus(-1, 1);
    } else if (wl_os != 0 && wl == 0) {
      wl_event = 0;
      wl_os = 0;
      update_linkstatus(0, 1);
    } else {
      wl_event = 2;
    }
    ee = eth_event;
    we = wl_event;
  }
  // The probe of the new wired network runs outside mutex_event: it waits
  // for seconds, and returns early when the monitor is being stopped.
  if (probe) {
    char mac[32] = {0};
    int r = run_probe(mac, lm_eth().c_str());
    dprintf("in link_event mac addr %s ,size:%d\n", mac, static_cast<int>(strlen(mac)));
    dprintf("eth link detected ,try to get mac..result=%d\n", r);
    if (r == 0) {
      char name[LM_NAME_LEN] = {0};
      int found = lm_search_dhcp_mac(mac, name);
      if (found != 0) do_post_mac(mac);
      dprintf("mac caught status %d,:%s\n", found, mac);
    }
  }
  dprintf("wl_event:%d,eth_event:%d\n", we, ee);
  if (ee != 2 || we != 2) {
    do_status_changed_quick(we != 2 ? 1 : 0);
    lm_signal_event();
  }
}

void lm_signal_event() {
  // Counted under the mutex, so the main loop's wait sees it whenever it
  // came after the loop's test of its state.
  std::lock_guard<std::mutex> l(mutex_event);
  ++main_wakeups;
  cond_event.notify_all();
}

// ---------------------------------------------------------------- the thread

namespace {
// Start a fresh thread; the caller holds g_life.
int start_locked() {
  stop_locked();
  m_bSwitch = 0;
  auto stop = std::make_shared<StopSignal>();
  try {
    g_thread = std::thread(StatusThread, stop);
  } catch (const std::system_error &) {
    m_bSwitch = 1;
    return -1;
  }
  {
    std::lock_guard<std::mutex> w(g_wake_m);
    g_wake_target = stop;
  }
  g_stop = std::move(stop);
  return 0;
}
} // namespace

int startStatusThread() {
  std::lock_guard<std::mutex> l(g_life);
  if (g_holds > 0) {
    // A status request holds the monitor: it starts when that ends.
    stop_locked();
    g_start_pending = true;
    return 0;
  }
  return start_locked();
}

void stopStatusThread() {
  dprintf("stop startStatusThread\n");
  m_bSwitch = 1;
  {
    std::lock_guard<std::mutex> l(g_life);
    g_start_pending = false;
    stop_locked();
  }
  (void)closeskfd();
}

void lm_monitor_hold() {
  dprintf("stop startStatusThread\n");
  std::lock_guard<std::mutex> l(g_life);
  // The first hold remembers whether it takes a running monitor: long work
  // that left it running (an apply that ends without touching it) gets it
  // back at the release.
  if (g_holds++ == 0) g_start_pending = g_thread.joinable();
  m_bSwitch = 1;
  stop_locked();
}

void lm_monitor_release() {
  std::lock_guard<std::mutex> l(g_life);
  if (g_holds > 0) --g_holds;
  if (g_holds > 0) return;
  // Long work in progress restarts the monitor itself when it is done
  // (or leaves it stopped): the release puts back what the holds took or
  // what the work asked for meanwhile, nothing more.
  if (g_busy == 0 || g_start_pending) (void)start_locked();
  g_start_pending = false;
}

LongWork::LongWork() {
  std::lock_guard<std::mutex> l(g_life);
  ++g_busy;
}

LongWork::~LongWork() {
  std::lock_guard<std::mutex> l(g_life);
  --g_busy;
}

void lm_monitor_wake() {
  std::shared_ptr<StopSignal> s;
  {
    std::lock_guard<std::mutex> w(g_wake_m);
    s = g_wake_target.lock();
  }
  if (s) s->wake();
}

bool lm_status_thread_running() {
  std::lock_guard<std::mutex> l(g_life);
  return g_thread.joinable();
}
