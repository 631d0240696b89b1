// Placeholder: the switching logic arrives later; a wake-up is only traced.
#include "switching.h"

#include <cstring>
#include <mutex>

#include "common/fields.h"
#include "libnetq/seams.h"
#include "state.h"

void lm_switch_logic() { dprintf("switch logic: nothing to do\n"); }

int lm_search_dhcp_mac(const char *mac, char *name_out) {
  if (!mac || !name_out) {
    dprintf("lm search dhcp mac  para!\n");
    return -1;
  }
  std::lock_guard<std::mutex> l(mutex_arry_p);
  for (int i = 0; i < pcount; ++i) {
    const LocationProfile &p = arry_p[i];
    if (p.LinkType == LINK_WIRELESS) continue;
    int n = p.MacCount > LM_MAX_MACS ? LM_MAX_MACS : p.MacCount;
    for (int k = 0; k < n; ++k) {
      if (lm_get_text(p.MacEntries[k].Mac) == mac) {
        lm_set_text(name_out, LM_NAME_LEN, lm_get_text(p.ProfileName));
        return 0;
      }
    }
  }
  return -1;
}
