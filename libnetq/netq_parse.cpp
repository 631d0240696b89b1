// Parsing of /proc/net lines, the route table, ifcfg files and the
// interface status line.
#include "netq_parse.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "common/fields.h"

const char *const m_confKey[LM_CONF_KEYS] = {
    "BOOTPROTO=", "BROADCAST=",     "IPADDR=",    "MTU=",    "NAME=",       "NETMASK=",
    "NETWORK=",   "REMOTE_IPADDR=", "STARTMODE=", "UNIQUE=", "USERCONTROL="};

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_hex8(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Calls fn(line) for every line of text, line breaks (and a trailing
// carriage return) removed; a last line without a break counts too.
template <typename Fn> void for_each_line(std::string_view text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// The next blank-separated column at or after pos; pos moves past it.
std::string_view next_column(std::string_view line, size_t &pos) {
  while (pos < line.size() && is_blank(line[pos]))
    ++pos;
  size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos]))
    ++pos;
  return line.substr(start, pos - start);
}

bool ident_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of key as a whole variable name in line (not the tail of a
// longer name such as REMOTE_IPADDR= for IPADDR=), or npos.
size_t find_key(std::string_view line, std::string_view key) {
  size_t pos = 0;
  while ((pos = line.find(key, pos)) != std::string_view::npos) {
    if (pos == 0 || !ident_char(line[pos - 1])) return pos;
    ++pos;
  }
  return std::string_view::npos;
}

} // namespace

bool lm_parse_ifname(std::string_view line, std::string &name) {
  size_t start = 0;
  while (start < line.size() && (is_blank(line[start]) || line[start] == '\n'))
    ++start;
  size_t colon = line.rfind(':');
  if (colon == std::string_view::npos || colon < start) return false;
  name.assign(line.substr(start, colon - start));
  return true;
}

bool lm_nth_line(std::string_view text, size_t n, std::string &line) {
  size_t i = 0;
  bool found = false;
  for_each_line(text, [&](std::string_view l) {
    if (i++ == n) {
      line.assign(l);
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

std::string _gatewayconvert(std::string_view hex8) {
  if (!is_hex8(hex8)) return {};
  unsigned b[4];
  for (int i = 0; i < 4; ++i) {
    char pair[3] = {hex8[2 * i], hex8[2 * i + 1], 0};
    b[i] = static_cast<unsigned>(strtoul(pair, nullptr, 16));
  }
  if (!b[0] && !b[1] && !b[2] && !b[3]) return {};
  // The kernel prints the address as a number in host byte order.
  char out[16];
  if constexpr (std::endian::native == std::endian::little)
    snprintf(out, sizeof out, "%u.%u.%u.%u", b[3], b[2], b[1], b[0]);
  else
    snprintf(out, sizeof out, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return out;
}

std::string lm_route_gateway(std::string_view table, std::string_view ifname) {
  std::string result;
  bool header = true;
  for_each_line(table, [&](std::string_view line) {
    if (header) {
      header = false;
      return true;
    }
    size_t pos = 0;
    std::string_view iface = next_column(line, pos);
    if (iface.empty()) return true;
    if (!ifname.empty() && iface != ifname) return true;
    std::string_view dest = next_column(line, pos);
    std::string_view gw = next_column(line, pos);
    if (!is_hex8(dest) || !is_hex8(gw)) return true;
    bool is_default = strtoul(std::string(dest).c_str(), nullptr, 16) == 0;
    bool has_gw = strtoul(std::string(gw).c_str(), nullptr, 16) != 0;
    if (has_gw || is_default) {
      result = _gatewayconvert(gw);
      if (is_default) return false;
    }
    return true;
  });
  return result;
}

void lm_parse_ifcfg(std::string_view text, AdapterInfo &info) {
  memset(info.Values, 0, sizeof info.Values);
  for_each_line(text, [&](std::string_view line) {
    size_t first = 0;
    while (first < line.size() && is_blank(line[first]))
      ++first;
    if (first < line.size() && line[first] == '#') return true;
    for (int k = 0; k < LM_CONF_KEYS; ++k) {
      std::string_view key = m_confKey[k];
      size_t pos = find_key(line, key);
      if (pos == std::string_view::npos) continue;
      size_t i = pos + key.size() - 1; // at the '='
      while (i < line.size() && (line[i] == '=' || line[i] == ' '))
        ++i;
      std::string_view value;
      if (i < line.size() && (line[i] == '\'' || line[i] == '"')) {
        char quote = line[i++];
        size_t end = line.find(quote, i);
        value = line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      } else {
        value = line.substr(std::min(i, line.size()));
        while (!value.empty() && is_blank(value.back()))
          value.remove_suffix(1);
      }
      lm_set_text(info.Values[k], value);
      break; // one key per line
    }
    return true;
  });
}

std::string lm_parse_vendor(std::string_view text) {
  std::string line;
  if (!lm_nth_line(text, 2, line)) return {};
  size_t q = line.find('\'');
  if (q == std::string::npos) return {};
  std::string v = line.substr(q + 1);
  if (!v.empty() && v.back() == '\'') v.pop_back();
  return v;
}

bool lm_parse_ifstatus(std::string_view first_line, std::string &desc) {
  if (first_line.find("device:") == std::string_view::npos) return false;
  std::string_view line = first_line;
  size_t cut = line.find_first_of("\r\n");
  if (cut != std::string_view::npos) line = line.substr(0, cut);
  size_t colon = line.size() > 1 ? line.find(':', 1) : std::string_view::npos;
  if (colon == std::string_view::npos) return false;
  desc.assign(line.substr(std::min(colon + 2, line.size())));
  return true;
}
