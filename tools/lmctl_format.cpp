/*
 * Renders lmctl's records (profile list, one profile, adapter status, access-point scan, switching
 * lists, saved networks and apply progress) as aligned text for people, colon-separated terse rows
 * or single-line JSON. Each public formatter branches on OutMode and builds the whole output as
 * one string, with a trailing newline on each line or JSON document. Counts taken from a record
 * are first clamped to the capacity of its array. Character fields pass through T, and every JSON
 * string goes through json_string. The profile view takes its fields from the shared lm_fields
 * table, so adding a field there also adds it here.
 */
#include "lmctl_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/fields.h"
#include "lmctl_fields.h"

namespace {

// The format attribute lets the compiler check each call's arguments against its printf pattern.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  // vsnprintf always writes a terminator, so a result longer than 1023 bytes comes back cut to
  // 1023 bytes.
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// Accepts only true char arrays, whose size is fixed at compile time, such as the record's text
// fields, and passes them to lm_get_text.
template <size_t N> std::string T(const char (&f)[N]) { return lm_get_text(f); }
std::string jb(bool b) { return b ? "true" : "false"; }

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_len(const std::string &s, size_t i) {
  // Precondition: i < s.size(). The cont check k < n stops a truncated sequence at the end of the
  // string from reading past it.
  const auto *u = reinterpret_cast<const unsigned char *>(s.data());
  size_t n = s.size() - i;
  unsigned char c = u[i];
  auto cont = [&](size_t k) { return k < n && (u[i + k] & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 and anything above 0xF4 are left out, because they could only begin
  // overlong or out-of-range sequences. For example C3 A9 gives 2, while E0 80 80 gives 0 through
  // the check below.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && u[i + 1] < 0xA0) return 0; // overlong
    if (c == 0xED && u[i + 1] >= 0xA0) return 0; // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && u[i + 1] < 0x90) return 0;
    if (c == 0xF4 && u[i + 1] >= 0x90) return 0; // above U+10FFFF
    return 4;
  }
  return 0;
}

// Terse rows: each field escaped, joined by ':'.
std::string row(std::initializer_list<std::string> fields) {
  std::string out;
  bool first = true;
  for (const auto &f : fields) {
    if (!first) out += ':';
    out += terse_escape(f);
    first = false;
  }
  return out + "\n";
}

std::string kv_text(const std::string &k, const std::string &v) {
  // The key and its colon are padded to 19 columns, so "address:" (8 characters) is followed by 11
  // spaces and a separator space, and every value starts in column 21.
  return fmt("%-19s %s\n", (k + ":").c_str(), v.c_str());
}

// Any index other than 1 is printed as ethernet.
const char *adapter_name(int a) { return a == 1 ? "wireless" : "ethernet"; }

// Guards every loop below against negative or oversized counts read from a record.
int clamp_count(int n, int max) { return std::clamp(n, 0, max); }

} // namespace

const char *lm_step_text(int id) {
  static const char *const texts[] = {
      "Enabling the network adapter ...",           "Powering on wireless radio ...",
      "Applying locaion profile settings ...",      "Connecting to wireless access point ...",
      "Authenticating credentials with network ...", "Applying browser settings ...",
      "Waiting for IP configuration ..."};
  // Ids 0 to 6 select a text. Any other id, including a negative one, gives "...".
  return id >= 0 && id < 7 ? texts[id] : "...";
}

std::string json_string(const std::string &s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = utf8_len(s, i);
      if (n) {
        out.append(s, i, n);
        i += n;
      } else { // not UTF-8: the byte as a Latin-1 character
        // Each lone byte is re-encoded as the two-byte UTF-8 form of the same code point. Byte
        // 0xE9 becomes 0xC0|3 = C3 and 0x80|0x29 = A9, which is é.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
      }
      continue;
    }
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20 || c == 0x7f) out += fmt("\\u%04x", c);
      else out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

