/*
 * Describes each profile field as data: its name, argument, help, a setter that parses text into a
 * LocationProfile, a text getter, an optional numeric getter, an optional predicate and a flag
 * that is true for the *-file secret fields. lm_apply_fields runs FIELD=VALUE arguments through
 * the setters in order. The secret setters only record file paths in a thread-local Pending. It
 * then checks the rules that span fields and calls store_secrets, which reads keys and passwords
 * from those files or from a terminal prompt when the security context changed. Also here are
 * name/code lookups, MAC address normalisation and the reading of secret files.
 */
#include "lmctl_fields.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "common/fields.h"

namespace {

// ---------------------------------------------------------------- names

struct Name {
  const char *text;
  long code;
};

// Name tables map command-line words to stored codes. name_of falls back to "unknown", and code_of
// builds an error that lists every word.
const Name kLinks[] = {{"auto", LINK_AUTO}, {"ethernet", LINK_ETHERNET}, {"wireless", LINK_WIRELESS}};
const Name kSecurity[] = {{"wep64", SEC_WEP64},         {"wep128", SEC_WEP128},
                          {"wpa-psk", SEC_WPA_PSK},     {"wpa2-psk", SEC_WPA2_PSK},
                          {"8021x-open", SEC_8021X_OPEN}, {"8021x-shared", SEC_8021X_SHARED},
                          {"8021x-wpa", SEC_8021X_WPA}, {"8021x-wpa2", SEC_8021X_WPA2},
                          {"none", SEC_NONE}};
// The proxy codes 0 to 3 are the values that p_manual_proxy (2) and p_pac (3) test.
const Name kProxy[] = {{"direct", 0}, {"auto-detect", 1}, {"manual", 2}, {"pac", 3}};

template <size_t N> const char *name_of(const Name (&names)[N], long code) {
  for (const Name &n : names)
    if (n.code == code) return n.text;
  return "unknown";
}

template <size_t N>
bool code_of(const Name (&names)[N], const std::string &v, long &code, const char *field,
             std::string &err) {
  for (const Name &n : names)
    if (v == n.text) {
      code = n.code;
      return true;
    }
  err = std::string(field) + " takes ";
  // Example: for kLinks a bad value gives "link takes auto, ethernet or wireless".
  for (size_t i = 0; i < N; ++i) err += (i ? (i + 1 == N ? " or " : ", ") : "") + std::string(names[i].text);
  return false;
}

// ---------------------------------------------------------------- value checks

bool has_control(const std::string &v) {
  // Bytes below 0x20 and DEL count as control characters; bytes from 0x80 up pass, so UTF-8 text
  // is accepted.
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

template <size_t N>
bool set_text(char (&field)[N], const std::string &v, const char *name, std::string &err) {
  // N includes the terminator: a char[32] field takes at most 31 bytes.
  if (v.size() >= N) {
    err = std::string(name) + " is at most " + std::to_string(N - 1) + " bytes long";
    return false;
  }
  if (has_control(v)) {
    err = std::string(name) + " may not contain control characters";
    return false;
  }
  lm_set_text(field, v);
  return true;
}

bool set_flag(uint8_t &flag, const std::string &v, const char *name, std::string &err) {
  // Any other spelling leaves the flag unchanged and fails.
  if (v == "yes" || v == "on" || v == "true" || v == "1") flag = 1;
  else if (v == "no" || v == "off" || v == "false" || v == "0") flag = 0;
  else return err = std::string(name) + " takes yes or no", false;
  return true;
}

bool set_ip(Ipv4Slot &slot, const std::string &v, const char *name, std::string &err) {
  if (!lm_text_to_ip(v, slot)) return err = std::string(name) + ": not an IPv4 address: " + v, false;
  return true;
}

bool valid_mask(const Ipv4Slot &m) {
  uint32_t v = (uint32_t(m.b[0]) << 24) | (uint32_t(m.b[1]) << 16) | (uint32_t(m.b[2]) << 8) | m.b[3];
  return v != 0 && ((~v + 1) & ~v) == 0; // ones then zeros
}

bool parse_uint(const std::string &v, unsigned long lo, unsigned long hi, unsigned long &out) {
  // Only plain digits are accepted: no sign, no spaces, not empty, at most 10 of them.
  if (v.empty() || v.size() > 10) return false;
  out = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned long>(c - '0');
  }
  return out >= lo && out <= hi;
}

std::vector<std::string> split_commas(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t c = s.find(',', start);
    if (c == std::string::npos) c = s.size();
    // Empty pieces are skipped: "a,,b," gives {a, b}, and "" gives an empty list.
    if (c > start) out.push_back(s.substr(start, c - start));
    start = c + 1;
  }
  return out;
}

