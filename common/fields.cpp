/*
 * Converts between the records' fixed-size text fields and IPv4 slots and ordinary strings, and
 * fills or repairs whole profile records. Writers cut and zero-pad text, readers stop at the first
 * NUL or at the field's end, and sanitizing clamps counts and terminates fields so that later
 * reads stay inside their arrays.
 */
#include "fields.h"

#include <cctype>
#include <cstdio>

void lm_set_text(char *field, size_t size, std::string_view text) {
  // Without this guard, size - 1 would wrap around. Example: size 4 with "hello" stores "hel" and
  // a NUL.
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), n);
  // Padding the whole tail leaves no earlier bytes behind, so no stale text ends up written into
  // archives.
  memset(field + n, 0, size - n);
}

std::string lm_get_text(const char *field, size_t size) {
  const void *z = memchr(field, 0, size);
  size_t n = z ? static_cast<const char *>(z) - field : size;
  return std::string(field, n);
}

std::string lm_ip_to_text(const Ipv4Slot &slot) {
  char buf[20];
  snprintf(buf, sizeof buf, "%u.%u.%u.%u", slot.b[0], slot.b[1], slot.b[2], slot.b[3]);
  return buf;
}

bool lm_text_to_ip(std::string_view text, Ipv4Slot &slot) {
  unsigned v[4];
  int part = 0;
  size_t i = 0;
  while (part < 4) {
    if (i >= text.size() || !isdigit(static_cast<unsigned char>(text[i]))) return false;
    unsigned n = 0;
    int digits = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
      n = n * 10 + (text[i] - '0');
      // Checking inside the digit loop keeps n from overflowing on long digit runs.
      if (++digits > 3 || n > 255) return false;
      ++i;
    }
    v[part++] = n;
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  memset(&slot, 0, sizeof slot);
  for (int k = 0; k < 4; ++k) slot.b[k] = static_cast<uint8_t>(v[k]);
  return true;
}

bool lm_ip_is_zero(const Ipv4Slot &slot) {
  return slot.b[0] == 0 && slot.b[1] == 0 && slot.b[2] == 0 && slot.b[3] == 0;
}

void lm_new_profile(LocationProfile &p) {
  memset(&p, 0, sizeof p);
  p.FormatVersion = LM_FORMAT_VERSION;
  p.WirelessRank = 1;
  p.UseDhcp = 1;
  p.AutoDns = 1;
  p.AppendPrimarySuffixes = 1;
  p.AppendParentSuffixes = 1;
  p.EapType = EAP_NONE;
}

bool lm_blank(std::string_view text) {
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool lm_valid_profile_name(std::string_view name) {
  if (lm_blank(name) || name == "." || name == "..") return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Terminates every MacEntries element, not only the first MacCount ones, so unused slots are left
// terminated as well.
void lm_sanitize_profile(LocationProfile &p) {
  lm_terminate(p.ProfileName);
  if (p.MacCount > LM_MAX_MACS) p.MacCount = LM_MAX_MACS;
  if (p.DnsCount > LM_MAX_DNS) p.DnsCount = LM_MAX_DNS;
  if (p.DnsSuffixCount > LM_MAX_DNS) p.DnsSuffixCount = LM_MAX_DNS;
  for (auto &m : p.MacEntries) {
    lm_terminate(m.Mac);
    lm_terminate(m.SavedDate);
    lm_terminate(m.Comment);
  }
  for (auto &s : p.DnsSuffixes) lm_terminate(s);
  lm_terminate(p.ConnectionDnsSuffix);
  lm_terminate(p.Ssid);
  lm_terminate(p.UserName);
  lm_terminate(p.RoamingIdentity);
  lm_terminate(p.CaCertFile);
  lm_terminate(p.PrivateKeyFile);
  lm_terminate(p.HomePage);
  lm_terminate(p.ProxyConfigUrl);
  lm_terminate(p.NoProxyFor);
  lm_terminate(p.VpnProgram);
  // KeyMaterial holds binary-ish sub-fields (four WEP keys, a 64-digit PSK);
  // readers take each sub-field with its own bound.
}
