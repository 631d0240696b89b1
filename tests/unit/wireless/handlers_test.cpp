// Commands 32 (findwl) and 33 (connect_wireless) through ProcessCmd.
#include <sys/stat.h>

#include "common/fields.h"
#include "common/proto.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/scan_decode.h"
#include "unit/scan/event_stream.h"
#include "wl_fixture.h"

namespace {

// A scan that works and finds nothing (the list is read empty).
void scan_works() {
  // Every ioctl of this scan succeeds: the range carries only we_version_compiled 22 and is
  // otherwise zero, and read reports a length of 0, so FINDWL decodes an empty list (Count 0) and
  // the wireless flag ends at 0.
  ScanIoctls ops;
  ops.get_range = [](int, const char *, struct iw_range *r) {
    memset(r, 0, sizeof *r);
    r->we_version_compiled = 22;
    return 0;
  };
  ops.trigger = [](int, const char *) { return 0; };
  ops.read = [](int, const char *, char *, uint16_t *len) {
    *len = 0;
    return 0;
  };
  lm_set_scan_ioctls(ops);
}

// A scan that fails: the interface can't scan.
void scan_fails() {
  // Every ioctl of this scan fails; get_range also leaves ENODEV in errno, and trigger and read
  // return -1 too.
  ScanIoctls ops;
  ops.get_range = [](int, const char *, struct iw_range *) {
    errno = ENODEV;
    return -1;
  };
  ops.trigger = [](int, const char *) { return -1; };
  ops.read = [](int, const char *, char *, uint16_t *) { return -1; };
  lm_set_scan_ioctls(ops);
}

// A scan whose result is the given event stream.
void scan_gives(const EventStream &stream) {
  // Static so the capture-less read lambda can reach the bytes; each call of scan_gives replaces
  // the previous stream.
  static std::vector<char> bytes;
  bytes = const_cast<EventStream &>(stream).bytes();
  ScanIoctls ops;
  ops.get_range = [](int, const char *, struct iw_range *r) {
    *r = range_24ghz();
    return 0;
  };
  ops.trigger = [](int, const char *) { return 0; };
  ops.read = [](int, const char *, char *buf, uint16_t *len) {
    // A buffer smaller than the stream gets the needed length back with E2BIG and -1, as the
    // Wireless Extensions scan read answers, so a reader that retries with a larger buffer then
    // gets all the bytes.
    if (bytes.size() > *len) {
      *len = static_cast<uint16_t>(bytes.size());
      errno = E2BIG;
      return -1;
    }
    memcpy(buf, bytes.data(), bytes.size());
    *len = static_cast<uint16_t>(bytes.size());
    return 0;
  };
  lm_set_scan_ioctls(ops);
}

// Only the name and the encryption flag vary; address, quality 50 and channel 6 are the same in
// every entry.
AccessPointEntry entry(const std::string &essid, bool encrypted = false) {
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, essid);
  lm_set_text(ap.Address, "00:1A:2B:3C:4D:5E");
  ap.Encrypted = encrypted ? 1 : 0;
  ap.Quality = 50;
  ap.Channel = 6;
  return ap;
}

} // namespace

class WlCommands : public WlTest {
protected:
  // The scan ioctls are reset to the empty set before the base teardown, so a scripted scan never
  // reaches the next test.
  void TearDown() override {
    lm_set_scan_ioctls({});
    WlTest::TearDown();
  }
  Reply connect(const AccessPointEntry &ap, uid_t uid = 0) {
    // The request body is REQ_CONNECT_WIRELESS - 4 zeroed bytes with the entry copied to its
    // start; call sends it with the given uid (0 by default).
    char req[REQ_CONNECT_WIRELESS - 4] = {0};
    memcpy(req, &ap, sizeof ap);
    return call(CMD_CONNECT_WIRELESS, req, sizeof req, uid);
  }
  // The number of profiles in the daemon's table, read under mutex_arry_p; the tests use it to
  // show that a request stored no profile, or exactly one.
  int count() {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    return pcount;
  }
};

TEST_F(WlCommands, FindWlByLinkFlag) {
  // Without a scan FINDWL answers an 8-byte failure; with an empty scan it answers 5352 bytes
  // holding an AccessPointList of Count 0.
  scan_fails();
  Reply r = call(CMD_FINDWL);
  EXPECT_EQ(r.status(), ST_FAILED) << "no scan: the wireless link is down";
  EXPECT_EQ(r.size, 8);

  scan_works();
  r = call(CMD_FINDWL);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 5352);
  EXPECT_EQ(r.payload<AccessPointList>().Count, 0);
  EXPECT_EQ(lm_get_wl_flag(), 0);
}