// An empty string passes; the callers check the length first.
bool is_hex(const std::string &s) {
  for (char c : s)
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string yes_no(uint8_t f) { return f ? "yes" : "no"; }

// A proxy: "ADDR:PORT", or empty for none.
bool set_proxy(Ipv4Slot &slot, uint32_t &port, const std::string &v, const char *name,
               std::string &err) {
  // An empty value means no proxy: address and port both become zero.
  if (v.empty()) {
    memset(&slot, 0, sizeof slot);
    port = 0;
    return true;
  }
  size_t colon = v.rfind(':');
  unsigned long n = 0;
  if (colon == std::string::npos || !lm_text_to_ip(v.substr(0, colon), slot) ||
      !parse_uint(v.substr(colon + 1), 0, 65535, n))
    return err = std::string(name) + " takes ADDR:PORT (an IPv4 address and a port)", false;
  port = static_cast<uint32_t>(n);
  return true;
}
std::string proxy_text(const Ipv4Slot &slot, uint32_t port) {
  // Zero address and zero port print as empty, the same text set_proxy takes for no proxy.
  if (lm_ip_is_zero(slot) && port == 0) return "";
  return lm_ip_to_text(slot) + ":" + std::to_string(port);
}

// ---------------------------------------------------------------- predicates

bool p_static(const LocationProfile &p) { return !p.UseDhcp; }
bool p_own_dns(const LocationProfile &p) { return !p.AutoDns; }
// Anything not Ethernet, link=auto included, counts as wireless here.
bool p_wireless(const LocationProfile &p) { return p.LinkType != LINK_ETHERNET; }
bool p_adhoc(const LocationProfile &p) { return p_wireless(p) && p.ConnectionType == 1; }
bool p_secured(const LocationProfile &p) {
  // Secured needs both a mode other than none and a nonzero DataEncryption; the security setter
  // keeps the two consistent.
  return p_wireless(p) && p.SecurityMode != SEC_NONE && p.DataEncryption != 0;
}
bool p_wep(const LocationProfile &p) {
  return p_secured(p) && (p.SecurityMode == SEC_WEP64 || p.SecurityMode == SEC_WEP128);
}
bool p_wpa(const LocationProfile &p) {
  // Only wpa-psk and 8021x-wpa let the encryption be chosen; the wpa2 modes are fixed to aes.
  return p_secured(p) && (p.SecurityMode == SEC_WPA_PSK || p.SecurityMode == SEC_8021X_WPA);
}
bool p_8021x(const LocationProfile &p) {
  // The 802.1x modes are taken as the code range SEC_8021X_OPEN to SEC_8021X_WPA2.
  return p_secured(p) && p.SecurityMode >= SEC_8021X_OPEN && p.SecurityMode <= SEC_8021X_WPA2;
}
bool p_peap(const LocationProfile &p) { return p_8021x(p) && p.EapType == 1; }
bool p_tls(const LocationProfile &p) { return p_8021x(p) && p.EapType == 0; }
bool p_home(const LocationProfile &p) { return p.UseHomePage; }
bool p_manual_proxy(const LocationProfile &p) { return p.ProxyType == 2; }
bool p_pac(const LocationProfile &p) { return p.ProxyType == 3; }
bool p_vpn(const LocationProfile &p) { return p.VpnEnabled; }

// Secrets given as files; stored after every other field is set.
struct Pending {
  // A map, so a field given twice keeps its last path.
  std::map<std::string, std::string> files; // field name -> path
};
// Points at lm_apply_fields' local Pending only while the setters run. Being thread_local, each
// thread has its own pointer.
thread_local Pending *g_pending = nullptr;

bool set_secret_file(const char *name, const std::string &v, std::string &err) {
  if (v.empty()) return err = std::string(name) + " takes a file name (or - for standard input)", false;
  // Called outside lm_apply_fields, the value is checked but its path is dropped.
  if (g_pending) g_pending->files[name] = v;
  return true;
}

// Builds a setter that leaves the profile alone and only records the file for store_secrets.
#define SECRET(fname)                                                                  \
  [](LocationProfile &, const std::string &v, std::string &e) { return set_secret_file(fname, v, e); }

// ---------------------------------------------------------------- the table

const std::vector<FieldDef> kFields = {
    {"link", "ethernet|wireless|auto", "adapters the profile uses",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       long c;
       if (!code_of(kLinks, v, c, "link", e)) return false;
       p.LinkType = static_cast<int32_t>(c);
       return true;
     },
     [](const LocationProfile &p) { return std::string(lm_link_name(p.LinkType)); },
     [](const LocationProfile &p) { return static_cast<long>(p.LinkType); }, nullptr, false},
    {"auto-rule", "fastest|priority",
     "with link=auto: use the fastest adapter, or the one first in priority",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // The getter shows any value other than 1 as priority.
       if (v == "fastest") p.AutoRule = 1;
       else if (v == "priority") p.AutoRule = 0;
       else return e = "auto-rule takes fastest or priority", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.AutoRule == 1 ? "fastest" : "priority"); },
     [](const LocationProfile &p) { return static_cast<long>(p.AutoRule); },
     [](const LocationProfile &p) { return p.LinkType == LINK_AUTO; }, false},
    {"prefer", "ethernet|wireless", "with link=auto: the adapter first in priority",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // The two ranks are always swapped together; the getter reads only EthernetRank.
       if (v == "ethernet") p.EthernetRank = 0, p.WirelessRank = 1;
       else if (v == "wireless") p.EthernetRank = 1, p.WirelessRank = 0;
       else return e = "prefer takes ethernet or wireless", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.EthernetRank == 0 ? "ethernet" : "wireless"); },
     nullptr, [](const LocationProfile &p) { return p.LinkType == LINK_AUTO; }, false},
    {"dhcp", "yes|no", "obtain the address by DHCP (no: give address, netmask, gateway)",
     [](LocationProfile &p, const std::string &v, std::string &e) { return set_flag(p.UseDhcp, v, "dhcp", e); },
     [](const LocationProfile &p) { return yes_no(p.UseDhcp); }, nullptr, nullptr, false},
    {"address", "ADDR", "static IPv4 address (sets dhcp=no)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // Setting any static part turns DHCP off, so address=A alone makes a profile static.
       // lm_apply_fields then also demands a valid netmask.
       p.UseDhcp = 0;
       return set_ip(p.IpAddress, v, "address", e);
     },
     [](const LocationProfile &p) { return lm_ip_to_text(p.IpAddress); }, nullptr, p_static, false},
    {"netmask", "MASK", "static netmask, e.g. 255.255.255.0 (sets dhcp=no)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       p.UseDhcp = 0;
       if (!set_ip(p.SubnetMask, v, "netmask", e)) return false;
       if (!valid_mask(p.SubnetMask)) return e = "netmask: not a netmask: " + v, false;
       return true;
     },
     [](const LocationProfile &p) { return lm_ip_to_text(p.SubnetMask); }, nullptr, p_static, false},
    {"gateway", "ADDR", "static default gateway (sets dhcp=no)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       p.UseDhcp = 0;
       return set_ip(p.Gateway, v, "gateway", e);
     },
     [](const LocationProfile &p) { return lm_ip_to_text(p.Gateway); }, nullptr, p_static, false},
    {"dns", "auto|ADDR[,ADDR...]", "DNS servers, at most 4, or auto (from DHCP)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // Servers are cleared first, so a shorter new list leaves no old entries behind.
       memset(p.DnsServers, 0, sizeof p.DnsServers);
       p.DnsCount = 0;
       if (v == "auto") {
         p.AutoDns = 1;
         return true;
       }
       auto list = split_commas(v);
       // More than LM_MAX_DNS addresses, or only commas, is rejected.
       if (list.empty() || list.size() > LM_MAX_DNS) return e = "dns takes auto or 1 to 4 addresses", false;
       for (size_t k = 0; k < list.size(); ++k)
         if (!set_ip(p.DnsServers[k], list[k], "dns", e)) return false;
       p.DnsCount = static_cast<uint8_t>(list.size());
       // Only a list that parsed in full turns automatic DNS off.
       p.AutoDns = 0;
       return true;
     },
     [](const LocationProfile &p) {
       if (p.AutoDns) return std::string("auto");
       std::string s;
       // The count is clamped to LM_MAX_DNS, so reading stays inside the array whatever count the
       // record holds.
       for (int i = 0; i < std::min<int>(p.DnsCount, LM_MAX_DNS); ++i)
         s += (i ? "," : "") + lm_ip_to_text(p.DnsServers[i]);
       return s;
     },
     nullptr, nullptr, false},
    {"search", "DOMAIN[,DOMAIN...]", "DNS search domains, at most 4 (empty: none)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       auto list = split_commas(v);
       // search= with an empty value clears every suffix and sets the count to 0.
       if (list.size() > LM_MAX_DNS) return e = "search takes at most 4 domains", false;
       memset(p.DnsSuffixes, 0, sizeof p.DnsSuffixes);
       for (size_t k = 0; k < list.size(); ++k)
         if (!set_text(p.DnsSuffixes[k], list[k], "search", e)) return false;
       p.DnsSuffixCount = static_cast<uint8_t>(list.size());
       return true;
     },
     [](const LocationProfile &p) {
       std::string s;
       for (int i = 0; i < std::min<int>(p.DnsSuffixCount, LM_MAX_DNS); ++i)
         s += (i ? "," : "") + lm_get_text(p.DnsSuffixes[i]);
       return s;
     },
     nullptr, p_own_dns, false},
    {"append-primary", "yes|no", "append the primary and connection specific DNS suffixes",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.AppendPrimarySuffixes, v, "append-primary", e);
     },
     [](const LocationProfile &p) { return yes_no(p.AppendPrimarySuffixes); }, nullptr, p_own_dns, false},
    {"append-parent", "yes|no", "append the parent suffixes of the primary DNS suffix",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.AppendParentSuffixes, v, "append-parent", e);
     },
     [](const LocationProfile &p) { return yes_no(p.AppendParentSuffixes); }, nullptr, p_own_dns, false},
    {"connection-suffix", "DOMAIN", "connection specific DNS suffix (stored and shown only)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_text(p.ConnectionDnsSuffix, v, "connection-suffix", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.ConnectionDnsSuffix); }, nullptr, p_own_dns, false},
    {"register-dns", "yes|no", "register this connection's addresses in DNS (stored only)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.RegisterInDns, v, "register-dns", e);
     },
     [](const LocationProfile &p) { return yes_no(p.RegisterInDns); }, nullptr, p_own_dns, false},
    {"register-suffix", "yes|no", "use the connection's DNS suffix in registration (stored only)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.UseSuffixInRegistration, v, "register-suffix", e);
     },
     [](const LocationProfile &p) { return yes_no(p.UseSuffixInRegistration); }, nullptr, p_own_dns, false},
    {"ssid", "NAME", "wireless network name",
     [](LocationProfile &p, const std::string &v, std::string &e) { return set_text(p.Ssid, v, "ssid", e); },
     [](const LocationProfile &p) { return lm_get_text(p.Ssid); }, nullptr, p_wireless, false},
    {"mode", "managed|adhoc", "access point (managed) or peer-to-peer (ad hoc)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "managed") p.ConnectionType = 0;
       else if (v == "adhoc") p.ConnectionType = 1;
       else return e = "mode takes managed or adhoc", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.ConnectionType == 1 ? "adhoc" : "managed"); },
     [](const LocationProfile &p) { return static_cast<long>(p.ConnectionType); }, p_wireless, false},
    {"channel", "1..11", "channel of a peer-to-peer network",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       unsigned long n;
       if (!parse_uint(v, 1, 11, n)) return e = "channel takes 1 to 11", false;
       p.AdHocChannel = static_cast<uint8_t>(n);
       return true;
     },
     [](const LocationProfile &p) { return std::to_string(p.AdHocChannel); }, nullptr, p_adhoc, false},
    {"security", "none|wep64|wep128|wpa-psk|wpa2-psk|8021x-open|8021x-shared|8021x-wpa|8021x-wpa2",
     "wireless security; a key or password is then read from a *-file field or asked for",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       long c;
       if (!code_of(kSecurity, v, c, "security", e)) return false;
       p.SecurityMode = static_cast<uint32_t>(c);
       switch (p.SecurityMode) {
       // WEP and the two 802.1x modes without WPA get encryption 1, which the encryption getter
       // shows as "wep".
       case SEC_WEP64: case SEC_WEP128: case SEC_8021X_OPEN: case SEC_8021X_SHARED:
         p.DataEncryption = 1;
         break;
       case SEC_WPA_PSK: case SEC_8021X_WPA:
         // A tkip (2) or aes (3) already chosen is kept; anything else becomes tkip.
         if (p.DataEncryption != 2 && p.DataEncryption != 3) p.DataEncryption = 2;
         break;
       case SEC_WPA2_PSK: case SEC_8021X_WPA2:
         p.DataEncryption = 3;
         break;
       default:
         // security=none sets encryption 0, which makes p_secured false.
         p.DataEncryption = 0;
       }
       return true;
     },
     [](const LocationProfile &p) {
       // A mode whose encryption is 0 reads as none, matching p_secured.
       return std::string(p.DataEncryption == 0 ? "none" : lm_security_name(p.SecurityMode));
     },
     [](const LocationProfile &p) { return static_cast<long>(p.DataEncryption == 0 ? SEC_NONE : p.SecurityMode); },
     p_wireless, false},
    {"encryption", "tkip|aes", "data encryption of wpa-psk and 8021x-wpa (wpa2 is always aes)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "tkip") p.DataEncryption = 2;
       else if (v == "aes") p.DataEncryption = 3;
       else return e = "encryption takes tkip or aes", false;
       return true;
     },
     [](const LocationProfile &p) {
       static const char *const n[] = {"none", "wep", "tkip", "aes"};
       return std::string(p.DataEncryption < 4 ? n[p.DataEncryption] : "unknown");
     },
     [](const LocationProfile &p) { return static_cast<long>(p.DataEncryption); }, p_wpa, false},
    {"wep-auth", "open|shared", "WEP access point authentication",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "open") p.WepAuthentication = 0;
       else if (v == "shared") p.WepAuthentication = 1;
       else return e = "wep-auth takes open or shared", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.WepAuthentication ? "shared" : "open"); },
     nullptr, p_wep, false},
    {"wep-index", "1..4", "the WEP key in use",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       unsigned long n;
       if (!parse_uint(v, 1, 4, n)) return e = "wep-index takes 1 to 4", false;
       // Stored zero-based: wep-index=1 stores 0. The getter's % 4 keeps the shown value within
       // 1..4.
       p.WepKeyIndex = static_cast<uint8_t>(n - 1);
       return true;
     },
     [](const LocationProfile &p) { return std::to_string(p.WepKeyIndex % 4 + 1); }, nullptr, p_wep, false},
    {"key-format", "text|hex", "keys are typed as text (passphrase, WEP characters) or hex digits",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "text") p.KeyFormat = 0;
       else if (v == "hex") p.KeyFormat = 1;
       else return e = "key-format takes text or hex", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.KeyFormat ? "hex" : "text"); }, nullptr,
     [](const LocationProfile &p) { return p_wep(p) || (p_secured(p) && p.SecurityMode <= SEC_WPA2_PSK); },
     false},
    {"psk-file", "FILE", "WPA passphrase (8 to 63 characters) or 64 hex digits, first line of FILE",
     SECRET("psk-file"), nullptr, nullptr, nullptr, true},
    {"wep-key1-file", "FILE", "WEP key 1 (5/13 characters or 10/26 hex digits), first line of FILE",
     SECRET("wep-key1-file"), nullptr, nullptr, nullptr, true},
    {"wep-key2-file", "FILE", "WEP key 2", SECRET("wep-key2-file"), nullptr, nullptr, nullptr, true},
    {"wep-key3-file", "FILE", "WEP key 3", SECRET("wep-key3-file"), nullptr, nullptr, nullptr, true},
    {"wep-key4-file", "FILE", "WEP key 4", SECRET("wep-key4-file"), nullptr, nullptr, nullptr, true},
    {"eap", "tls|peap", "802.1x method",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "tls") p.EapType = 0;
       else if (v == "peap") p.EapType = 1;
       else return e = "eap takes tls or peap", false;
       return true;
     },
     [](const LocationProfile &p) {
       return std::string(p.EapType == 0 ? "tls" : p.EapType == 1 ? "peap" : "none");
     },
     [](const LocationProfile &p) { return static_cast<long>(p.EapType); }, p_8021x, false},
    {"inner", "mschapv2|gtc", "PEAP inner method",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "mschapv2") p.InnerAuth = 0;
       else if (v == "gtc") p.InnerAuth = 1;
       else return e = "inner takes mschapv2 or gtc", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.InnerAuth ? "gtc" : "mschapv2"); }, nullptr,
     p_peap, false},
    {"identity", "NAME", "802.1x identity (at most 31 bytes)",
     [](LocationProfile &p, const std::string &v, std::string &e) { return set_text(p.UserName, v, "identity", e); },
     [](const LocationProfile &p) { return lm_get_text(p.UserName); }, nullptr, p_8021x, false},
    {"anonymous-identity", "NAME", "PEAP outer identity (at most 31 bytes)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_text(p.RoamingIdentity, v, "anonymous-identity", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.RoamingIdentity); }, nullptr, p_peap, false},
    {"ca-cert", "PATH", "CA certificate file",
     [](LocationProfile &p, const std::string &v, std::string &e) { return set_text(p.CaCertFile, v, "ca-cert", e); },
     [](const LocationProfile &p) { return lm_get_text(p.CaCertFile); }, nullptr, p_8021x, false},
    {"private-key", "PATH", "private key file (TLS)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_text(p.PrivateKeyFile, v, "private-key", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.PrivateKeyFile); }, nullptr, p_tls, false},
    {"password-file", "FILE",
     "802.1x password (PEAP) or private key password (TLS), at most 31 characters, first line of FILE",
     SECRET("password-file"), nullptr, nullptr, nullptr, true},
    {"home-page", "URL", "browser home page set on apply (empty: leave the browser's)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // An empty URL turns the home page off and clears the stored text.
       p.UseHomePage = v.empty() ? 0 : 1;
       return set_text(p.HomePage, v, "home-page", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.HomePage); }, nullptr, p_home, false},
    {"proxy", "direct|auto-detect|manual|pac", "browser proxy",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       long c;
       if (!code_of(kProxy, v, c, "proxy", e)) return false;
       p.ProxyType = static_cast<uint32_t>(c);
       return true;
     },
     [](const LocationProfile &p) { return std::string(name_of(kProxy, p.ProxyType)); },
     [](const LocationProfile &p) { return static_cast<long>(p.ProxyType); }, nullptr, false},
    {"proxy-url", "URL", "automatic proxy configuration URL (proxy=pac)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_text(p.ProxyConfigUrl, v, "proxy-url", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.ProxyConfigUrl); }, nullptr, p_pac, false},
    {"same-proxy", "yes|no", "use the same proxy for all protocols",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.SameProxyForAll, v, "same-proxy", e);
     },
     [](const LocationProfile &p) { return yes_no(p.SameProxyForAll); }, nullptr, p_manual_proxy, false},
    {"http-proxy", "ADDR:PORT", "HTTP proxy (proxy=manual)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_proxy(p.HttpProxy, p.HttpPort, v, "http-proxy", e);
     },
     [](const LocationProfile &p) { return proxy_text(p.HttpProxy, p.HttpPort); }, nullptr, p_manual_proxy, false},
    {"ssl-proxy", "ADDR:PORT", "SSL proxy",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_proxy(p.SslProxy, p.SslPort, v, "ssl-proxy", e);
     },
     [](const LocationProfile &p) { return proxy_text(p.SslProxy, p.SslPort); }, nullptr, p_manual_proxy, false},
    {"ftp-proxy", "ADDR:PORT", "FTP proxy",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_proxy(p.FtpProxy, p.FtpPort, v, "ftp-proxy", e);
     },
     [](const LocationProfile &p) { return proxy_text(p.FtpProxy, p.FtpPort); }, nullptr, p_manual_proxy, false},
    {"gopher-proxy", "ADDR:PORT", "Gopher proxy",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_proxy(p.GopherProxy, p.GopherPort, v, "gopher-proxy", e);
     },
     [](const LocationProfile &p) { return proxy_text(p.GopherProxy, p.GopherPort); }, nullptr, p_manual_proxy,
     false},
    {"socks-proxy", "ADDR:PORT", "SOCKS proxy",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_proxy(p.SocksProxy, p.SocksPort, v, "socks-proxy", e);
     },
     [](const LocationProfile &p) { return proxy_text(p.SocksProxy, p.SocksPort); }, nullptr, p_manual_proxy, false},
    {"socks-version", "4|5", "SOCKS protocol version",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       if (v == "4") p.SocksVersion = 0;
       else if (v == "5") p.SocksVersion = 1;
       else return e = "socks-version takes 4 or 5", false;
       return true;
     },
     [](const LocationProfile &p) { return std::string(p.SocksVersion ? "5" : "4"); }, nullptr, p_manual_proxy,
     false},
    {"no-proxy", "HOSTS", "hosts and domains that bypass the proxy, in the browser's syntax",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_text(p.NoProxyFor, v, "no-proxy", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.NoProxyFor); }, nullptr, p_manual_proxy, false},
    {"firewall", "on|off", "start the firewall when the profile is applied",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       return set_flag(p.FirewallEnabled, v, "firewall", e);
     },
     [](const LocationProfile &p) { return std::string(p.FirewallEnabled ? "on" : "off"); }, nullptr, nullptr,
     false},
    {"vpn", "COMMAND", "program run as root when the profile is applied (empty: none)",
     [](LocationProfile &p, const std::string &v, std::string &e) {
       // An empty command turns the VPN off and clears the stored program.
       p.VpnEnabled = v.empty() ? 0 : 1;
       return set_text(p.VpnProgram, v, "vpn", e);
     },
     [](const LocationProfile &p) { return lm_get_text(p.VpnProgram); }, nullptr, p_vpn, false},
};

