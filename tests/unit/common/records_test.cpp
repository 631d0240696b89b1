/*
 * Checks that the shared protocol records, their default values and the field helpers keep the
 * exact byte layout and rules both ends rely on. Each test is independent: some build a record and
 * inspect its raw bytes, others compare sizes and message lengths with fixed numbers, and others
 * feed edge-case text through the helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/fields.h"
#include "common/proto.h"
#include "common/records.h"

TEST(Records, FreshProfileDiffersFromZeroOnlyAtItsDefaults) {
  LocationProfile p;
  // Filling with 0xAB first means any byte lm_new_profile fails to set shows up as nonzero.
  memset(&p, 0xAB, sizeof p); // whatever was there before
  lm_new_profile(p);
  const std::set<size_t> expected = {0, 1, 2, 3, 141, 156, 5198, 5264, 5265, 5740};
  const auto *b = reinterpret_cast<const uint8_t *>(&p);
  std::set<size_t> nonzero;
  for (size_t i = 0; i < sizeof p; ++i)
    if (b[i]) nonzero.insert(i);
  // FormatVersion 0x00010C01 little-endian is 01 0C 01 00: byte 3 is zero.
  std::set<size_t> exp = expected;
  exp.erase(3);
  EXPECT_EQ(nonzero, exp);
  // The byte offsets checked above only mean anything while the record stays 8376 bytes.
  EXPECT_EQ(sizeof p, 8376u);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[1], 0x0C);
  EXPECT_EQ(b[2], 0x01);
  EXPECT_EQ(p.EapType, 2u);
}

TEST(Records, WireSizesOfTheProtocol) {
  struct Case {
    const char *what;
    size_t got, want;
  } cases[] = {
      {"ProfileList", sizeof(ProfileList), 8840},
      {"ProfileStatus", sizeof(ProfileStatus), 10688},
      {"WirelessProfileList", sizeof(WirelessProfileList), 16644},
      {"MultiProfileList", sizeof(MultiProfileList), 8257},
      {"SwitchConfig", sizeof(SwitchConfig), 25796},
      {"AccessPointList", sizeof(AccessPointList), 5345},
      {"MacInfo", sizeof(MacInfo), 4993},
      {"save request", REQ_SAVEPFILE, 8380},
      {"connect request", REQ_CONNECT_WIRELESS, 172},
      {"savewl request", REQ_SAVEWL_PSWITCH, 17480},
      {"saveeth request", REQ_SAVEETH_PSWITCH, 8328},
      {"save mac request", REQ_SAVE_MAC_INFO, 5128},
      {"getplist reply size", RS_GETPLIST, 8847},
      {"getpstatus reply size", RS_GETPSTATUS, 10695},
      {"getplist_wl reply size", RS_GETPLIST_WL, 16651},
      {"getpfile reply size", RS_PROFILE, 8383},
      {"findwl reply size", RS_FINDWL, 5352},
      {"multi reply size", RS_MULTI, 8264},
      {"getwl_pswitch reply size", RS_GETWL_PSWITCH, 17481},
      {"geteth_pswitch reply size", RS_GETETH_PSWITCH, 8329},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Records, NotificationLengthsByCode) {
  struct Case {
    uint32_t code, len;
  } cases[] = {{96, 8},  {254, 8},   {255, 136}, {256, 10692}, {257, 184},
               {258, 20}, {512, 8}, {513, 8},   {999, 0}};
  for (const auto &c : cases) EXPECT_EQ(lm_message_length(c.code), c.len) << c.code;
}

TEST(Fields, TextFieldsAreCutPaddedAndReadWithinBounds) {
  char f[8];
  memset(f, 'x', sizeof f);
  // An eight-byte field holds at most seven characters plus the terminator, so "abcdefghijk" is
  // cut to "abcdefg".
  lm_set_text(f, "abcdefghijk");
  EXPECT_EQ(std::string(f), "abcdefg");
  lm_set_text(f, "ab");
  // A shorter text zero-fills the rest of the field, so no leftover 'x' survives.
  for (size_t i = 2; i < sizeof f; ++i) EXPECT_EQ(f[i], 0) << i;
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  // Reading stops at the field's size, so a field with no terminator still gives all four
  // characters.
  EXPECT_EQ(lm_get_text(unterminated), "abcd");
}

TEST(Fields, Ipv4SlotsRoundTripAndRejectGarbage) {
  Ipv4Slot s{};
  EXPECT_EQ(lm_ip_to_text(s), "0.0.0.0");
  ASSERT_TRUE(lm_text_to_ip("192.168.1.254", s));
  EXPECT_EQ(s.b[0], 192);
  EXPECT_EQ(s.b[3], 254);
  EXPECT_EQ(lm_ip_to_text(s), "192.168.1.254");
  // Wrong part counts, an octet over 255, letters, an empty part, a trailing blank and a
  // four-digit part are all refused.
  for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1..2.3", "1.2.3.4 ",
                          "1234.1.1.1"})
    EXPECT_FALSE(lm_text_to_ip(bad, s)) << bad;
  EXPECT_EQ(lm_ip_to_text(s), "192.168.1.254") << "a failed parse leaves the slot alone";
}

TEST(Fields, ProfileNameValidation) {
  struct Case {
    const char *name;
    bool ok;
  } cases[] = {{"office", true}, {"Home net 2", true}, {"caf\xc3\xa9", true},
               {"", false},      {"   ", false},       {".", false},
               {"..", false},    {"a/b", false},       {"../x", false},
               {"a\nb", false},  {"tab\there", false}, {"del\x7f", false},
               {"...", true}};
  for (const auto &c : cases) EXPECT_EQ(lm_valid_profile_name(c.name), c.ok) << c.name;
}

TEST(Fields, SanitizeClampsCountsAndTerminatesNames) {
  LocationProfile p;
  lm_new_profile(p);
  memset(p.ProfileName, 'n', sizeof p.ProfileName);
  p.MacCount = 255;
  p.DnsCount = 9;
  p.DnsSuffixCount = 200;
  // Counts past their limits are clamped to 32 MACs and 4 DNS entries and suffixes, and the
  // unterminated name is ended at 127 characters.
  lm_sanitize_profile(p);
  EXPECT_EQ(strlen(p.ProfileName), 127u);
  EXPECT_EQ(p.MacCount, 32);
  EXPECT_EQ(p.DnsCount, 4);
  EXPECT_EQ(p.DnsSuffixCount, 4);
}

TEST(Proto, StatusTexts) {
  EXPECT_STREQ(lm_status_text(0), "ok");
  EXPECT_STREQ(lm_status_text(1), "failed");
  EXPECT_STREQ(lm_status_text(0x70000000), "time out");
  EXPECT_STREQ(lm_status_text(32), "multi profiles");
}