// With the radio off (flag -1) the scan fails; the answer is 0 with the
// last list, and the radio stays off.
TEST_F(WlCommands, FindWlWithTheRadioOffAnswersTheLastList) {
  // The stored list is Cafe, Home; with the wireless flag at -1 the failing scan must neither
  // clear that list nor change the flag.
  set_aps({"Cafe", "Home"});
  set_flag(-1);
  scan_fails();
  Reply r = call(CMD_FINDWL);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 5352);
  auto l = r.payload<AccessPointList>();
  ASSERT_EQ(l.Count, 2);
  EXPECT_STREQ(l.entries[0].Essid, "Cafe");
  EXPECT_EQ(lm_get_wl_flag(), -1);
}

// A hidden network ends the scan (-2) after the cells before it: the
// daemon keeps those as its list, the link counts as active, and a profile
// for a network among them applies.
TEST_F(WlCommands, HiddenNetworkKeepsTheCellsBeforeIt) {
  // Three cells, the middle one with an empty name: the list keeps Cafe and the empty-named entry
  // (Count 2) and drops Home, which comes after it.
  EventStream s;
  s.cell({0x02, 0x5c, 0, 0, 0, 1}, "Cafe", false, 60);
  s.ap({0x02, 0x5c, 0, 0, 0, 2}).essid("", 0).qual(40);
  s.cell({0x02, 0x5c, 0, 0, 0, 3}, "Home", false, 50);
  scan_gives(s);
  Reply r = call(CMD_FINDWL);
  EXPECT_EQ(r.status(), ST_OK);
  auto l = r.payload<AccessPointList>();
  ASSERT_EQ(l.Count, 2);
  EXPECT_STREQ(l.entries[0].Essid, "Cafe");
  EXPECT_STREQ(l.entries[1].Essid, "");
  EXPECT_EQ(lm_get_wl_flag(), 0);
  EXPECT_EQ(count_in_log("can not get the ap info"), 0);

  // The profile is applied by command after the scan; finding no network restart and no noactive
  // message shows that the link counted as active.
  ASSERT_EQ(save(wl_profile("cafe", "Cafe", SEC_NONE)).status(), ST_OK);
  clear_lines();
  EXPECT_EQ(call_name(CMD_APPLYPFILE, "cafe").status(), ST_OK) << errorlog();
  EXPECT_EQ(index_of(lines(), "/etc/init.d/network restart"), -1) << "no network restart";
  EXPECT_EQ(count_in_log("lm wl link noactive!"), 0);
}

// Four profiles: the Ethernet one names Cafe too, but only the wireless cafe-a and the automatic
// cafe-b match, and they come back in store order in an 8264-byte reply.
TEST_F(WlCommands, SeveralMatchesAnswerTheNames) {
  ASSERT_EQ(save(wl_profile("cafe-a", "Cafe", SEC_NONE)).status(), ST_OK);
  ASSERT_EQ(save(profile("wired", LINK_ETHERNET, true, "Cafe")).status(), ST_OK);
  ASSERT_EQ(save(profile("cafe-b", LINK_AUTO, true, "Cafe")).status(), ST_OK);
  ASSERT_EQ(save(wl_profile("home", "Home", SEC_NONE)).status(), ST_OK);
  clear_lines();
  Reply r = connect(entry("Cafe"));
  EXPECT_EQ(r.status(), ST_MULTI_PROFILES);
  EXPECT_EQ(r.size, 8264);
  auto m = r.payload<MultiProfileList>();
  ASSERT_EQ(m.Count, 2) << "the Ethernet profile does not count";
  EXPECT_STREQ(m.names[0], "cafe-a");
  EXPECT_STREQ(m.names[1], "cafe-b");
  EXPECT_TRUE(lines().empty()) << "nothing applied";
}

// One wireless-only or automatic profile for the network: it is applied
// with the access point the user picked, and a failure is recorded with the
// link bookkeeping.
TEST_F(WlCommands, OneMatchIsAppliedWithTheAccessPoint) {
  for (int link : {LINK_WIRELESS, LINK_AUTO}) {
    SCOPED_TRACE(link);
    LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
    p.LinkType = link;
    // EthernetRank 1 matters only in the LINK_AUTO round; in the LINK_WIRELESS round it is unused.
    p.EthernetRank = 1; // an automatic profile prefers wireless
    ASSERT_EQ(save(p).status(), ST_OK);
    // Switching is suspended first, so the flag reading 0 afterwards shows that the successful
    // connect resumed it.
    set_flag_autoswitch(-1);
    scan_works();
    clear_lines();
    Reply r = connect(entry("Cafe"));
    EXPECT_EQ(r.status(), ST_OK);
    EXPECT_EQ(r.size, 8);
    auto l = lines();
    EXPECT_EQ(l.front(), "/usr/sbin/iwconfig 'wlan0' txpower on");
    EXPECT_NE(index_of(l, "/usr/sbin/iwconfig 'wlan0' essid 'Cafe' key off  ap "), -1)
        << testing::PrintToString(l);
    EXPECT_EQ(get_flag_autoswitch(), 0) << "switching resumes";
    EXPECT_EQ(get_cur_name(1), "cafe");
    // The profile is stopped and deleted so that the next round can save a profile of the same
    // name.
    call_name(CMD_STOPPFILE, "cafe");
    call_name(CMD_DELPFILE, "cafe");
  }
}

