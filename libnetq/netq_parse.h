// The text parsing behind the interface queries, apart from any file,
// socket or command, so that it can be tested on bytes.
#pragma once

#include <string>
#include <string_view>

#include "common/records.h"

// The keys read from an ifcfg file, in table order (index = AdapterInfo
// value slot).
extern const char *const m_confKey[LM_CONF_KEYS];

// Interface name of a /proc/net/dev or /proc/net/wireless line: leading
// white space skipped, everything up to the line's last ':'. false when
// there is no ':'.
bool lm_parse_ifname(std::string_view line, std::string &name);

// The n-th line (0-based) of a text without its line break; false when the
// text has fewer lines.
bool lm_nth_line(std::string_view text, size_t n, std::string &line);

// The gateway of ifname from the text of /proc/net/route (header line
// included): the default route's gateway when the interface has one,
// otherwise the gateway of its last line with a non-zero gateway, otherwise
// "". An empty ifname takes every line.
std::string lm_route_gateway(std::string_view table, std::string_view ifname);

// The 8 hexadecimal digits of a route table address as dotted text: the
// digits are the address in host byte order. "" when all four bytes are 0 or
// the digits are not 8 hexadecimal digits.
std::string _gatewayconvert(std::string_view hex8);

// Fill the value slots of info from the text of ifcfg files (cleared first).
void lm_parse_ifcfg(std::string_view text, AdapterInfo &info);

// The vendor text of an "id-" configuration file: the third line, after its
// first single quote, without the closing quote. "" when the line or the
// quote is missing.
std::string lm_parse_vendor(std::string_view text);

// The adapter description in the first line of the interface status tool's
// output; false when the line has no "device:" or no ':' after its first
// character.
bool lm_parse_ifstatus(std::string_view first_line, std::string &desc);