// When empty, get_secret falls back to tty_prompt.
SecretPrompt g_prompt;

bool tty_prompt(const std::string &question, std::string &answer) {
  // Opens the controlling terminal itself, so the prompt works with standard input and output
  // redirected.
  FILE *tty = fopen("/dev/tty", "r+e");
  if (!tty) return false;
  termios old{}, quiet{};
  // If the terminal settings cannot be read, echo stays on and the answer is still read.
  bool echo_off = tcgetattr(fileno(tty), &old) == 0;
  if (echo_off) {
    quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor moves on after Enter although the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    (void)tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  }
  fputs(question.c_str(), tty);
  fflush(tty);
  char buf[512];
  // fgets reads at most 511 characters; a longer answer is cut there.
  bool ok = fgets(buf, sizeof buf, tty) != nullptr;
  if (echo_off) (void)tcsetattr(fileno(tty), TCSAFLUSH, &old);
  fclose(tty);
  if (!ok) return false;
  answer = buf;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  // The stack copy is wiped; the secret lives on only in answer.
  memset(buf, 0, sizeof buf);
  return true;
}

// A secret from its file, or asked for; false with err when neither.
bool get_secret(const Pending &pend, const std::string &field, const std::string &question,
                bool needed, std::string &out, bool &given, std::string &err) {
  // A file named in the arguments always wins over asking.
  given = false;
  auto it = pend.files.find(field);
  if (it != pend.files.end()) {
    given = true;
    return lm_read_secret_file(it->second, out, err);
  }
  // Not needed and no file: success with given false and out untouched, so the caller keeps the
  // stored key.
  if (!needed) return true;
  // Whichever prompt is used, its failure is reported as no terminal and names the field to use
  // instead.
  SecretPrompt prompt = g_prompt ? g_prompt : SecretPrompt(tty_prompt);
  if (!prompt(question, out)) {
    err = "a secret is needed and there is no terminal to ask on: give " + field +
          "=FILE (or " + field + "=- for standard input)";
    return false;
  }
  given = true;
  return true;
}

