/*
 * Keeps the wired adapter's name behind lm_eth_copy and lm_eth_set. It also holds a flag that
 * interface announcements set and the monitor takes. A refresh looks the wired adapter up again
 * under a mutex, so only one refresh runs at a time. lm_adapter turns an empty name into nullopt.
 */
#include "adapters.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "store.h"

namespace {
// Any thread may set this flag. exchange(false) reads and clears it in one step, so several
// announcements before one take count as one.
std::atomic<bool> g_changed{false};
std::mutex g_refresh; // one look-up at a time
} // namespace

std::optional<std::string> lm_adapter(int kind) {
  std::string name;
  if (kind == ADAPTER_WL) {
    name = wl_id();
  } else {
    char eth[32];
    lm_eth_copy(eth);
    name = eth;
  }
  if (name.empty()) {
    dprintf("no %s adapter\n", kind == ADAPTER_WL ? "wireless" : "wired");
    return std::nullopt;
  }
  return name;
}

std::string lm_eth() {
  char eth[32];
  lm_eth_copy(eth);
  return eth;
}

bool lm_refresh_eth() {
  std::lock_guard<std::mutex> l(g_refresh);
  const std::string wl = wl_id();
  char found[32] = {};
  // A failed look-up counts as no adapter. The old name then differs from the empty one, and the
  // adapter is reported gone.
  if (lm_get_eth(found, wl.c_str()) != 0) found[0] = 0;
  char old[32];
  lm_eth_copy(old);
  if (strcmp(old, found) == 0) return false;
  lm_eth_set(found);
  dprintf("eth_id: %s\n", found);
  if (found[0]) {
    LogErr("ventro_lm_daemon", "wired adapter %s found", found);
    // A new adapter comes up administratively down: no carrier shows until
    // it is up.
    execCmd(lm_path_word("/sbin/ifconfig") + " " + shell_quote(found) + " up");
  } else {
    LogErr("ventro_lm_daemon", "wired adapter %s gone", old);
  }
  lm_status_set_eth();
  return true;
}

void lm_adapters_changed() {
  g_changed = true;
}

bool lm_take_adapters_changed() {
  return g_changed.exchange(false);
}