TEST_F(WlCommands, OneMatchFailing) {
  for (int link : {LINK_WIRELESS, LINK_AUTO}) {
    SCOPED_TRACE(link);
    LocationProfile p = wl_profile("cafe", "Cafe", SEC_NONE);
    p.LinkType = link;
    ASSERT_EQ(save(p).status(), ST_OK);
    set_flag_autoswitch(-1);
    // Set to 7 first, so reading 1 afterwards shows that the failed connect wrote the wireless
    // outcome.
    s_link_wl = 7;
    scan_fails(); // the radio check then fails
    Reply r = connect(entry("Cafe"));
    EXPECT_EQ(r.status(), ST_FAILED);
    EXPECT_EQ(r.size, 8);
    EXPECT_EQ(get_flag_autoswitch(), -1);
    EXPECT_EQ(s_link_wl, 1) << "the wireless outcome is recorded";
    call_name(CMD_DELPFILE, "cafe");
  }
}

TEST_F(WlCommands, UnknownEncryptedNetworkIsRefused) {
  // An encrypted network with no profile is refused with ST_NO_AP: no profile in the table and no
  // file in the store.
  Reply r = connect(entry("Corp", true));
  EXPECT_EQ(r.status(), ST_NO_AP);
  EXPECT_EQ(r.size, 8);
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(sb->exists("/opt/orvex/lm/location/Corp.loc"));
}

TEST_F(WlCommands, UnknownOpenNetworkGetsAStoredProfile) {
  // A working scan, so the apply reaches DHCP, which finds no server in the sandbox.
  scan_works();
  Reply r = connect(entry("Airport Free"));
  // Stored like a saved profile, then applied (DHCP finds no server here).
  LocationProfile p;
  ASSERT_EQ(lm_get_pfile("Airport Free", &p, nullptr), 0);
  EXPECT_EQ(p.LinkType, LINK_WIRELESS);
  EXPECT_STREQ(p.Ssid, "Airport Free");
  EXPECT_EQ(p.SecurityMode, SEC_NONE);
  EXPECT_EQ(p.UseDhcp, 1);
  EXPECT_EQ(p.AutoDns, 1);
  struct stat st;
  ASSERT_EQ(stat(sb->path("/opt/orvex/lm/location/Airport Free.loc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto l = lines();
  EXPECT_NE(index_of(l, "/usr/sbin/iwconfig 'wlan0' essid 'Airport Free' key off  ap "), -1);
  EXPECT_NE(index_of(l, "/sbin/dhcpcd -C -D -K --nodelay -t 30 'wlan0'"), -1);
  EXPECT_EQ(r.status(), ST_FAILED) << "no address, so the apply failed";

  // The next request finds the stored profile.
  clear_lines();
  // The second request uses the profile stored by the first, so the table still holds one profile.
  r = connect(entry("Airport Free"));
  EXPECT_EQ(count(), 1);
}

TEST_F(WlCommands, NewProfileNeverReplacesOrBreaksTheStore) {
  // The Cafe profile is Ethernet and so never matches; each case still must not create a profile
  // or rewrite Cafe.loc, byte for byte.
  ASSERT_EQ(save(profile("Cafe", LINK_ETHERNET)).status(), ST_OK);
  std::string before = sb->read("/opt/orvex/lm/location/Cafe.loc");
  struct Case {
    const char *why;
    std::string essid;
  } cases[] = {{"a profile has that name", "Cafe"},
               {"not a valid name", "a/b"},
               {"not a valid name", ".."},
               {"hidden network", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Reply r = connect(entry(c.essid));
    EXPECT_EQ(r.status(), ST_FAILED);
    EXPECT_EQ(r.size, 8);
    EXPECT_EQ(count(), 1);
  }
  EXPECT_EQ(sb->read("/opt/orvex/lm/location/Cafe.loc"), before);
}

TEST_F(WlCommands, RequestChecks) {
  char shorter[100] = {0};
  // A body of 100 bytes is shorter than the request size, so it fails before any lookup.
  Reply r = call(CMD_CONNECT_WIRELESS, shorter, sizeof shorter);
  EXPECT_EQ(r.status(), ST_FAILED);
  // Unterminated text fields are cut, not overrun.
  AccessPointEntry ap = entry("x", true);
  // Essid and Address are filled to their ends with no terminator; the entry is encrypted and
  // matches no profile, so the answer is ST_NO_AP.
  memset(ap.Essid, 'E', sizeof ap.Essid);
  memset(ap.Address, 'A', sizeof ap.Address);
  r = connect(ap);
  EXPECT_EQ(r.status(), ST_NO_AP);
  // A user may connect only when the settings allow it.
  r = connect(entry("Cafe"), 1000);
  EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
  EXPECT_EQ(count(), 0);
}
