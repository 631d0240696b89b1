#include "lmctl_format.h"

#include <cstdarg>
#include <cstdio>

#include "common/fields.h"

namespace {

const char *link_name(int32_t t) {
  switch (t) {
  case LINK_AUTO: return "automatic";
  case LINK_ETHERNET: return "ethernet";
  case LINK_WIRELESS: return "wireless";
  default: return "unknown";
  }
}

const char *status_name(int s) {
  switch (s) {
  case 0: return "no link";
  case 1: return "not connected";
  case 2: return "connected";
  default: return "unknown";
  }
}

const char *security_name(uint32_t m) {
  static const char *const names[] = {"WEP 64", "WEP 128", "WPA-PSK", "WPA2-PSK",
                                      "802.1x open", "802.1x shared", "802.1x WPA",
                                      "802.1x WPA2", "none"};
  return m <= 8 ? names[m] : "unknown";
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string text(const char *field, size_t n) { return lm_get_text(field, n); }
#define T(f) text(f, sizeof(f))

} // namespace

std::string json_string(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20 || c >= 0x7f) {
        char b[8];
        snprintf(b, sizeof b, "\\u%04x", c); // bytes above 0x7f shown as Latin-1
        out += b;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

std::string format_list_text(const ProfileList &l) {
  std::string out = "current: " + T(l.CurrentProfile) + " (" + status_name(l.CurrentStatus) + ")\n";
  int n = l.Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : l.Count;
  for (int i = 0; i < n; ++i)
    out += fmt("  %-10s %s\n", link_name(l.entries[i].LinkType),
               T(l.entries[i].ProfileName).c_str());
  return out;
}

std::string format_list_json(const ProfileList &l) {
  std::string out = "{\"current\":" + json_string(T(l.CurrentProfile)) +
                    fmt(",\"current_status\":%d,\"profiles\":[", l.CurrentStatus);
  int n = l.Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : l.Count;
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += "{\"name\":" + json_string(T(l.entries[i].ProfileName)) +
           fmt(",\"link_type\":%d}", l.entries[i].LinkType);
  }
  return out + "]}\n";
}

std::string format_profile_text(const LocationProfile &p) {
  std::string out;
  out += "name:            " + T(p.ProfileName) + "\n";
  out += fmt("link type:       %s (%d)\n", link_name(p.LinkType), p.LinkType);
  out += fmt("auto rule:       %u\n", p.AutoRule);
  out += fmt("ranks:           ethernet %u, wireless %u\n", p.EthernetRank, p.WirelessRank);
  out += fmt("dhcp:            %s\n", p.UseDhcp ? "yes" : "no");
  if (!p.UseDhcp) {
    out += "address:         " + lm_ip_to_text(p.IpAddress) + "\n";
    out += "netmask:         " + lm_ip_to_text(p.SubnetMask) + "\n";
    out += "gateway:         " + lm_ip_to_text(p.Gateway) + "\n";
  }
  out += fmt("auto dns:        %s\n", p.AutoDns ? "yes" : "no");
  int dns = p.DnsCount > LM_MAX_DNS ? LM_MAX_DNS : p.DnsCount;
  for (int i = 0; i < dns; ++i) out += "dns server:      " + lm_ip_to_text(p.DnsServers[i]) + "\n";
  int suf = p.DnsSuffixCount > LM_MAX_DNS ? LM_MAX_DNS : p.DnsSuffixCount;
  for (int i = 0; i < suf; ++i) out += "dns suffix:      " + T(p.DnsSuffixes[i]) + "\n";
  int macs = p.MacCount > LM_MAX_MACS ? LM_MAX_MACS : p.MacCount;
  for (int i = 0; i < macs; ++i)
    out += "network (mac):   " + T(p.MacEntries[i].Mac) + " " + T(p.MacEntries[i].Comment) + "\n";
  if (p.LinkType != LINK_ETHERNET) {
    out += "ssid:            " + T(p.Ssid) + "\n";
    out += fmt("security:        %s\n", security_name(p.SecurityMode));
    bool has_key = false;
    for (char c : p.KeyMaterial) has_key |= c != 0;
    out += std::string("key material:    ") + (has_key ? "******" : "(none)") + "\n";
    if (p.UserName[0]) out += "identity:        " + T(p.UserName) + "\n";
  }
  out += fmt("proxy type:      %u\n", p.ProxyType);
  if (p.UseHomePage) out += "home page:       " + T(p.HomePage) + "\n";
  out += fmt("firewall:        %s\n", p.FirewallEnabled ? "on" : "off");
  if (p.VpnEnabled) out += "vpn program:     " + T(p.VpnProgram) + "\n";
  return out;
}

std::string format_status_text(const ProfileStatus &s) {
  const LocationProfile &p = s.profile;
  int a = s.AdapterIndex < 16 ? s.AdapterIndex : 0;
  const AdapterStatus &ad = s.adapters[a];
  std::string out;
  out += "profile:   " + T(p.ProfileName) + "\n";
  out += fmt("adapter:   %s (%s)\n", T(ad.Interface).c_str(), a == 1 ? "wireless" : "ethernet");
  out += fmt("status:    %s (%d)\n", status_name(ad.Status), ad.Status);
  out += "address:   " + lm_ip_to_text(p.IpAddress) + "\n";
  out += "gateway:   " + lm_ip_to_text(p.Gateway) + "\n";
  if (a == 1) out += fmt("quality:   %u\n", ad.Quality);
  return out;
}

std::string format_status_json(const ProfileStatus &s) {
  const LocationProfile &p = s.profile;
  int a = s.AdapterIndex < 16 ? s.AdapterIndex : 0;
  const AdapterStatus &ad = s.adapters[a];
  return "{\"profile\":" + json_string(T(p.ProfileName)) + fmt(",\"adapter\":%d", a) +
         ",\"interface\":" + json_string(T(ad.Interface)) + fmt(",\"status\":%d", ad.Status) +
         ",\"address\":" + json_string(lm_ip_to_text(p.IpAddress)) +
         ",\"gateway\":" + json_string(lm_ip_to_text(p.Gateway)) +
         fmt(",\"quality\":%u}\n", ad.Quality);
}

std::string format_scan_text(const AccessPointList &l) {
  std::string out;
  int n = l.Count > LM_MAX_APS ? LM_MAX_APS : l.Count;
  for (int i = 0; i < n; ++i) {
    const AccessPointEntry &e = l.entries[i];
    out += fmt("%-17s ch %3u q %3u %s %s\n", T(e.Address).c_str(), e.Channel, e.Quality,
               e.Encrypted ? "enc " : "open", T(e.Essid).c_str());
  }
  return out;
}

std::string format_scan_json(const AccessPointList &l) {
  std::string out = "[";
  int n = l.Count > LM_MAX_APS ? LM_MAX_APS : l.Count;
  for (int i = 0; i < n; ++i) {
    const AccessPointEntry &e = l.entries[i];
    if (i) out += ",";
    out += "{\"essid\":" + json_string(T(e.Essid)) + ",\"address\":" + json_string(T(e.Address)) +
           fmt(",\"quality\":%u,\"encrypted\":%s,\"channel\":%u,", e.Quality,
               e.Encrypted ? "true" : "false", e.Channel) +
           "\"protocol\":" + json_string(T(e.Protocol)) + "}";
  }
  return out + "]\n";
}

std::string format_switch_text(const WirelessSwitchList &wl, const EthernetSwitchList &eth) {
  std::string out = fmt("wireless switching: %s\n", wl.Enabled ? "enabled" : "disabled");
  int n = wl.Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : wl.Count;
  for (int i = 0; i < n; ++i)
    out += fmt("  %d. [%c] %s (ssid %s)\n", i + 1, wl.entries[i].Included ? 'x' : ' ',
               T(wl.entries[i].ProfileName).c_str(), T(wl.entries[i].Ssid).c_str());
  out += fmt("ethernet switching: %s\n", eth.Enabled ? "enabled" : "disabled");
  n = eth.Count > LM_MAX_PROFILES ? LM_MAX_PROFILES : eth.Count;
  for (int i = 0; i < n; ++i)
    out += fmt("  %d. [%c] %s (%u networks)\n", i + 1, eth.entries[i].Included ? 'x' : ' ',
               T(eth.entries[i].ProfileName).c_str(), eth.entries[i].MacCount);
  return out;
}

static std::vector<std::string> split_commas(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t c = s.find(',', start);
    if (c == std::string::npos) c = s.size();
    if (c > start) out.push_back(s.substr(start, c - start));
    start = c + 1;
  }
  return out;
}

