// Interface names from /proc/net/dev and /proc/net/wireless, and the
// route table's gateway.
#include <cstring>
#include <mutex>
#include <string>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/netq.h"
#include "libnetq/netq_parse.h"

extern "C" {
char eth_id[32];
char m_wl_id[32];
}

namespace {
std::mutex g_wl_id_mutex;
constexpr int kNameSize = 32;
} // namespace

extern "C" {

int lm_get_ifname(char *dst, int size, const char *line) {
  if (!dst || !line || size <= 0) return -1;
  std::string name;
  if (!lm_parse_ifname(line, name)) return -1;
  if (name.size() + 1 > static_cast<size_t>(size)) return -1;
  memcpy(dst, name.data(), name.size());
  dst[name.size()] = 0;
  return 0;
}

int lm_get_wl(char *dst) {
  if (!dst) return -1;
  std::string text, line;
  if (lm_read_file(lm_path("/proc/net/wireless"), text) != 0) return -1;
  if (!lm_nth_line(text, 2, line)) return -1;
  char name[kNameSize];
  if (lm_get_ifname(name, sizeof name, line.c_str()) != 0 || !name[0]) return -1;
  memcpy(dst, name, strlen(name) + 1);
  return 0;
}

// Debian names its adapters by the predictable naming scheme: wired cards
// en<bus location> (enp0s31f6, eno1, ens3, enx<MAC>), wireless ones wl...
// The names with "eth" are taken first; when there is none, the first name
// the scheme marks as wired.
static bool predictable_wired_name(const char *name) {
  return strncmp(name, "en", 2) == 0 && name[2] != 0;
}

int lm_get_eth(char *dst, const char *exclude) {
  if (!dst) return -1;
  std::string text, line;
  if (lm_read_file(lm_path("/proc/net/dev"), text) != 0) return -1;
  for (bool (*match)(const char *) : {+[](const char *n) { return strstr(n, "eth") != nullptr; },
                                      +[](const char *n) { return predictable_wired_name(n); }}) {
    for (size_t n = 2; lm_nth_line(text, n, line); ++n) {
      char name[kNameSize];
      if (lm_get_ifname(name, sizeof name, line.c_str()) != 0) break;
      if (exclude && strcmp(name, exclude) == 0) continue;
      if (match(name)) {
        memcpy(dst, name, strlen(name) + 1);
        return 0;
      }
    }
  }
  return -1;
}

const char *wl_id(void) {
  std::lock_guard<std::mutex> l(g_wl_id_mutex);
  if (!m_wl_id[0]) {
    // Looked up again on every call until an adapter shows up.
    char name[kNameSize] = {};
    if (lm_get_wl(name) == 0) memcpy(m_wl_id, name, sizeof m_wl_id);
  }
  return m_wl_id;
}

const char *getifgateway(const char *ifname) {
  thread_local char buf[16];
  buf[0] = 0;
  std::string table;
  if (lm_read_file(lm_path("/proc/net/route"), table) != 0) return buf;
  std::string gw = lm_route_gateway(table, ifname ? ifname : "");
  lm_set_text(buf, gw);
  return buf;
}

} // extern "C"
