// Text and JSON output of lmctl.
#pragma once

#include <string>

#include "common/records.h"

std::string format_list_text(const ProfileList &l);
std::string format_list_json(const ProfileList &l);
std::string format_profile_text(const LocationProfile &p); // key material masked
std::string format_status_text(const ProfileStatus &s);
std::string format_status_json(const ProfileStatus &s);
std::string format_scan_text(const AccessPointList &l);
std::string format_scan_json(const AccessPointList &l);
std::string format_switch_text(const WirelessSwitchList &wl, const EthernetSwitchList &eth);
std::string json_string(const std::string &s);

#include <vector>
// Build a new record from "make NAME [options]" arguments (args[0] is "make").
bool make_profile(const std::vector<std::string> &args, LocationProfile &p, std::string &err);
