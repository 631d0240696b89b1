// The wireless apply: radio check, mode and security through iwconfig or
// the supplicant, link quality, address, with progress notifications; and
// the stop path that takes the wireless adapter down.
#include "wl_apply.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "adapters.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "eth_apply.h"
#include "firewall.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "notify.h"
#include "procs.h"
#include "proxy.h"
#include "store.h"
#include "wep_key.h"

namespace {

const char *const kTag = "ventro_lm_daemon";

std::atomic<WlQualityReader> g_quality_reader{nullptr};

int read_quality(const char *ifname) {
  WlQualityReader r = g_quality_reader.load();
  return r ? r(ifname) : iw_get_quality(ifname);
}

std::string ifconfig() {
  return lm_path_word("/sbin/ifconfig");
}
std::string iwconfig() {
  return lm_path_word("/usr/sbin/iwconfig");
}

void save_cur_profile(const std::string &name) {
  (void)setting_write(lm_path(LM_SETTING_FILE), KEY_CUR_PROFILE, name, false);
}

void post_wl(const ApplyProgress &ap, int target = TARGET_ALL) {
  dprintf("apply wl, step: %d\n", ap.CurrentStep);
  post_apply_progress(ap, target);
}

// Current step c, and optionally the state of slot s.
void step(ApplyProgress &ap, int c, int s = -1, int32_t state = STEP_DONE) {
  ap.CurrentStep = static_cast<uint8_t>(c);
  if (s >= 0) ap.Steps[s].state = state;
}

// The common ending of a failed apply once the radio check has passed.
int fail_apply() {
  startStatusThread();
  LogErr(kTag, "do_wl_apply: apply wl err");
  return -1;
}

// Radio and link check (at most two passes). true: go on.
bool radio_ready() {
  if (!lm_adapter(ADAPTER_WL)) return false; // no wireless adapter
  const std::string wl = lm_wl_word();
  for (int pass = 0; pass < 2; ++pass) {
    int flag = lm_get_wllink_mutex();
    if (flag == 0) {
      if (pass == 0) lm_sleep_s(3);
      return true;
    }
    if (flag != 1 || pass == 1) return false; // radio off, or still not active
    execCmd(lm_path_word("/etc/init.d/network") + " restart");
    lm_sleep_s(2);
    execCmd(ifconfig() + " " + wl + " up");
    if (const auto eth = lm_adapter(ADAPTER_ETH))
      execCmd(ifconfig() + " " + shell_quote(*eth) + " up");
  }
  return false;
}

// The ESSID as iwconfig words: one quoted word, after iwconfig's escape
// "--" when the name would otherwise read as one of its keywords.
std::string essid_words(const std::string &essid) {
  std::string lower;
  for (char c : essid)
    lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  bool keyword = lower == "off" || lower == "any" || lower == "on" || essid == "-" || essid == "--";
  return (keyword ? "-- " : "") + shell_quote(essid);
}

// The WEP key text of slot i (0..3; anything else reads slot 0).
std::string wep_key(const LocationProfile &p, unsigned i) {
  if (i > 3) i = 0;
  return lm_get_text(p.KeyMaterial + 32 * i, 32);
}

} // namespace

// Security through iwconfig for WEP (0, 1) and no encryption (8). " ap "
// and the access point's address follow when the user picked one.
void iwconfig_security(const LocationProfile &p, const AccessPointEntry *ap) {
  const std::string wl = lm_wl_word();
  const std::string essid = essid_words(lm_get_text(p.Ssid));
  std::string ap_word, ap_addr;
  if (ap) {
    ap_word = " ap ";
    std::string addr = lm_get_text(ap->Address);
    if (!addr.empty()) ap_addr = shell_quote(addr);
  }
  stop_wpa(1);
  if (p.SecurityMode == SEC_NONE) {
    execCmd(lm_fill_template("%s %s essid %s key off %s", {iwconfig(), wl, essid, ap_word}));
    return;
  }
  const std::string auth = p.WepAuthentication ? "restricted" : "open";
  // Hexadecimal: always key 0, whatever WepKeyIndex says. Text: iwconfig
  // takes it as "s:" followed by the characters.
  const bool hex = p.KeyFormat != 0;
  const std::string key = wep_key(p, hex ? 0 : p.WepKeyIndex);
  if (key.empty()) {
    if (hex)
      execCmd(lm_fill_template("%s %s essid %s key off %s %s",
                               {iwconfig(), wl, essid, auth, ap_word}));
    else
      execCmd(lm_fill_template("%s %s essid %s key off %s %s %s",
                               {iwconfig(), wl, essid, auth, ap_word, ap_addr}));
    return;
  }
  // The line "essid <name> key <key> <auth> [ap <address>]" in its three
  // driver requests, in its order, with the key handed over in-process: no
  // key in any command line. (The hexadecimal line's " ap " has no address,
  // so iwconfig stopped there: no access point request.)
  execCmd(lm_fill_template("%s %s essid %s", {iwconfig(), wl, essid}));
  (void)lm_set_wep_key(wl_id(), hex ? key : "s:" + key, p.WepAuthentication != 0);
  if (!hex && !ap_addr.empty())
    execCmd(lm_fill_template("%s %s ap %s", {iwconfig(), wl, ap_addr}));
}

