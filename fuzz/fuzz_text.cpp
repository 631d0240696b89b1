// Text read from the system and from tools: ifcfg files, the routing table,
// the vendor and ifstatus lines, /proc/net/dev lines, resolv.conf, the
// settings file and the SSID lines of wpa_cli. The first byte picks the
// parser; the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fileutil.h"
#include "common/records.h"
#include "common/settings.h"
#include "daemon/eth_apply.h"
#include "daemon/wpa.h"
#include "fuzz_root.h"
#include "libnetq/netq_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &root = fuzz_root();
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string s;
  switch (data[0] % 9) {
  case 0: {
    AdapterInfo info{};
    lm_parse_ifcfg(text, info);
    break;
  }
  case 1:
    s = lm_route_gateway(text, "eth0");
    break;
  case 2:
    s = lm_parse_vendor(text);
    break;
  case 3:
    (void)lm_parse_ifstatus(text, s);
    break;
  case 4:
    (void)lm_parse_ifname(text, s);
    break;
  case 5:
    (void)lm_nth_line(text, 2, s);
    s = _gatewayconvert(text.substr(0, 8));
    break;
  case 6: {
    fuzz_write(root + "/etc/resolv.conf", text.data(), text.size());
    static LocationProfile p;
    lm_get_dns_config(&p);
    if (p.DnsCount > sizeof p.DnsServers / sizeof p.DnsServers[0]) __builtin_trap();
    break;
  }
  case 7:
    (void)setting_parse(text, "rf=", SettingFlavour::Daemon);
    s = setting_replace(text, "curProfile=", "x");
    if (setting_parse(s, "curProfile=", SettingFlavour::Gui).value_or("") != "x") __builtin_trap();
    break;
  case 8:
    (void)lm_parse_wpa_ssid(std::string(text), s);
    break;
  }
  return 0;
}
