// What the system's own configuration says about an adapter: the ifcfg
// files under /etc/sysconfig/network/, the wireless configuration script and
// the interface status tool.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/netq.h"
#include "libnetq/netq_parse.h"
#include "libnetq/seams.h"

namespace {

// Name, hardware address, vendor and values of one adapter.
int adapter_info(AdapterInfo *info, int (*get_name)(char *), const char *prefix,
                 const char *const msgs[4]) {
  if (!info) return -1;
  if (get_name(info->Interface) != 0) {
    dprintf("%s", msgs[0]);
    return -1;
  }
  char haddr[32] = {};
  if (lm_get_haddr(haddr, info->Interface) != 0) {
    dprintf("%s", msgs[1]);
    return -1;
  }
  if (lm_get_vendor(haddr, info->Vendor, prefix) != 0) dprintf("%s", msgs[2]);
  if (lm_getInfo(info, haddr, prefix) != 0) {
    dprintf("%s", msgs[3]);
    return -1;
  }
  return 0;
}

int eth_name(char *dst) {
  return lm_get_eth(dst, nullptr);
}

// Is this the first time this file was found missing? A bounded memory:
// past its size nothing more is logged.
bool first_miss(const std::string &path) {
  static std::mutex m;
  static std::set<std::string> seen;
  std::lock_guard<std::mutex> l(m);
  if (seen.count(path) || seen.size() >= 64) return false;
  seen.insert(path);
  return true;
}

} // namespace

extern "C" {

int lm_get_vendor(const char *haddr, char *dst, const char *prefix) {
  if (!haddr || !dst || !prefix) return -1;
  dst[0] = 0;
  std::string path = lm_path(LM_SYSCONFIG_NET) + prefix + "id-" + haddr;
  std::string text;
  if (lm_read_file(path, text) != 0) {
    // An optional file (Debian has none): said once per file, not at every
    // capture or scan.
    if (first_miss(path)) LogErr("get wl msg", "open %s err!", path.c_str());
    return -1;
  }
  lm_set_text(dst, sizeof(AdapterInfo::Vendor), lm_parse_vendor(text));
  return 0;
}

int lm_getInfo(AdapterInfo *info, const char *haddr, const char *prefix) {
  if (!info || !haddr || !prefix) return -1;
  memset(info->Values, 0, sizeof info->Values);
  std::string dir = lm_path(LM_SYSCONFIG_NET);
  std::string path = dir + prefix + haddr;
  std::string text;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || lm_read_file(path, text) != 0) {
    // No file of this address: every file with the prefix, one after another.
    std::string cmd = "cat " + lm_path_word(std::string(LM_SYSCONFIG_NET) + prefix) + "* 2>/dev/null";
    if (execCmdRead(cmd, text) < 0) {
      dprintf("fail to open %s\n", cmd.c_str());
      return -1;
    }
  }
  lm_parse_ifcfg(text, *info);
  return 0;
}

int lm_getEthInfo(AdapterInfo *info) {
  static const char *const msgs[4] = {"err get eth id\n", "err get eth hddr\n",
                                      "err get eth vender\n", "err get eth info\n"};
  return adapter_info(info, eth_name, "ifcfg-eth-", msgs);
}

int lm_getWlInfo(AdapterInfo *info) {
  static const char *const msgs[4] = {"err get wl id\n", "err get wl hddr\n", "err get wl vendor\n",
                                      "err get wl info\n"};
  return adapter_info(info, lm_get_wl, "ifcfg-wlan-", msgs);
}

int lm_get_ifinfo(AdapterInfo *eth, AdapterInfo *wl) {
  if (lm_getEthInfo(eth) != 0) return -1;
  return lm_getWlInfo(wl) == 0 ? 0 : -1;
}

int lm_get_wl_conf(char *dst, const char *ifname) {
  if (!dst) return -1;
  dst[0] = 0;
  // Through the shell as it is, not through execCmd (no output redirection).
  std::string cmd = lm_path_word(LM_GET_WLCONF_SCRIPT) + " " + shell_quote(ifname ? ifname : "");
  (void)lm_real_run(cmd);
  std::string text, line;
  if (lm_read_file(lm_path(LM_WLTMP_FILE), text) != 0) return 0;
  if (lm_nth_line(text, 0, line)) lm_set_text(dst, 256, line);
  return 0;
}

const char *GetDescFromID(const char *ifname) {
  thread_local std::string desc;
  if (!ifname || !*ifname) return nullptr;
  std::string msg = lm_path(LM_MSG_FILE);
  // The trailing pipe joins the redirection that execCmd appends.
  execCmd(lm_path_word("/sbin/ifstatus") + " " + shell_quote(ifname) + " &> " + lm_path_word(LM_MSG_FILE) +
          " |");
  std::string text, line;
  bool read_ok = lm_read_file(msg, text) == 0;
  unlink(msg.c_str());
  if (!read_ok || !lm_nth_line(text, 0, line)) return nullptr;
  if (line.size() > 499) line.resize(499);
  if (!lm_parse_ifstatus(line, desc)) return nullptr;
  return desc.c_str();
}

} // extern "C"
