// Fixture of the switching tests: the daemon's tables in-process with a
// sandbox root, a scripted scan list in wl_info, and fake applies, stops
// and probe that record what the switching logic asked for.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/records.h"
#include "support/daemon_fixture.h"

// What the fakes were asked, in order: "eth:NAME", "wl:NAME", "stop_eth",
// "stop_wl", "probe"; and what they answer: an apply fails for the names
// in failing, the probe answers with probe_mac ("" = no server).
struct SwitchFakes {
  static std::vector<std::string> ops;
  static std::set<std::string> failing;
  static std::string probe_mac;
};

class SwitchTest : public DaemonTest, public SwitchFakes {
protected:
  void SetUp() override;
  void TearDown() override;

  // Profiles.
  static LocationProfile eth_profile(const std::string &name, const std::string &mac = "");
  static LocationProfile wl_profile(const std::string &name, const std::string &ssid);
  static LocationProfile auto_profile(const std::string &name, const std::string &ssid,
                                      int ethernet_rank, int auto_rule = 0);
  // Put profiles in the table (store order = this order), replacing it.
  void table(const std::vector<LocationProfile> &profiles);
  // The switch lists. Wireless entries: {profile, ssid, included}.
  struct WlEntry {
    std::string name, ssid;
    bool included = true;
  };
  void wl_list(bool enabled, const std::vector<WlEntry> &entries);
  struct EthEntry {
    std::string name;
    bool included = true;
  };
  void eth_list(bool enabled, const std::vector<EthEntry> &entries);
  // The last scan: the wireless flag and the visible networks.
  void scan(int flag, const std::vector<std::string> &ssids);
  // Situation, events and links of a run.
  void situation(int s, int eth_ev, int wl_ev, int eth_link);
  void current(const LocationProfile *p, int adapter = -1); // adapter: 0, 1 or -1 (only current)

  // lm's port: the 512/513 a run posts.
  std::vector<uint32_t> lm_codes(int quiet_ms = 50);
  int lm_fd = -1;
};
