// Interface names from /proc/net/dev and /proc/net/wireless, and the
// route table's gateway.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/settings.h"
#include "libnetq/netq.h"
#include "libnetq/netq_parse.h"

extern "C" {
char eth_id[32];
char m_wl_id[32];
}

namespace {
std::mutex g_wl_id_mutex;
std::mutex g_eth_id_mutex; // eth_id changes while the daemon runs (docks)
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

// The wired adapter is a real Ethernet card: kernel type 1 (ARPHRD_ETHER),
// not wireless, with a device behind it. Bridges, veth pairs, tun/tap,
// docker and virbr interfaces have no device; a wireless card (wireless/,
// phy80211, DEVTYPE=wlan) and a mobile broadband modem (DEVTYPE=wwan) are
// no wired adapter either. Among several, the one the settings file names
// (ethAdapter=) when it is present, else the built-in cards before the USB
// ones (a dock's enx<MAC>), each group by name.
namespace {

bool sys_file(const std::string &ifname, const char *leaf, std::string &out) {
  return lm_read_file(lm_path("/sys/class/net/" + ifname + "/" + leaf), out) == 0;
}

bool sys_exists(const std::string &ifname, const char *leaf) {
  struct stat st;
  return stat(lm_path("/sys/class/net/" + ifname + "/" + leaf).c_str(), &st) == 0;
}

// The value of KEY= in a uevent file ("" when absent).
std::string uevent_value(const std::string &text, const std::string &key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
    at = end + 1;
  }
  return "";
}

// 0 not a wired adapter, 1 a built-in one, 2 a USB one.
int wired_kind(const std::string &ifname) {
  if (ifname.empty() || ifname.find('/') != std::string::npos || ifname == "." || ifname == "..")
    return 0;
  std::string type, uevent, dev_uevent;
  if (!sys_file(ifname, "type", type) || atoi(type.c_str()) != 1) return 0;
  if (!sys_exists(ifname, "device")) return 0;
  if (sys_exists(ifname, "wireless") || sys_exists(ifname, "phy80211")) return 0;
  (void)sys_file(ifname, "uevent", uevent);
  if (!uevent_value(uevent, "DEVTYPE").empty()) return 0; // wlan, wwan, bridge, vlan, ...
  (void)sys_file(ifname, "device/uevent", dev_uevent);
  return uevent_value(dev_uevent, "DEVTYPE").rfind("usb", 0) == 0 ? 2 : 1;
}

std::string settings_eth_name() {
  auto v = setting_read(lm_path(LM_SETTING_FILE), KEY_ETH_ADAPTER, SettingFlavour::Daemon);
  if (!v) return "";
  std::string name = *v;
  while (!name.empty() && isspace(static_cast<unsigned char>(name.back())))
    name.pop_back();
  return name;
}

} // namespace

int lm_get_eth(char *dst, const char *exclude) {
  if (!dst) return -1;
  std::string text, line;
  if (lm_read_file(lm_path("/proc/net/dev"), text) != 0) return -1;
  std::vector<std::string> names;
  for (size_t n = 2; lm_nth_line(text, n, line); ++n) {
    char name[kNameSize];
    if (lm_get_ifname(name, sizeof name, line.c_str()) != 0) break;
    if (exclude && strcmp(name, exclude) == 0) continue;
    names.push_back(name);
  }
  // The settings' choice: any present adapter but the excluded one.
  const std::string wanted = settings_eth_name();
  std::string best;
  int best_kind = 0;
  for (const std::string &n : names) {
    if (!wanted.empty() && n == wanted) {
      best = n;
      break;
    }
    int kind = wired_kind(n);
    if (kind == 0) continue;
    if (best_kind == 0 || kind < best_kind || (kind == best_kind && n < best)) {
      best = n;
      best_kind = kind;
    }
  }
  if (best.empty()) return -1;
  memcpy(dst, best.c_str(), best.size() + 1);
  return 0;
}

void lm_eth_copy(char *dst) {
  if (!dst) return;
  std::lock_guard<std::mutex> l(g_eth_id_mutex);
  memcpy(dst, eth_id, sizeof eth_id);
  dst[sizeof eth_id - 1] = 0;
}

void lm_eth_set(const char *name) {
  std::lock_guard<std::mutex> l(g_eth_id_mutex);
  memset(eth_id, 0, sizeof eth_id);
  if (name) lm_set_text(eth_id, sizeof eth_id, name);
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
