// Handlers of the status, apply, stop and system-capture commands (2, 21,
// 22, 112), the apply-both rule and the adapter a profile uses.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "adapters.h"
#include "commands.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "eth_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "notify.h"
#include "proxy.h"
#include "state.h"
#include "store.h"
#include "wl_apply.h"

namespace {

// The readers of the system capture (command 112), registered with the
// profile store when the daemon's code is loaded.
struct RegisterReaders {
  // A namespace-scope object's constructor fills the store's reader hooks during static
  // initialisation, so lm_get_syspfile finds them set when a handler runs.
  RegisterReaders() {
    // The lambda drops lm_proxy_get_config's return value and only fills the profile.
    lm_syspfile_browser_reader = [](LocationProfile *p) { (void)lm_proxy_get_config(p); };
    lm_syspfile_dns_reader = lm_get_dns_config;
    lm_syspfile_tcpip_reader = lm_get_tcpip;
  }
} register_readers;

std::string request_text(const char *payload) {
  char name[LM_NAME_LEN];
  // The name field is copied whole and its last byte is forced to 0. A name without a terminator
  // is therefore cut at LM_NAME_LEN - 1 characters and never read past.
  memcpy(name, payload, LM_NAME_LEN);
  name[LM_NAME_LEN - 1] = 0;
  return name;
}

// Preferred adapter of an automatic profile: 1 wireless, 0 Ethernet.
int preferred_adapter(const LocationProfile &p) {
  // AutoRule 1 or EthernetRank 0 gives 0 (Ethernet); any other pair gives 1. For example, AutoRule
  // 2 with EthernetRank 1 gives 1.
  return (p.AutoRule != 1 && p.EthernetRank != 0) ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- adapter in use

int lm_get_at(const LocationProfile *p) {
  if (!p) return 0;
  // A null profile gives 0. LINK_WIRELESS always gives 1, and any type other than wireless or
  // automatic gives 0.
  switch (p->LinkType) {
  case LINK_WIRELESS:
    return 1;
  case LINK_AUTO:
    // For an automatic profile: s_link_eth 2 picks Ethernet, and s_link_eth 3 with s_link_wl 1
    // lets the profile's preference decide. Otherwise the result is wireless only when s_link_wl
    // is 0.
    if (s_link_eth == 2) return 0;
    if (s_link_eth == 3 && s_link_wl == 1) return preferred_adapter(*p);
    return s_link_wl == 0 ? 1 : 0;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------- apply-both rule

int do_apply_both(const LocationProfile *p, const AccessPointEntry *ap) {
  if (!p) return -1;
  dprintf("do apply both\n");
  bool wl_first = preferred_adapter(*p) == 1;
  dprintf("pri is: %s\n", wl_first ? "wireless" : "ethernet");

  // A nonzero lm_get_eth_stauts skips Ethernet without stopping wireless. Only a try that goes
  // ahead stops the other adapter before applying.
  auto try_eth = [&]() {
    if (lm_get_eth_stauts() != 0) return false;
    dprintf("both apply eth\n");
    do_stop_wl();
    return lm_eth_apply(p) == 0;
  };
  auto try_wl = [&]() {
    if (lm_get_wl_flag() != 0) return false;
    dprintf("both apply wl\n");
    do_stop_eth();
    return lm_wl_apply(p, ap) == 0;
  };

  // When Ethernet is preferred, it is tried before wireless. When wireless is preferred, Ethernet
  // is the fallback after a failed wireless try. Both failing gives -1.
  if (!wl_first && try_eth()) return 0;
  if (try_wl()) return 0;
  if (wl_first && try_eth()) return 0;
  return -1;
}

// ---------------------------------------------------------------- 21: apply

int lm_apply_by_name(const char *name, char *reply, int *size) {
  if (!name || !*name) {
    dprintf("do process applyfile the profilename is null\n");
    return -2;
  }
  dprintf("do process apply pfile\n");
  LongWork busy;
  LocationProfile p;
  if (lm_get_pfile(name, &p, nullptr) != 0) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return -1;
  }
  dprintf("now apply pfile\n");
  // A profile that may use wireless takes the wireless mutex and switches transmit power on first.
  // With no wireless adapter the command is skipped, but the apply still runs.
  if (p.LinkType != LINK_ETHERNET) {
    lm_set_wl_mutex();
    if (const auto wl = lm_adapter(ADAPTER_WL))
      execCmd(lm_path_word("/usr/sbin/iwconfig") + " " + shell_quote(*wl) + " txpower on");
  }
  int r;
  if (p.LinkType == LINK_ETHERNET) {
    r = lm_eth_apply(&p);
  } else if (p.LinkType == LINK_WIRELESS) {
    r = lm_wl_apply(&p, nullptr);
    dprintf("returned from apply wireless....");
  } else {
    r = do_apply_both(&p);
  }
  // A successful apply sets automatic switching to 0, while the stop handler sets it to -1.
  if (r == 0) {
    set_flag_autoswitch(0);
    lm_answer(reply, size, ST_OK, RS_STATUS);
    dprintf("apply ok,return success!\n");
    return 0;
  }
  lm_answer(reply, size, ST_FAILED, RS_STATUS);
  dprintf("apply fail!\n");
  return -1;
}

LM_HANDLER(do_process_applypfile) {
  (void)len;
  std::string name = request_text(payload);
  (void)lm_apply_by_name(name.c_str(), reply, size);
}

// ---------------------------------------------------------------- 22: stop

LM_HANDLER(do_process_stoppfile) {
  (void)len;
  dprintf("do_process_stoppfile\n");
  LongWork busy;
  std::string name = request_text(payload);
  LocationProfile p;
  bool found = lm_get_pfile(name.c_str(), &p, nullptr) == 0;
  if (found) {
    if (p.LinkType == LINK_ETHERNET) {
      do_stop_eth();
    } else if (p.LinkType == LINK_WIRELESS) {
      do_stop_wl();
    } else {
      do_stop_eth();
      do_stop_wl();
    }
  }
  lm_answer(reply, size, ST_OK, RS_STATUS);
  // The answer is OK even when no profile has the name, and lm_get_at(nullptr) then reports
  // adapter 0.
  set_flag_autoswitch(-1);
  do_status_changed_quick(lm_get_at(found ? &p : nullptr));
}

// ---------------------------------------------------------------- 2: status

LM_HANDLER(do_process_getpstatus) {
  (void)len;
  std::string name = request_text(payload);
  dprintf("do process getpstatus, name: %s\n", name.c_str());
  // lm_monitor_hold is paired with lm_monitor_release before the reply. Nothing between them
  // returns early.
  lm_monitor_hold();

  auto st = std::make_unique<ProfileStatus>();
  {
    // pstatus is copied under mutex_pswitch into a heap object, and the rest of the handler only
    // changes that copy.
    std::lock_guard<std::mutex> l(mutex_pswitch);
    *st = pstatus;
  }
  LocationProfile chosen;
  bool has = false;
  // With a name, has stays false when no profile has it. With no name, the current profile is
  // used, else slot 0 of arry_p.
  if (!name.empty()) {
    has = lm_get_pfile(name.c_str(), &chosen, nullptr) == 0;
  } else if (get_cur_profile(-1, &chosen)) {
    has = true;
  } else {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    chosen = arry_p[0];
    has = true;
  }
  if (has) st->profile = chosen;
  // Non-managers get the status with KeyMaterial zeroed.
  if (!lm_caller_is_manager()) lm_hide_secrets(st->profile); // keys are the managers' business

  // A read never waits for an address: the status as it is now.
  int at = -1;
  int status = get_cur_status(has ? &chosen : nullptr, &at, IpCheck::Now);
  // An adapter index outside 0 to 15 falls back to 0 before it indexes adapters.
  if (at < 0 || at >= 16) at = 0;
  st->AdapterIndex = static_cast<uint8_t>(at);
  st->adapters[at].Status = static_cast<uint8_t>(status);

  // Gateway of a DHCP profile: the adapter in use first, then the other.
  if (st->profile.UseDhcp) {
    (void)lm_get_gateway(&st->profile, at == 0 ? 1 : 0);
    // The second look-up runs only while the gateway is still zero, and uses the other value of
    // the second argument.
    if (lm_ip_is_zero(st->profile.Gateway)) (void)lm_get_gateway(&st->profile, at == 0 ? 0 : 1);
  }
  if (lm_get_ip(&st->profile, at) != 0) dprintf("get status : have no ip");
  if (at == 1) {
    int q = iw_get_quality(wl_id());
    // Quality is clamped to fit a byte: -1 gives 0 and 300 gives 255.
    st->adapters[1].Quality = static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
  }
  lm_monitor_release();
  lm_answer_payload(reply, size, ST_OK, st.get(), sizeof *st, RS_GETPSTATUS);
}

// ---------------------------------------------------------------- 112: system capture

LM_HANDLER(do_process_getsyspfile) {
  (void)len;
  std::string text = request_text(payload);
  auto p = std::make_unique<LocationProfile>();
  // The profile is zeroed so fields the readers leave unset go out as zeros. Request text
  // containing "wl" anywhere passes 0 to lm_get_syspfile; any other text passes 1.
  memset(p.get(), 0, sizeof *p);
  (void)lm_get_syspfile(p.get(), text.find("wl") != std::string::npos ? 0 : 1);
  lm_answer_payload(reply, size, ST_OK, p.get(), sizeof *p, RS_PROFILE);
}