void lm_wl_set_quality_reader(WlQualityReader r) {
  g_quality_reader = r;
}

void lm_get_wl_mutex(WlInfo *dst) {
  if (!dst) return;
  std::lock_guard<std::mutex> l(mutex_wl);
  dprintf("get wl mutex\n");
  *dst = wl_info;
  if (dst->aps.Count > LM_MAX_APS) dst->aps.Count = LM_MAX_APS;
}

void init_wl_applyprogress(ApplyProgress &ap, const LocationProfile &p) {
  memset(&ap, 0, sizeof ap);
  lm_set_text(ap.ProfileName, lm_get_text(p.ProfileName));
  ap.StepCount = 6;
  ap.CurrentStep = 0;
  const uint8_t ids[6] = {STEP_RADIO_ON,     STEP_APPLY_SETTINGS, STEP_CONNECT_AP,
                          STEP_AUTHENTICATE, STEP_BROWSER,        STEP_WAIT_IP};
  for (int i = 0; i < 6; ++i) {
    ap.Steps[i].id = ids[i];
    ap.Steps[i].state = STEP_PENDING;
  }
}

int get_rf_status() {
  std::string out;
  // The kernel's rfkill class gives the same states on every current
  // laptop; the old driver's rf_kill files where it has no wireless radio.
  int rfkill = lm_rfkill_state("wlan");
  if (rfkill >= 0)
    out = std::string(1, static_cast<char>('0' + rfkill));
  else
    execCmdRead("cat " + lm_path_word("/sys/bus/pci/drivers/ipw3945") +
                    "/*/rf_kill 2>/dev/null",
                out);
  if (out.empty()) return -1;
  int c = static_cast<unsigned char>(out[0]);
  if (isdigit(c)) {
    int v = c - '0';
    if (v > 1) {
      LogErr("wl status", "the wireless radio is off");
      lm_set_wl_flag_mutex(-1);
    } else if (v == 1) {
      lm_set_wl_flag_mutex(1);
    }
  }
  return c;
}

// ---------------------------------------------------------------- apply

int lm_wl_apply(const LocationProfile *p, const AccessPointEntry *ap) {
  int r;
  {
    std::lock_guard<std::mutex> l(mutex_apply_profile);
    r = do_wl_apply(p, ap);
  }
  if (r != 0) {
    lm_signal_event();
  } else {
    update_linkstatus(0, 1);
    do_status_change(1);
  }
  return r;
}