bool check_wpa_key(const std::string &k, bool hex, std::string &err) {
  if (hex) {
    // A hex key is exactly 64 hex digits; a passphrase is 8 to 63 bytes of printable ASCII (0x20
    // to 0x7e).
    if (k.size() != 64 || !is_hex(k)) return err = "a WPA hex key is exactly 64 hexadecimal digits", false;
    return true;
  }
  if (k.size() < 8 || k.size() > 63) return err = "a WPA passphrase has 8 to 63 characters", false;
  for (unsigned char c : k)
    if (c < 0x20 || c > 0x7e) return err = "a WPA passphrase is printable ASCII text", false;
  return true;
}

bool check_wep_key(const std::string &k, bool wep128, bool hex, std::string &err) {
  // Example: a 128-bit hex key must be 26 digits, a 64-bit text key 5 characters.
  size_t want = hex ? (wep128 ? 26 : 10) : (wep128 ? 13 : 5);
  if (k.size() != want || (hex && !is_hex(k)) || has_control(k)) {
    err = std::string("a ") + (wep128 ? "128" : "64") + "-bit WEP key is " + std::to_string(want) +
          (hex ? " hexadecimal digits" : " characters");
    return false;
  }
  return true;
}

bool store_secrets(LocationProfile &p, const Pending &pend, bool context_changed, std::string &err) {
  const std::string net = lm_get_text(p.Ssid);
  // Uses the profile as the setters left it, not its state before this call.
  const bool secured = p.SecurityMode != SEC_NONE && p.DataEncryption != 0;
  const bool hex = p.KeyFormat == 1;
  // Any recorded file field outside the allowed set fails. Example: psk-file=k with security=none
  // gives "psk-file does not fit security=none".
  auto refuse_others = [&](std::initializer_list<const char *> allowed) {
    for (const auto &[field, path] : pend.files) {
      (void)path;
      bool ok = false;
      for (const char *a : allowed) ok |= field == a;
      if (!ok) {
        err = field + " does not fit security=" + lm_security_name(secured ? p.SecurityMode : SEC_NONE);
        return false;
      }
    }
    return true;
  };
  std::string key;
  bool given = false;
  if (!secured) {
    if (!refuse_others({})) return false;
    // Leaving security wipes the old key material; without a context change it is kept.
    if (context_changed) memset(p.KeyMaterial, 0, sizeof p.KeyMaterial);
    return true;
  }
  switch (p.SecurityMode) {
  case SEC_WPA_PSK:
  case SEC_WPA2_PSK: {
    if (!refuse_others({"psk-file"})) return false;
    std::string q = std::string(hex ? "WPA key (64 hex digits)" : "WPA passphrase") + " for " + net + ": ";
    // Asks only when the context changed. A modify that leaves the security alone and gives no
    // psk-file keeps the stored key.
    if (!get_secret(pend, "psk-file", q, context_changed, key, given, err)) return false;
    if (!given) return true;
    if (!check_wpa_key(key, hex, err)) return false;
    // The whole area is cleared first, so a shorter new key leaves no old bytes after it.
    memset(p.KeyMaterial, 0, sizeof p.KeyMaterial);
    memcpy(p.KeyMaterial, key.data(), key.size());
    return true;
  }
  case SEC_WEP64:
  case SEC_WEP128: {
    if (!refuse_others({"wep-key1-file", "wep-key2-file", "wep-key3-file", "wep-key4-file"})) return false;
    if (context_changed) memset(p.KeyMaterial, 0, sizeof p.KeyMaterial);
    // Key i goes in the 32-byte slot at offset 32 * i. Only the key in use is asked for, and only
    // on a context change.
    const int in_use = p.WepKeyIndex % 4;
    for (int i = 0; i < 4; ++i) {
      std::string field = "wep-key" + std::to_string(i + 1) + "-file";
      bool needed = context_changed && i == in_use;
      std::string q = "WEP key " + std::to_string(i + 1) + " for " + net + ": ";
      if (!get_secret(pend, field, q, needed, key, given, err)) return false;
      if (!given) continue;
      if (!check_wep_key(key, p.SecurityMode == SEC_WEP128, hex, err)) return false;
      memset(p.KeyMaterial + 32 * i, 0, 32);
      memcpy(p.KeyMaterial + 32 * i, key.data(), key.size());
    }
    // The slot in use must hold a key. Example: wep-index=3 with only wep-key1-file given fails
    // here.
    if (p.KeyMaterial[32 * in_use] == 0)
      return err = "WEP key " + std::to_string(in_use + 1) + " (wep-index) has no key", false;
    return true;
  }
  default: { // 802.1x
    if (!refuse_others({"password-file"})) return false;
    // Before any secret is handled, 802.1x needs a method, an identity, and for TLS a private key
    // path.
    if (p.EapType != 0 && p.EapType != 1) return err = "802.1x needs eap=tls or eap=peap", false;
    if (!p.UserName[0]) return err = "802.1x needs identity=", false;
    if (p.EapType == 0 && !p.PrivateKeyFile[0]) return err = "eap=tls needs private-key=", false;
    if (context_changed) memset(p.KeyMaterial, 0, sizeof p.KeyMaterial);
    std::string q = std::string(p.EapType == 1 ? "Password" : "Private key password") + " for " +
                    lm_get_text(p.UserName) + ": ";
    // The password is asked for only for PEAP on a context change; for TLS the private key
    // password is optional.
    if (!get_secret(pend, "password-file", q, context_changed && p.EapType == 1, key, given, err))
      return false;
    if (!given) return true;
    if (key.size() > 31 || has_control(key))
      return err = "an 802.1x password is at most 31 characters of text", false;
    // Only the first 32 bytes are cleared and written.
    memset(p.KeyMaterial, 0, 32);
    memcpy(p.KeyMaterial, key.data(), key.size());
    return true;
  }
  }
}

} // namespace

