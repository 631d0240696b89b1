// Output of lmctl's read verbs in three forms: text for people, terse
// lines for scripts (fields separated by ':', as nmcli -t does) and JSON.
#pragma once

#include <string>

#include "common/records.h"

enum class OutMode { Text, Terse, Json };

std::string format_list(const ProfileList &l, OutMode m);
std::string format_profile(const LocationProfile &p, OutMode m); // keys never shown
std::string format_status(const ProfileStatus &s, OutMode m);
std::string format_scan(const AccessPointList &l, OutMode m);
std::string format_switch(const WirelessSwitchList &wl, const EthernetSwitchList &eth, OutMode m);
std::string format_networks(const MacInfo &mi, OutMode m);
std::string format_progress_line(const ApplyProgress &ap, int slot); // "[2/4] text"

// A JSON string: valid UTF-8 passes as it is; a byte that is not part of
// valid UTF-8 is read as Latin-1 (the records hold 8-bit text).
std::string json_string(const std::string &s);
// A terse field: '\' and ':' escaped with a backslash.
std::string terse_escape(const std::string &s);

// The text of an apply step id ("Enabling the network adapter ...").
const char *lm_step_text(int id);
