// One run of the switching logic per situation: from the situation before
// the event, the events, the links and the last scan, what was applied
// where (fake applies, stops and probe record the calls).
#include <gtest/gtest.h>

#include "common/fields.h"
#include "common/proto.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "daemon/switching.h"
#include "switch_fixture.h"

namespace {

using Ops = std::vector<std::string>;

// DHCP server addresses as the probe returns them; searches compare this text exactly, so case
// matters.
const char *kOfficeMac = "024c4d000001";
const char *kHomeMac = "024c4d000002";

// A household of profiles: two wired networks known by their servers, two
// wireless networks, an automatic profile that prefers wireless (roam) and
// one that prefers Ethernet (dock).
class Situations : public SwitchTest {
protected:
  // Order matters: store order drives the DHCP server search, and the wireless list tries
  // "library" before "cafe", the Ethernet list "office" before "home".
  void SetUp() override {
    SwitchTest::SetUp();
    // A fatal failure in the base SetUp (for example no free port) returns only from that
    // function, so this SetUp has to stop here itself.
    if (HasFatalFailure()) return;
    table({eth_profile("office", kOfficeMac), eth_profile("home", kHomeMac),
           wl_profile("cafe", "CafeNet"), wl_profile("library", "LibNet"),
           auto_profile("roam", "RoamNet", 1), auto_profile("dock", "DockNet", 0)});
    wl_list(true, {{"library", "LibNet"}, {"cafe", "CafeNet"}});
    eth_list(true, {{"office"}, {"home"}});
  }
  // Copies a stored profile by name; a missing name is reported as a non-fatal failure carrying
  // that name.
  LocationProfile get(const std::string &name) {
    LocationProfile p;
    EXPECT_EQ(lm_get_pfile(name.c_str(), &p, nullptr), 0) << name;
    return p;
  }
};

struct Case {
  const char *name;
  // In order: the situation value, the Ethernet and wireless events, the cable status, and the
  // scan flag; the cases with a flag of -1 are those named radio off.
  int s_link, eth_ev, wl_ev, eth_link, wl_flag;
  const char *current; // "" = none
  // 0 and 1 also set that adapter's slot through `current()`; -1 sets only the general slot.
  int current_on;      // adapter of the current profile: 0, 1, -1
  std::vector<std::string> visible;
  const char *probe; // "" = no DHCP server answers
  // Calls to the fakes, in the order they are expected.
  Ops want;
};

// Grouped by situation value; each row lists the fields in `Case` order.
const std::vector<Case> kCases = {
    // 0 and above 6: wireless profile connected (or nothing known).
    {"WirelessConnectedWentDownSearchesTheList",
     0,
     2,
     1,
     1,
     0,
     "cafe",
     1,
     {"LibNet"},
     "",
     {"wl:library"}},
    {"WirelessConnectedOwnNetworkStillVisibleReapplied",
     0,
     2,
     1,
     1,
     0,
     "cafe",
     1,
     {"CafeNet", "LibNet"},
     "",
     {"wl:cafe"}},
    {"WirelessConnectedNoWirelessEventNothing", 0, 0, 2, 0, 0, "cafe", 1, {"LibNet"}, kHomeMac, {}},
    {"NothingKnownActsAsWirelessConnected", 7, 2, 1, 1, 0, "", -1, {"CafeNet"}, "", {"wl:cafe"}},
    {"UnknownSituationValueActsAsWirelessConnected",
     42,
     2,
     1,
     1,
     0,
     "",
     -1,
     {"CafeNet"},
     "",
     {"wl:cafe"}},
    {"WirelessConnectedWentDownRadioOffNothing", 0, 2, 1, 1, -1, "cafe", 1, {"LibNet"}, "", {}},
    // Nothing known and a cable (or a dock) came: the Ethernet search; a
    // network no profile knows leaves the wireless side as it was.
    {"NothingKnownCableInSearchesTheEthernetList",
     7,
     0,
     2,
     0,
     1,
     "",
     -1,
     {},
     kHomeMac,
     {"probe", "eth:home"}},
    {"NothingKnownCableInUnknownNetworkNothing", 7, 0, 2, 0, 1, "", -1, {}, "", {"probe"}},
    {"NothingKnownCableInEventAlreadyPassedStillSearches",
     7,
     2,
     2,
     0,
     1,
     "",
     -1,
     {},
     kOfficeMac,
     {"probe", "eth:office"}},
    // 1: wireless profile disconnected.
    {"WirelessDownOwnNetworkVisibleReapplied",
     1,
     2,
     2,
     1,
     0,
     "cafe",
     1,
     {"CafeNet"},
     "",
     {"wl:cafe"}},
    {"WirelessDownOwnNetworkGoneListSearched",
     1,
     2,
     2,
     1,
     0,
     "cafe",
     1,
     {"LibNet"},
     "",
     {"wl:library"}},
    {"WirelessDownWithoutCurrentNothing", 1, 2, 2, 1, 0, "", -1, {"LibNet"}, "", {}},
    // 2: Ethernet profile connected.
    {"CablePulledVisibleListEntryApplied",
     2,
     1,
     2,
     1,
     0,
     "office",
     0,
     {"CafeNet"},
     "",
     {"wl:cafe"}},
    {"CablePulledNothingVisibleNothing", 2, 1, 2, 1, 0, "office", 0, {"Elsewhere"}, "", {}},
    {"CablePulledRadioOffNothing", 2, 1, 2, 1, -1, "office", 0, {"CafeNet"}, "", {}},
    {"EthernetConnectedNoCableEventNothing", 2, 2, 1, 0, 0, "office", 0, {"CafeNet"}, kHomeMac, {}},
    // 3: Ethernet profile disconnected.
    {"CableBackInAnotherProfilesNetwork",
     3,
     0,
     2,
     0,
     1,
     "office",
     0,
     {},
     kHomeMac,
     {"probe", "eth:home"}},
    {"CableBackInItsOwnNetwork",
     3,
     0,
     2,
     0,
     1,
     "office",
     0,
     {},
     kOfficeMac,
     {"probe", "eth:office"}},
    {"CableBackInUnknownNetworkCurrentAgain",
     3,
     0,
     2,
     0,
     1,
     "office",
     0,
     {},
     "0a0b0c0d0e0f",
     {"probe", "eth:office"}},
    {"CableBackWithoutServerCurrentAgain",
     3,
     0,
     2,
     0,
     1,
     "office",
     0,
     {},
     "",
     {"probe", "eth:office"}},
    {"EthernetDownOtherWakeUpSearchesEthernet",
     3,
     2,
     2,
     0,
     1,
     "office",
     0,
     {},
     kHomeMac,
     {"probe", "eth:home"}},
    {"EthernetDownOtherWakeUpNoLinkSearchesWireless",
     3,
     1,
     2,
     1,
     0,
     "office",
     0,
     {"LibNet"},
     "",
     {"wl:library"}},
    {"EthernetDownWithoutProfileNothing", 3, 0, 2, 0, 1, "", -1, {}, kHomeMac, {}},
    // 4: automatic profile on Ethernet.
    {"AutoOnEthernetCablePulledMovesToWireless",
     4,
     1,
     2,
     1,
     0,
     "roam",
     0,
     {"RoamNet"},
     "",
     {"wl:roam"}},
    {"AutoOnEthernetCablePulledNothingVisibleSearches",
     4,
     1,
     2,
     1,
     0,
     "dock",
     0,
     {"LibNet"},
     "",
     {"wl:library"}},
    {"AutoOnEthernetWirelessCameWirelessPreferredMoves",
     4,
     2,
     0,
     0,
     0,
     "roam",
     0,
     {"RoamNet"},
     kOfficeMac,
     {"stop_eth", "wl:roam"}},
    {"AutoOnEthernetWirelessCameEthernetPreferredStays",
     4,
     2,
     0,
     0,
     0,
     "dock",
     0,
     {"DockNet"},
     kOfficeMac,
     {}},
    {"AutoOnEthernetWirelessCameNotVisibleStays",
     4,
     2,
     0,
     0,
     0,
     "roam",
     0,
     {"LibNet"},
     kOfficeMac,
     {}},
    // 5: automatic profile on wireless.
    {"AutoOnWirelessCableInEthernetPreferredMoves",
     5,
     0,
     2,
     0,
     0,
     "dock",
     1,
     {"DockNet"},
     kOfficeMac,
     {"probe", "stop_wl", "eth:dock"}},
    {"AutoOnWirelessCableInNoServerStays", 5, 0, 2, 0, 0, "dock", 1, {"DockNet"}, "", {"probe"}},
    {"AutoOnWirelessCableInWirelessPreferredStays",
     5,
     0,
     2,
     0,
     0,
     "roam",
     1,
     {"RoamNet"},
     kOfficeMac,
     {}},
    {"AutoOnWirelessWirelessLostTriesEthernet",
     5,
     2,
     1,
     0,
     0,
     "roam",
     1,
     {},
     kOfficeMac,
     {"probe", "eth:roam"}},
    {"AutoOnWirelessWirelessLostNoWayOutSearches",
     5,
     2,
     1,
     0,
     0,
     "roam",
     1,
     {"CafeNet"},
     "",
     {"probe", "probe", "wl:cafe"}},
    // 6: automatic profile with both adapters down.
    {"AutoBothDownNoComingUpNothing", 6, 1, 2, 1, 0, "dock", -1, {"DockNet"}, kOfficeMac, {}},
    {"AutoBothDownCableBackEthernetPreferred",
     6,
     0,
     2,
     0,
     0,
     "dock",
     -1,
     {"DockNet"},
     kOfficeMac,
     {"probe", "eth:dock"}},
    {"AutoBothDownCableBackWirelessPreferredVisible",
     6,
     0,
     2,
     0,
     0,
     "roam",
     -1,
     {"RoamNet"},
     kOfficeMac,
     {"wl:roam"}},
    {"AutoBothDownNoServerFallsBackToWireless",
     6,
     0,
     2,
     0,
     0,
     "dock",
     -1,
     {"DockNet"},
     "",
     {"probe", "wl:dock"}},
    {"AutoBothDownCurrentImpossibleSearches",
     6,
     0,
     2,
     0,
     0,
     "dock",
     -1,
     {"CafeNet"},
     "",
     {"probe", "probe", "wl:cafe"}},
};

class SituationTable : public Situations, public ::testing::WithParamInterface<Case> {};

// Each row builds the whole state before a single run of `lm_switch_logic`.
TEST_P(SituationTable, AppliesWhatTheSituationCallsFor) {
  const Case &c = GetParam();
  situation(c.s_link, c.eth_ev, c.wl_ev, c.eth_link);
  scan(c.wl_flag, c.visible);
  probe_mac = c.probe;
  // An empty name leaves every current slot as SetUp cleared it.
  if (*c.current) {
    LocationProfile p = get(c.current);
    current(&p, c.current_on);
  }
  lm_switch_logic();
  EXPECT_EQ(ops, c.want);
  EXPECT_EQ(lm_codes(), (std::vector<uint32_t>{MSG_LOCK_SCREEN, MSG_UNLOCK_SCREEN}))
      << "every run is framed by 512 and 513";
}

INSTANTIATE_TEST_SUITE_P(Switching, SituationTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- one run

TEST_F(Situations, SuspendedSwitchingDoesNothingAndPostsNothing) {
  // With autoswitch at -1 the run does nothing and posts not even the lock message. The same state
  // then gives "wl:cafe" once it is set back to 0, which shows the suspended run changed nothing.
  situation(2, 1, 2, 1);
  scan(0, {"CafeNet"});
  LocationProfile office = get("office");
  current(&office, 0);
  set_flag_autoswitch(-1);
  lm_switch_logic();
  EXPECT_TRUE(ops.empty());
  EXPECT_TRUE(lm_codes().empty());
  set_flag_autoswitch(0);
  lm_switch_logic();
  EXPECT_EQ(ops, Ops{"wl:cafe"});
}

// Both list entries fail in list order, library then cafe, and the run still ends with the unlock
// message.
TEST_F(Situations, FailedApplyEndsTheRunWithUnlock) {
  situation(2, 1, 2, 1);
  scan(0, {"CafeNet", "LibNet"});
  LocationProfile office = get("office");
  current(&office, 0);
  failing = {"library", "cafe"};
  lm_switch_logic();
  EXPECT_EQ(ops, (Ops{"wl:library", "wl:cafe"})) << "a failure goes on with the next entry";
  EXPECT_EQ(lm_codes(), (std::vector<uint32_t>{MSG_LOCK_SCREEN, MSG_UNLOCK_SCREEN}));
}

// ---------------------------------------------------------------- wireless search

TEST_F(Situations, WirelessListSkipsExcludedInvisibleDeletedAndEthernetOnlyEntries) {
  // Only "cafe" is included, still stored as wireless-capable, and visible in the scan.
  scan(0, {"CafeNet", "LibNet", "GhostNet", "OfficeAir"});
  wl_list(true, {{"library", "LibNet", false}, // not included
                 {"gone", "GhostNet"},         // profile deleted
                 {"office", "OfficeAir"},      // now an Ethernet-only profile
                 {"home", "Invisible"},        // not in the scan
                 {"cafe", "CafeNet"}});
  EXPECT_EQ(do_wl_autoswitch(), 0);
  EXPECT_EQ(ops, Ops{"wl:cafe"});
}

// When every entry fails, the result is the number of list entries, 2, not -1.
TEST_F(Situations, WirelessListExhaustedGivesTheEntryCount) {
  scan(0, {"CafeNet", "LibNet"});
  failing = {"cafe", "library"};
  EXPECT_EQ(do_wl_autoswitch(), 2);
  EXPECT_EQ(ops, (Ops{"wl:library", "wl:cafe"}));
}

// With the list disabled and no current profile, the result is -1 without any apply; once "cafe"
// is current on wireless, that profile alone is applied.
TEST_F(Situations, WirelessListDisabledOnlyTheCurrentProfileIsTried) {
  wl_list(false, {{"library", "LibNet"}, {"cafe", "CafeNet"}});
  scan(0, {"CafeNet", "LibNet"});
  EXPECT_EQ(do_wl_autoswitch(), -1);
  EXPECT_TRUE(ops.empty());

  LocationProfile cafe = get("cafe");
  current(&cafe, 1);
  EXPECT_EQ(do_wl_autoswitch(), 0);
  EXPECT_EQ(ops, Ops{"wl:cafe"});
}

// A visible leftover name on an Ethernet-only profile must not lead to a wireless apply.
TEST_F(Situations, CurrentEthernetOnlyProfileIsNeverTriedOnWireless) {
  LocationProfile office = get("office");
  lm_set_text(office.Ssid, "CafeNet"); // a leftover network name
  current(&office, 0);
  scan(0, {"CafeNet"});
  wl_list(false, {});
  EXPECT_EQ(do_wl_autoswitch(), -1);
  EXPECT_TRUE(ops.empty());
}

TEST_F(Situations, CableGoneWithListDisabledAppliesNothing) {
  wl_list(false, {{"cafe", "CafeNet"}});
  situation(2, 1, 2, 1);
  scan(0, {"CafeNet"});
  LocationProfile office = get("office");
  current(&office, 0);
  lm_switch_logic();
  EXPECT_TRUE(ops.empty());
}

// ---------------------------------------------------------------- Ethernet search

TEST_F(Situations, EthernetSearchFollowsTheEthernetList) {
  // Two profiles know the office's server; "office" is not included.
  LocationProfile spare = eth_profile("spare", kOfficeMac);
  // A wireless-only profile that still knows the office server; the search must skip it.
  LocationProfile wlonly = wl_profile("air", "AirNet");
  lm_set_text(wlonly.MacEntries[0].Mac, kOfficeMac);
  wlonly.MacCount = 1;
  table({wlonly, get("office"), get("home"), spare});
  probe_mac = kOfficeMac;

  // "air" is wireless-only and "office" is not included, so "spare" is the first entry whose
  // profile knows the probed server.
  eth_list(true, {{"air"}, {"office", false}, {"spare"}});
  EXPECT_EQ(do_eth_autoswitch(), 0);
  EXPECT_EQ(ops, (Ops{"probe", "eth:spare"}));

  ops.clear();
  eth_list(false, {{"office"}, {"spare"}});
  EXPECT_EQ(do_eth_autoswitch(), -1);
  EXPECT_TRUE(ops.empty()) << "a disabled list does not even probe";

  // A list whose only entry is excluded still probes, then finds nothing to apply.
  ops.clear();
  eth_list(true, {{"office", false}});
  EXPECT_EQ(do_eth_autoswitch(), -1);
  EXPECT_EQ(ops, Ops{"probe"});
}

// Only a known server leads to an apply; the expected result stays 0 even when that apply fails.
TEST_F(Situations, EthernetSearchOutcomes) {
  struct {
    const char *name;
    const char *probe;
    std::set<std::string> failing;
    int want;
    Ops ops;
  } cases[] = {
      {"no server", "", {}, -1, {"probe"}},
      {"unknown server", "0a0b0c0d0e0f", {}, -1, {"probe"}},
      {"known server", kHomeMac, {}, 0, {"probe", "eth:home"}},
      {"known server, apply fails", kHomeMac, {"home"}, 0, {"probe", "eth:home"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ops.clear();
    probe_mac = c.probe;
    failing = c.failing;
    EXPECT_EQ(do_eth_autoswitch(), c.want);
    EXPECT_EQ(ops, c.ops);
  }
}

// Going by the messages: the third argument is the type, a second argument of 1 means wireless not
// active, and an Ethernet hit ends the search before any wireless attempt.
TEST_F(Situations, SearchOrderEthernetFirstThenWireless) {
  scan(0, {"CafeNet"});
  probe_mac = kHomeMac;
  EXPECT_EQ(do_auto_switch(0, 0, 2), 0);
  EXPECT_EQ(ops, (Ops{"probe", "eth:home"})) << "a wired network found ends the search";

  ops.clear();
  probe_mac = "";
  EXPECT_EQ(do_auto_switch(0, 0, 0), 0);
  EXPECT_EQ(ops, (Ops{"probe", "wl:cafe"})) << "nothing wired: wireless even for type 0";

  ops.clear();
  EXPECT_EQ(do_auto_switch(0, 1, 2), 0);
  EXPECT_EQ(ops, Ops{"probe"}) << "wireless not active: no wireless search";

  ops.clear();
  probe_mac = kHomeMac;
  EXPECT_EQ(do_auto_switch(1, 0, 1), 0);
  EXPECT_EQ(ops, Ops{"wl:cafe"}) << "type 1 never probes";
}

// "air" comes first in the store but is wireless-only; "home" is found before "second" because of
// store order; and a MAC count of 200 is clamped to 32, which still reaches index 31.
TEST_F(Situations, SearchDhcpMacInStoreOrderSkippingWirelessOnly) {
  LocationProfile air = wl_profile("air", "AirNet");
  lm_set_text(air.MacEntries[0].Mac, kHomeMac);
  air.MacCount = 1;
  LocationProfile second = eth_profile("second", kHomeMac);
  LocationProfile clamp = eth_profile("clamp");
  clamp.MacCount = 200; // beyond the array: clamped to 32
  lm_set_text(clamp.MacEntries[31].Mac, "0000000000aa");
  table({air, clamp, get("home"), second});
  char name[LM_NAME_LEN] = {};
  EXPECT_EQ(lm_search_dhcp_mac(kHomeMac, name), 0);
  EXPECT_STREQ(name, "home");
  EXPECT_EQ(lm_search_dhcp_mac("0000000000aa", name), 0);
  EXPECT_STREQ(name, "clamp");
  EXPECT_EQ(lm_search_dhcp_mac("024C4D000002", name), -1) << "the text is compared exactly";
  EXPECT_EQ(lm_search_dhcp_mac(nullptr, name), -1);
  EXPECT_EQ(lm_search_dhcp_mac(kHomeMac, nullptr), -1);
}

// ---------------------------------------------------------------- automatic profiles

TEST_F(Situations, PreferredAdapter) {
  struct {
    int rank, rule, want;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {1, 1, 0}, {0, 1, 0}, {3, 7, 1}};
  for (const auto &c : cases) {
    LocationProfile p = auto_profile("x", "X", c.rank, c.rule);
    EXPECT_EQ(lm_get_pri(&p), c.want) << "EthernetRank " << c.rank << " AutoRule " << c.rule;
  }
  EXPECT_EQ(lm_get_pri(nullptr), 0);
}

// "dock" lands on Ethernet and "roam" on wireless. When both applies fail, "roam" is tried on
// wireless first, then probed and tried on Ethernet; a first argument of 1 (no cable) skips the
// probe and the Ethernet attempt.
TEST_F(Situations, ApplyProfileBothReportsTheAdapter) {
  LocationProfile dock = get("dock"), roam = get("roam");
  int at = -1;
  scan(0, {"DockNet", "RoamNet"});
  probe_mac = kOfficeMac;
  EXPECT_EQ(do_apply_profile_both(0, 0, &dock, &at), 0);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(do_apply_profile_both(0, 0, &roam, &at), 0);
  EXPECT_EQ(at, 1);
  failing = {"roam"};
  ops.clear();
  EXPECT_EQ(do_apply_profile_both(0, 0, &roam, &at), -1) << "both applies fail";
  EXPECT_EQ(ops, (Ops{"wl:roam", "probe", "eth:roam"}));
  ops.clear();
  EXPECT_EQ(do_apply_profile_both(1, 0, &roam, &at), -1) << "no cable: no probe";
  EXPECT_EQ(ops, Ops{"wl:roam"});
  EXPECT_EQ(do_apply_profile_both(0, 0, nullptr, &at), -1);
}

// With DHCP off, a probe that gets no answer is enough to fail the Ethernet side, and both
// messages reach the error log.
TEST_F(Situations, StaticAutomaticProfileNeedsAnAnsweringServerForEthernet) {
  LocationProfile p = auto_profile("fixed", "FixedNet", 0);
  p.UseDhcp = 0;
  probe_mac = "";
  int at = -1;
  EXPECT_EQ(do_apply_profile_both(0, 0, &p, &at), -1);
  EXPECT_EQ(ops, Ops{"probe"});
  EXPECT_NE(sb->read("/opt/orvex/lm/errorlog.txt").find("apply both profile\t\t"),
            std::string::npos);
  EXPECT_NE(sb->read("/opt/orvex/lm/errorlog.txt").find("get eth dhcp mac err"), std::string::npos);
}

TEST_F(Situations, TryCurrentProfileWithoutOneFails) {
  EXPECT_EQ(try_current_profile(0, 0), -1);
  EXPECT_TRUE(ops.empty());
}

// ---------------------------------------------------------------- scan list

TEST_F(Situations, EssidSearchIsExactAndBounded) {
  scan(0, {"Cafe", "CafeNet", "cafenet"});
  EXPECT_EQ(get_essid_status("CafeNet"), 0);
  EXPECT_EQ(get_essid_status("Cafe Net"), -1);
  EXPECT_EQ(get_essid_status("CAFENET"), -1);
  EXPECT_EQ(get_essid_status(""), -1);
  EXPECT_EQ(get_essid_status(nullptr), -1);

  AccessPointList list;
  memset(&list, 0, sizeof list);
  list.Count = 200; // clamped to the 32 entries the list holds
  lm_set_text(list.entries[31].Essid, "Last");
  lm_set_text(list.entries[31].Address, "02:00:00:00:00:1F");
  list.entries[31].Channel = 11;
  AccessPointEntry out;
  memset(&out, 0, sizeof out);
  EXPECT_EQ(do_essid_search("Last", &list, &out), 0);
  EXPECT_EQ(memcmp(&out, &list.entries[31], sizeof out), 0);
  EXPECT_EQ(do_essid_search("Last", &list, nullptr), 0);
  list.Count = 31;
  EXPECT_EQ(do_essid_search("Last", &list, &out), -1) << "only the first Count entries";
  EXPECT_EQ(do_essid_search("Last", nullptr, &out), -1);
}

} // namespace