const std::vector<FieldDef> &lm_fields() { return kFields; }

// Exact, case-sensitive match of the name; null when there is none.
const FieldDef *lm_find_field(const std::string &name) {
  for (const FieldDef &f : kFields)
    if (name == f.name) return &f;
  return nullptr;
}

// Passing an empty function restores the terminal prompt.
void lm_set_secret_prompt(SecretPrompt prompt) { g_prompt = std::move(prompt); }

const char *lm_link_name(int32_t link) { return name_of(kLinks, link); }
const char *lm_security_name(uint32_t mode) { return name_of(kSecurity, mode); }
// Maps adapter status codes 0 to 2 to text; anything else is "unknown".
const char *lm_adapter_status_name(int s) {
  switch (s) {
  case 0: return "no link";
  case 1: return "not connected";
  case 2: return "connected";
  default: return "unknown";
  }
}

// Accepts 12 hex digits bare, in pairs split by ':' or '-', or in fours split by '.'. Only one
// kind of separator is allowed. The result is the lowercase digits without separators. Example:
// "00-1A-2B-3C-4D-5E" gives "001a2b3c4d5e", while "0:1a:2b:3c:4d:5e0" fails on group length.
bool lm_normalize_mac(const std::string &text, std::string &out) {
  std::string digits;
  char sep = 0;
  size_t group = 0, group_len = 0;
  for (char c : text) {
    if (isxdigit(static_cast<unsigned char>(c))) {
      digits += static_cast<char>(tolower(static_cast<unsigned char>(c)));
      ++group;
      continue;
    }
    if (c != ':' && c != '-' && c != '.') return false;
    if (sep && c != sep) return false;
    // The first group fixes the group length; each later separator checks the group before it
    // against that length.
    if (!sep) group_len = group;
    sep = c;
    // group == 0 rejects a leading or doubled separator.
    if (group != group_len || group == 0) return false;
    group = 0;
  }
  if (digits.size() != 12) return false;
  if (sep) {
    // aa:bb:.. or aa-bb-.. in pairs; aabb.ccdd.eeff in fours
    size_t want = sep == '.' ? 4 : 2;
    // The last group is checked here, since no separator follows it.
    if (group_len != want || group != want) return false;
  }
  out = digits;
  return true;
}

