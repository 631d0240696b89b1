// Command handlers of the wireless network finder: findwl (32) and
// connect_wireless (33).
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapters.h"
#include "commands.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "eth_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "limits.h"
#include "monitor.h"
#include "state.h"
#include "store.h"
#include "wl_apply.h"

namespace {

// Apply a profile for a network the user picked, as command 21 applies it;
// the wireless apply gets the access point. 0 or -1.
int apply_for_network(const LocationProfile &p, const AccessPointEntry &ap) {
  LongWork busy;
  if (p.LinkType != LINK_ETHERNET) {
    lm_set_wl_mutex();
    if (const auto wl = lm_adapter(ADAPTER_WL))
      execCmd(lm_path_word("/usr/sbin/iwconfig") + " " + shell_quote(*wl) + " txpower on");
  }
  // A wireless-only profile and an automatic one both get the access point
  // the user picked.
  int r = p.LinkType == LINK_WIRELESS ? lm_wl_apply(&p, &ap) : do_apply_both(&p, &ap);
  // Record the wireless outcome with the link bookkeeping (a success was
  // recorded by the apply itself).
  if (r != 0) update_linkstatus(-1, 1);
  return r;
}

void answer_apply(int r, char *reply, int *size) {
  if (r == 0) {
    set_flag_autoswitch(0);
    lm_answer(reply, size, ST_OK, RS_STATUS);
    dprintf("apply ok,return sucess!\n");
  } else {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    dprintf("apply fail!\n");
  }
}

// No profile names the network. An encrypted network is refused (16: the
// user has to make a profile with its key). An open one gets a new
// wireless-only DHCP profile named after the network, stored like any saved
// profile, then applied: 0 applied, 1 not stored or not applied.
void connect_new_network(const AccessPointEntry &ap, char *reply, int *size) {
  const std::string essid = lm_get_text(ap.Essid);
  if (ap.Encrypted) {
    dprintf("no profile for the encrypted network '%s'\n", essid.c_str());
    lm_answer(reply, size, ST_NO_AP, RS_STATUS);
    return;
  }
  if (!lm_caller_is_manager()) {
    // Storing a profile is a save: others connect only through a profile
    // that exists.
    lm_log_refusal(lm_request_uid(), CMD_CONNECT_WIRELESS,
                   "refused (no profile knows the network; making one is a save):");
    lm_answer(reply, size, ST_NOT_ALLOWED, RS_STATUS);
    return;
  }
  if (!lm_valid_profile_name(essid)) {
    LogErr("command", "connect wireless: the network name is not a valid profile name");
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  if (lm_get_pfile(essid.c_str(), nullptr, nullptr) == 0) {
    // A profile of that name exists for another network or adapter: never
    // overwrite it.
    LogErr("command", "connect wireless: a profile named '%s' exists already", essid.c_str());
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }

  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, essid);
  p.LinkType = LINK_WIRELESS;
  p.UseDhcp = 1;
  p.AutoDns = 1;
  lm_set_text(p.Ssid, essid);
  p.ConnectionType = 0;
  p.SecurityMode = SEC_NONE;
  p.DataEncryption = ENC_NONE;
  p.ProxyType = PROXY_DIRECT;

  // Store it through the save handler (file, table, switch lists, list
  // notice), as a client's save would.
  char saved[8] = {0};
  int saved_size = 0;
  do_process_savepfile(reinterpret_cast<const char *>(&p), sizeof p, saved, &saved_size);
  uint32_t st = ST_FAILED;
  if (saved_size > 0) memcpy(&st, saved, 4);
  if (st != ST_OK) {
    LogErr("command", "connect wireless: can not store a profile for '%s'", essid.c_str());
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  dprintf("new profile for the open network '%s'\n", essid.c_str());
  answer_apply(apply_for_network(p, ap), reply, size);
}

} // namespace

LM_HANDLER(do_process_findwl) {
  (void)payload;
  (void)len;
  dprintf("do process find wireless\n");
  lm_set_wl_mutex();
  static WlInfo info; // large; handlers run one at a time
  lm_get_wl_mutex(&info);
  if (info.flag == 1) {
    dprintf("wireless link is down!\n");
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  lm_answer_payload(reply, size, ST_OK, &info.aps, sizeof info.aps, RS_FINDWL);
  dprintf("in find wl num=%d\n", info.aps.Count);
}

LM_HANDLER(do_process_connect_wireless) {
  (void)len;
  AccessPointEntry ap;
  memcpy(&ap, payload, sizeof ap);
  lm_terminate(ap.Essid);
  lm_terminate(ap.Address);
  lm_terminate(ap.Protocol);
  const std::string essid = lm_get_text(ap.Essid);

  static MultiProfileList matches;
  memset(&matches, 0, sizeof matches);
  static LocationProfile found;
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    for (int i = 0; i < pcount; ++i) {
      if (arry_p[i].LinkType == LINK_ETHERNET) continue;
      if (essid.empty() || lm_get_text(arry_p[i].Ssid) != essid) continue;
      found = arry_p[i];
      lm_set_text(matches.names[matches.Count], lm_get_text(arry_p[i].ProfileName));
      ++matches.Count;
    }
  }
  if (matches.Count == 0) {
    connect_new_network(ap, reply, size);
    return;
  }
  if (matches.Count > 1) {
    lm_answer_payload(reply, size, ST_MULTI_PROFILES, &matches, sizeof matches, RS_MULTI);
    return;
  }
  answer_apply(apply_for_network(found, ap), reply, size);
}