bool make_profile(const std::vector<std::string> &args, LocationProfile &p, std::string &err) {
  lm_new_profile(p);
  if (args.size() < 2 || !lm_valid_profile_name(args[1]) || args[1].size() >= LM_NAME_LEN) {
    err = "make: invalid profile name";
    return false;
  }
  lm_set_text(p.ProfileName, args[1]);
  p.LinkType = LINK_ETHERNET;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto next = [&](std::string &v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--link" && next(v)) {
      if (v == "ethernet") p.LinkType = LINK_ETHERNET;
      else if (v == "wireless") p.LinkType = LINK_WIRELESS;
      else if (v == "auto") p.LinkType = LINK_AUTO;
      else return err = "make: --link takes ethernet, wireless or auto", false;
    } else if (a == "--static") {
      std::string ip, mask, gw;
      if (!next(ip) || !next(mask) || !next(gw) || !lm_text_to_ip(ip, p.IpAddress) ||
          !lm_text_to_ip(mask, p.SubnetMask) || !lm_text_to_ip(gw, p.Gateway))
        return err = "make: --static takes ADDR MASK GW in dotted form", false;
      p.UseDhcp = 0;
    } else if (a == "--dns" && next(v)) {
      auto list = split_commas(v);
      if (list.size() > LM_MAX_DNS) return err = "make: at most 4 DNS servers", false;
      for (size_t k = 0; k < list.size(); ++k)
        if (!lm_text_to_ip(list[k], p.DnsServers[k])) return err = "make: bad DNS server", false;
      p.DnsCount = static_cast<uint8_t>(list.size());
      p.AutoDns = 0;
    } else if (a == "--search" && next(v)) {
      auto list = split_commas(v);
      if (list.size() > LM_MAX_DNS) return err = "make: at most 4 search domains", false;
      for (size_t k = 0; k < list.size(); ++k) lm_set_text(p.DnsSuffixes[k], list[k]);
      p.DnsSuffixCount = static_cast<uint8_t>(list.size());
      p.AutoDns = 0;
    } else if (a == "--ssid" && next(v)) {
      lm_set_text(p.Ssid, v);
      p.SecurityMode = SEC_NONE;
    } else if (a == "--mac" && next(v)) {
      if (p.MacCount >= LM_MAX_MACS) return err = "make: at most 32 networks", false;
      lm_set_text(p.MacEntries[p.MacCount].Mac, v);
      lm_set_text(p.MacEntries[p.MacCount].SavedDate, "lmctl");
      ++p.MacCount;
    } else if (a == "--firewall") {
      p.FirewallEnabled = 1;
    } else if (a == "--vpn" && next(v)) {
      p.VpnEnabled = 1;
      lm_set_text(p.VpnProgram, v);
    } else {
      return err = "make: unknown or incomplete option " + a, false;
    }
  }
  if (p.LinkType == LINK_AUTO) p.UseDhcp = 1;
  return true;
}