bool lm_read_secret_file(const std::string &path, std::string &out, std::string &err) {
  std::string line;
  if (path == "-") {
    // "-" reads one line from standard input.
    if (!std::getline(std::cin, line)) return err = "no secret on standard input", false;
  } else {
    std::ifstream f(path);
    if (!f) return err = "cannot read " + path + ": " + strerror(errno), false;
    // Only the first line counts; an empty file ends up in the empty-secret error below.
    std::getline(f, line);
  }
  // Drops the CR of files with CRLF line ends.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return err = "the secret in " + (path == "-" ? std::string("standard input") : path) + " is empty", false;
  out = line;
  return true;
}

bool lm_apply_fields(LocationProfile &p, const std::vector<std::string> &assignments, bool fresh,
                     std::string &err) {
  // Captures the security context before any setter runs, so store_secrets knows whether a new key
  // is needed.
  const uint32_t old_mode = p.SecurityMode, old_enc = p.DataEncryption, old_format = p.KeyFormat;
  const bool old_secured = old_mode != SEC_NONE && old_enc != 0;
  Pending pend;
  // Every return below resets g_pending first, so it never outlives pend.
  g_pending = &pend;
  std::set<std::string> given;
  for (const std::string &a : assignments) {
    size_t eq = a.find('=');
    // Without '=' the whole argument is the name. An unknown name is reported before a missing
    // value, so a typo reads as an unknown field.
    std::string name = eq == std::string::npos ? a : a.substr(0, eq);
    const FieldDef *f = lm_find_field(name);
    if (!f) {
      g_pending = nullptr;
      err = "unknown field '" + name + "' (the fields are listed by 'lmctl modify --help')";
      return false;
    }
    if (eq == std::string::npos) {
      g_pending = nullptr;
      err = "field " + name + " needs a value: " + name + "=" + f->arg;
      return false;
    }
    // Setters run in argument order, so a later assignment to the same field wins. The first
    // failure stops the call with the profile partly changed.
    if (!f->set(p, a.substr(eq + 1), err)) {
      g_pending = nullptr;
      return false;
    }
    given.insert(name);
  }
  g_pending = nullptr;

  // An automatic profile always obtains its address by DHCP.
  if (p.LinkType == LINK_AUTO && !p.UseDhcp) {
    // Only a static field given in this call is an error. A profile that was static before is
    // switched to DHCP silently, e.g. by modify office link=auto.
    for (const char *f : {"dhcp", "address", "netmask", "gateway"})
      if (given.count(f)) return err = "a profile with link=auto always uses DHCP", false;
    p.UseDhcp = 1;
  }
  if (!p.UseDhcp) {
    // A static profile needs a nonzero address and a valid netmask; the gateway may stay zero.
    if (lm_ip_is_zero(p.IpAddress)) return err = "a static profile needs address=", false;
    if (!valid_mask(p.SubnetMask)) return err = "a static profile needs netmask=", false;
  }
  if (p.LinkType == LINK_WIRELESS && !p.Ssid[0]) return err = "a wireless profile needs ssid=", false;
  // Auto links in ad hoc mode need a channel too, since only Ethernet is exempt.
  if (p.LinkType != LINK_ETHERNET && p.ConnectionType == 1 && (p.AdHocChannel < 1 || p.AdHocChannel > 11))
    return err = "a peer-to-peer network needs channel=", false;
  const bool secured = p.SecurityMode != SEC_NONE && p.DataEncryption != 0;
  // A fresh profile, or a change of mode, secured state or key format, counts as a new context.
  // Example: key-format=hex on a WPA profile asks for a new key. Switching tkip to aes alone does
  // not.
  const bool changed = fresh || secured != old_secured || p.SecurityMode != old_mode ||
                       p.KeyFormat != old_format;
  return store_secrets(p, pend, changed, err);
}