int do_wl_apply(const LocationProfile *p, const AccessPointEntry *ap) {
  if (!p) return -1;
  ApplyProgress prog;
  init_wl_applyprogress(prog, *p);
  (void)get_rf_status(); // for its effect on the link flag

  if (!radio_ready()) {
    step(prog, 0);
    post_wl(prog, TARGET_LMBACK);
    prog.Steps[0].state = STEP_FAILED;
    post_wl(prog, TARGET_LMBACK);
    LogErr(kTag, "lm wl link noactive!");
    return fail_apply();
  }

  do_stop_wl();
  set_cur_profile(1, p);
  set_cur_profile(-1, p);
  const std::string wl = wl_id();
  const std::string wl_word = shell_quote(wl);
  step(prog, 0);
  post_wl(prog);
  step(prog, 1, 0);
  post_wl(prog);

  if (p->VpnEnabled) execCmd(lm_get_text(p->VpnProgram));
  if (p->FirewallEnabled && lm_firewall_start() != 0) {
    step(prog, 1, 1, STEP_FAILED);
    post_wl(prog);
    return fail_apply();
  }
  if (p->AutoDns == 0) lm_set_dns_config(p);
  step(prog, 2, 1);
  post_wl(prog);
  step(prog, 3, 2);
  post_wl(prog);

  if (p->ConnectionType == 1)
    execCmd(iwconfig() + " " + wl_word + " mode Ad-Hoc channel " + std::to_string(p->AdHocChannel));
  else
    execCmd(iwconfig() + " " + wl_word + " mode managed");

  switch (p->SecurityMode) {
  case SEC_WEP64:
  case SEC_WEP128:
  case SEC_NONE:
    iwconfig_security(*p, ap);
    break;
  case SEC_WPA_PSK:
  case SEC_WPA2_PSK:
  case SEC_8021X_OPEN:
  case SEC_8021X_SHARED:
  case SEC_8021X_WPA:
  case SEC_8021X_WPA2:
    if (do_wl_apply_(p, ap) != 0) {
      step(prog, 3, 3, STEP_FAILED);
      LogErr(kTag, "apply WPA profile err");
      post_wl(prog);
      return fail_apply();
    }
    break;
  default:
    break;
  }
  step(prog, 3, 2);
  post_wl(prog);
  step(prog, 4, 3);
  post_wl(prog);

  (void)lm_proxy_set_config(p);
  step(prog, 5, 4);
  post_wl(prog);

  bool quality = false;
  for (int i = 0; i < 5; ++i) {
    dprintf("get wireless quality times: %d\n", i);
    if (read_quality(wl.c_str()) > 0) {
      quality = true;
      break;
    }
    lm_sleep_s(2);
  }
  if (!quality) {
    step(prog, 5, 5, STEP_FAILED);
    LogErr(kTag, "the wireless signal strength is 0");
    post_wl(prog);
    return fail_apply();
  }

  int status = 0;
  if (p->UseDhcp == 0) {
    dprintf("execCmd cmd:not dhcp\n");
    (void)lm_ip_config(wl.c_str(), p);
  } else {
    const int saved_wait = m_iWaitResult;
    m_iWaitResult = 250;
    bool got = false;
    for (int i = 0, timeout = 30; i < 2; ++i, timeout = 60) {
      dprintf("get ip times: %d\n", i);
      status = execCmd(lm_dhcpcd_line(timeout, wl_word, *p));
      lm_track_dhcp_client(wl);
      LocationProfile probe = *p; // have_right_ip writes the address it finds
      if (have_right_ip(&probe, 1) == 0) {
        got = true;
        break;
      }
    }
    m_iWaitResult = saved_wait;
    if (!got) status = 7777;
    dprintf("dhcp cmd apply result:%d\n", status);
  }
  if (status != 0) {
    step(prog, 5, 5, STEP_FAILED);
    post_wl(prog);
    execCmd(ifconfig() + " " + wl_word + " up");
    return fail_apply();
  }

  step(prog, 5, 5);
  post_wl(prog);
  save_cur_profile(lm_get_text(p->ProfileName));
  startStatusThread();
  dprintf("apply wl ok!\n\n");
  return 0;
}

// ---------------------------------------------------------------- stop

namespace {
void stop_wl_adapter(const std::string &wl);
} // namespace

void do_stop_wl() {
  dprintf("do stop wl\n");
  stopStatusThread();
  update_linkstatus(-1, 1);
  do_status_changed_quick(1);

  // Nothing to stop on an adapter the machine lacks.
  if (const auto wl_if = lm_adapter(ADAPTER_WL)) stop_wl_adapter(*wl_if);

  save_cur_profile("");
  if (get_cur_name(1) == get_cur_name(-1)) set_cur_profile(-1, nullptr);
  set_cur_profile(1, nullptr);
}

namespace {
void stop_wl_adapter(const std::string &wl) {
  stop_wpa(0);

  const std::string wl_word = shell_quote(wl);
  // The interface's DHCP clients and ifplugd, as on Ethernet.
  lm_end_dhcp_clients(wl);

  execCmd(ifconfig() + " " + wl_word + " 0.0.0.0");
  execCmd(ifconfig() + " " + wl_word + " up");
  execCmd(iwconfig() + " " + wl_word + " essid off");
}
} // namespace

int lm_stop_profile(const char *name) {
  if (!name) {
    dprintf("profile name is null\n");
    return -1;
  }
  LocationProfile p;
  if (lm_get_pfile(name, &p, nullptr) != 0) return -1;
  set_cur_profile(-1, &p);
  switch (p.LinkType) {
  case LINK_ETHERNET:
    do_stop_eth();
    break;
  case LINK_WIRELESS:
    do_stop_wl();
    break;
  default:
    do_stop_eth();
    do_stop_wl();
    break;
  }
  return 0;
}