std::string terse_escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    // Backslash is escaped as well as colon, so an escaped colon cannot be confused with a literal
    // backslash that ends a field.
    if (c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string format_list(const ProfileList &l, OutMode m) {
  const std::string cur = T(l.CurrentProfile);
  const int n = clamp_count(l.Count, LM_MAX_PROFILES);
  std::string out;
  if (m == OutMode::Json) {
    out = "{\"current\":" + json_string(cur) + fmt(",\"current_status\":%d", l.CurrentStatus) +
          ",\"current_status_text\":" + json_string(lm_adapter_status_name(l.CurrentStatus)) +
          ",\"profiles\":[";
    for (int i = 0; i < n; ++i) {
      const std::string name = T(l.entries[i].ProfileName);
      out += std::string(i ? "," : "") + "{\"name\":" + json_string(name) +
             fmt(",\"link_type\":%d", l.entries[i].LinkType) +
             ",\"link\":" + json_string(lm_link_name(l.entries[i].LinkType)) +
             ",\"current\":" + jb(!cur.empty() && name == cur) + "}";
    }
    return out + "]}\n";
  }
  if (m == OutMode::Terse) {
    for (int i = 0; i < n; ++i) {
      const std::string name = T(l.entries[i].ProfileName);
      bool is_cur = !cur.empty() && name == cur;
      out += row({name, lm_link_name(l.entries[i].LinkType),
                  is_cur ? lm_adapter_status_name(l.CurrentStatus) : ""});
    }
    return out;
  }
  out = "current: " + (cur.empty() ? std::string("(none)") : cur + " (" + lm_adapter_status_name(l.CurrentStatus) + ")") + "\n";
  for (int i = 0; i < n; ++i) {
    const std::string name = T(l.entries[i].ProfileName);
    // Current profile rows are marked with '*', and link names are padded to 10 columns.
    out += fmt("%c %-10s %s\n", !cur.empty() && name == cur ? '*' : ' ',
               lm_link_name(l.entries[i].LinkType), name.c_str());
  }
  return out;
}

std::string format_profile(const LocationProfile &p, OutMode m) {
  bool has_key = false;
  // Only whether any byte of the key is nonzero is computed. The key material itself is never
  // copied into the output.
  for (char c : p.KeyMaterial) has_key |= c != 0;
  const int macs = clamp_count(p.MacCount, LM_MAX_MACS);
  std::string out;
  if (m == OutMode::Json) {
    out = "{\"name\":" + json_string(T(p.ProfileName));
    for (const FieldDef &f : lm_fields()) {
      // Table entries without a getter are the secret-file fields and are skipped in every mode.
      // An enumerated field also gets a companion "<name>_code" member holding its number.
      if (!f.get) continue;
      out += ",\"" + std::string(f.name) + "\":" + json_string(f.get(p));
      if (f.code) out += ",\"" + std::string(f.name) + fmt("_code\":%ld", f.code(p));
    }
    out += ",\"key_set\":" + jb(has_key) + ",\"networks\":[";
    for (int i = 0; i < macs; ++i)
      out += std::string(i ? "," : "") + "{\"mac\":" + json_string(T(p.MacEntries[i].Mac)) +
             ",\"saved\":" + json_string(T(p.MacEntries[i].SavedDate)) +
             ",\"comment\":" + json_string(T(p.MacEntries[i].Comment)) + "}";
    return out + "]}\n";
  }
  auto line = [&](const std::string &k, const std::string &v) {
    return m == OutMode::Terse ? row({k, v}) : kv_text(k, v);
  };
  out += line("name", T(p.ProfileName));
  for (const FieldDef &f : lm_fields()) {
    // Unlike JSON, which lists every readable field, text and terse output drop fields whose
    // relevant() predicate is false for this profile.
    if (!f.get || (f.relevant && !f.relevant(p))) continue;
    out += line(f.name, f.get(p));
  }
  // The key line appears only for a non-ethernet link that has data encryption turned on and a
  // security mode other than none. It states only "(set)" or "(none)".
  if (p.LinkType != LINK_ETHERNET && p.DataEncryption != 0 && p.SecurityMode != SEC_NONE)
    out += line("key", has_key ? "(set)" : "(none)");
  for (int i = 0; i < macs; ++i) {
    std::string v = T(p.MacEntries[i].Mac);
    if (m == OutMode::Terse) {
      // Terse network rows always have four fields, even when the date or comment is empty. Text
      // output below appends the date and comment only when their first byte is nonzero.
      out += row({"network", v, T(p.MacEntries[i].SavedDate), T(p.MacEntries[i].Comment)});
    } else {
      if (p.MacEntries[i].SavedDate[0]) v += "  saved " + T(p.MacEntries[i].SavedDate);
      if (p.MacEntries[i].Comment[0]) v += "  " + T(p.MacEntries[i].Comment);
      out += kv_text("network", v);
    }
  }
  return out;
}

std::string format_status(const ProfileStatus &s, OutMode m) {
  const LocationProfile &p = s.profile;
  // An AdapterIndex of 16 or more falls back to adapter 0 before it is used to index the adapters
  // array.
  const int a = s.AdapterIndex < 16 ? s.AdapterIndex : 0;
  const AdapterStatus &ad = s.adapters[a];
  const std::string name = T(p.ProfileName), iface = T(ad.Interface);
  if (m == OutMode::Json)
    return "{\"profile\":" + json_string(name) + fmt(",\"adapter\":%d", a) +
           ",\"adapter_text\":" + json_string(adapter_name(a)) + ",\"interface\":" + json_string(iface) +
           fmt(",\"status\":%d", ad.Status) + ",\"status_text\":" + json_string(lm_adapter_status_name(ad.Status)) +
           ",\"address\":" + json_string(lm_ip_to_text(p.IpAddress)) +
           ",\"gateway\":" + json_string(lm_ip_to_text(p.Gateway)) + fmt(",\"quality\":%u}\n", ad.Quality);
  auto line = [&](const std::string &k, const std::string &v) {
    return m == OutMode::Terse ? row({k, v}) : kv_text(k, v);
  };
  std::string out = line("profile", name);
  out += line("adapter", m == OutMode::Terse ? adapter_name(a) : iface + " (" + adapter_name(a) + ")");
  if (m == OutMode::Terse) out += line("interface", iface);
  out += line("status", lm_adapter_status_name(ad.Status));
  out += line("address", lm_ip_to_text(p.IpAddress));
  out += line("gateway", lm_ip_to_text(p.Gateway));
  // Signal quality is printed in text and terse output only for adapter 1. JSON always includes
  // it.
  if (a == 1) out += line("quality", std::to_string(ad.Quality));
  return out;
}

std::string format_scan(const AccessPointList &l, OutMode m) {
  const int n = clamp_count(l.Count, LM_MAX_APS);
  std::string out = m == OutMode::Json ? "[" : "";
  for (int i = 0; i < n; ++i) {
    const AccessPointEntry &e = l.entries[i];
    // Channel 255 is printed as an empty field in text and terse output, and as null in JSON.
    const std::string ch = e.Channel == 255 ? "" : std::to_string(e.Channel);
    if (m == OutMode::Json) {
      out += std::string(i ? "," : "") + "{\"essid\":" + json_string(T(e.Essid)) +
             ",\"address\":" + json_string(T(e.Address)) +
             fmt(",\"quality\":%u,\"encrypted\":%s,", e.Quality, e.Encrypted ? "true" : "false") +
             (e.Channel == 255 ? std::string("\"channel\":null") : fmt("\"channel\":%u", e.Channel)) +
             ",\"protocol\":" + json_string(T(e.Protocol)) + "}";
    } else if (m == OutMode::Terse) {
      out += row({T(e.Essid), T(e.Address), ch, std::to_string(e.Quality),
                  e.Encrypted ? "encrypted" : "open", T(e.Protocol)});
    } else {
      out += fmt("%-17s ch %3s q %3u %-9s %s\n", T(e.Address).c_str(), ch.c_str(), e.Quality,
                 e.Encrypted ? "encrypted" : "open", T(e.Essid).c_str());
    }
  }
  return m == OutMode::Json ? out + "]\n" : out;
}

std::string format_switch(const WirelessSwitchList &wl, const EthernetSwitchList &eth, OutMode m) {
  const int nw = clamp_count(wl.Count, LM_MAX_PROFILES), ne = clamp_count(eth.Count, LM_MAX_PROFILES);
  std::string out;
  if (m == OutMode::Json) {
    out = "{\"wireless\":{\"enabled\":" + jb(wl.Enabled) + ",\"entries\":[";
    for (int i = 0; i < nw; ++i)
      out += std::string(i ? "," : "") + "{\"name\":" + json_string(T(wl.entries[i].ProfileName)) +
             ",\"ssid\":" + json_string(T(wl.entries[i].Ssid)) +
             ",\"included\":" + jb(wl.entries[i].Included) + "}";
    out += "]},\"ethernet\":{\"enabled\":" + jb(eth.Enabled) + ",\"entries\":[";
    for (int i = 0; i < ne; ++i)
      out += std::string(i ? "," : "") + "{\"name\":" + json_string(T(eth.entries[i].ProfileName)) +
             fmt(",\"networks\":%u", eth.entries[i].MacCount) +
             ",\"included\":" + jb(eth.entries[i].Included) + "}";
    return out + "]}}\n";
  }
  if (m == OutMode::Terse) {
    // Each section begins with a header row that has an empty index and four fields. Its entry
    // rows, below, carry a one-based index and five fields.
    out += row({"wireless", "", wl.Enabled ? "enabled" : "disabled", ""});
    for (int i = 0; i < nw; ++i)
      out += row({"wireless", std::to_string(i + 1), wl.entries[i].Included ? "included" : "excluded",
                  T(wl.entries[i].ProfileName), T(wl.entries[i].Ssid)});
    out += row({"ethernet", "", eth.Enabled ? "enabled" : "disabled", ""});
    for (int i = 0; i < ne; ++i)
      out += row({"ethernet", std::to_string(i + 1), eth.entries[i].Included ? "included" : "excluded",
                  T(eth.entries[i].ProfileName), std::to_string(eth.entries[i].MacCount)});
    return out;
  }
  out = fmt("wireless switching: %s\n", wl.Enabled ? "enabled" : "disabled");
  for (int i = 0; i < nw; ++i)
    out += fmt("  %d. [%c] %s (ssid %s)\n", i + 1, wl.entries[i].Included ? 'x' : ' ',
               T(wl.entries[i].ProfileName).c_str(), T(wl.entries[i].Ssid).c_str());
  out += fmt("ethernet switching: %s\n", eth.Enabled ? "enabled" : "disabled");
  for (int i = 0; i < ne; ++i)
    out += fmt("  %d. [%c] %s (%u network%s)\n", i + 1, eth.entries[i].Included ? 'x' : ' ',
               T(eth.entries[i].ProfileName).c_str(), eth.entries[i].MacCount,
               eth.entries[i].MacCount == 1 ? "" : "s");
  return out;
}

std::string format_networks(const MacInfo &mi, OutMode m) {
  const int n = clamp_count(mi.MacCount, LM_MAX_MACS);
  std::string out = m == OutMode::Json ? "[" : "";
  for (int i = 0; i < n; ++i) {
    const MacEntry &e = mi.MacEntries[i];
    if (m == OutMode::Json)
      out += std::string(i ? "," : "") + "{\"mac\":" + json_string(T(e.Mac)) +
             ",\"saved\":" + json_string(T(e.SavedDate)) + ",\"comment\":" + json_string(T(e.Comment)) + "}";
    else if (m == OutMode::Terse)
      out += row({T(e.Mac), T(e.SavedDate), T(e.Comment)});
    else
      out += fmt("%-12s  %-11s  %s\n", T(e.Mac).c_str(), T(e.SavedDate).c_str(), T(e.Comment).c_str());
  }
  return m == OutMode::Json ? out + "]\n" : out;
}

std::string format_progress_line(const ApplyProgress &ap, int slot) {
  // The step total is clamped to between 0 and 6. The slot is zero-based and shown one-based, so
  // slot 1 with StepCount 4 prints "[2/4]" followed by the step's text.
  int n = std::clamp<int>(ap.StepCount, 0, 6);
  return fmt("[%d/%d] %s", slot + 1, n, lm_step_text(ap.Steps[slot].id));
}
