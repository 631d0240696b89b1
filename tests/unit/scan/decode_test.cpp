// Scan results decoded by libiw's real extractor into access-point entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/fields.h"
#include "event_stream.h"
#include "libnetq/scan_decode.h"

namespace {

const EventStream::Mac kMac1 = {0x00, 0x1a, 0x2b, 0xcc, 0xdd, 0xef};
const EventStream::Mac kMac2 = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
const EventStream::Mac kMac3 = {0x02, 0x00, 0x00, 0x00, 0x00, 0x03};

// Builds 02:00:00:00 followed by n's high and low byte. For n = 31 that is 02:00:00:00:00:1F, the
// address checked for the last kept entry.
EventStream::Mac mac_of(int n) {
  return {0x02, 0x00, 0x00, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

class ScanDecode : public ::testing::Test {
protected:
  void SetUp() override { std::memset(&list, 0, sizeof list); }

  // Measures the whole stream by default. The second overload lets a test pass a shorter length,
  // so the decoder sees a result cut inside an event.
  int decode(EventStream &s, int has_range = 1) { return decode(s, s.size(), has_range); }
  int decode(EventStream &s, size_t len, int has_range = 1) {
    return lm_decode_scan_results(s.bytes().data(), static_cast<int>(len), &range, has_range,
                                  &list);
  }
  std::string essid(int i) { return lm_get_text(list.entries[i].Essid); }
  std::string address(int i) { return lm_get_text(list.entries[i].Address); }
  std::string protocol(int i) { return lm_get_text(list.entries[i].Protocol); }

  AccessPointList list;
  struct iw_range range = range_24ghz();
};

// The quality byte is stored as given, 255 included. The frequency maps to a channel through
// range_24ghz: 2437 MHz is channel 6 and 2412 MHz is channel 1.
TEST_F(ScanDecode, CellsBecomeCompleteEntries) {
  EventStream s;
  s.cell(kMac1, "office", true, 70, 2437).cell(kMac2, "home net", false, 255, 2412);
  ASSERT_EQ(decode(s), 0);
  ASSERT_EQ(list.Count, 2);

  EXPECT_EQ(essid(0), "office");
  EXPECT_EQ(address(0), "00:1A:2B:CC:DD:EF");
  EXPECT_EQ(list.entries[0].Quality, 70);
  EXPECT_EQ(list.entries[0].Encrypted, 1);
  EXPECT_EQ(protocol(0), "IEEE 802.11bg");
  EXPECT_EQ(list.entries[0].Channel, 6);

  EXPECT_EQ(essid(1), "home net");
  EXPECT_EQ(address(1), "A0:B1:C2:D3:E4:F5");
  EXPECT_EQ(list.entries[1].Quality, 255);
  EXPECT_EQ(list.entries[1].Encrypted, 0);
  EXPECT_EQ(list.entries[1].Channel, 1);
  // Slots past the count stay as the caller left them.
  EXPECT_EQ(list.entries[2].Address[0], 0);
}

// An ESSID event with an empty payload and flags 1 ends decoding with -2. That nameless cell still
// counts and keeps its address, but its protocol and quality stay empty, and the third cell is
// never reached.
TEST_F(ScanDecode, NamelessCellStopsScanKeepingEarlierCells) {
  EventStream s;
  s.cell(kMac1, "first", true, 40);
  s.ap(kMac2).essid("").name("IEEE 802.11b").qual(30);
  s.cell(kMac3, "third", false, 50);
  ASSERT_EQ(decode(s), -2);
  ASSERT_EQ(list.Count, 2);

  EXPECT_EQ(essid(0), "first");
  EXPECT_EQ(address(0), "00:1A:2B:CC:DD:EF");
  EXPECT_EQ(list.entries[0].Quality, 40);
  EXPECT_EQ(list.entries[0].Encrypted, 1);
  EXPECT_EQ(list.entries[0].Channel, 6);

  EXPECT_EQ(address(1), "A0:B1:C2:D3:E4:F5");
  EXPECT_EQ(essid(1), "");
  EXPECT_EQ(protocol(1), "");
  EXPECT_EQ(list.entries[1].Quality, 0);
  EXPECT_EQ(list.entries[2].Address[0], 0);
}

// Each frequency is 2412 + 5 * (i % 13), which gives channel 1 + i % 13. For i = 14 that is 2417
// MHz, channel 2. The nameless cell at i = 35 lies past the 32 slots, so the return is still 0.
TEST_F(ScanDecode, ListHoldsFirst32CellsAndIgnoresTheRest) {
  EventStream s;
  for (int i = 0; i < 40; ++i) {
    if (i == 35)
      s.ap(mac_of(i)).essid(""); // a nameless cell past the list is ignored too
    else
      s.cell(mac_of(i), "net" + std::to_string(i), i % 2, static_cast<uint8_t>(i),
             2412 + 5 * (i % 13));
  }
  ASSERT_EQ(decode(s), 0);
  ASSERT_EQ(list.Count, 32);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(essid(i), "net" + std::to_string(i));
    EXPECT_EQ(list.entries[i].Quality, i);
    EXPECT_EQ(list.entries[i].Encrypted, i % 2);
    EXPECT_EQ(list.entries[i].Channel, 1 + i % 13);
  }
  EXPECT_EQ(address(31), "02:00:00:00:00:1F");
}

// The events callback adds frequency events between the ESSID and the quality event. A channel of
// 255 means no channel was found.
struct ChannelCase {
  const char *name;
  void (*events)(EventStream &);
  int has_range;
  int channel;
};

// 243700000 * 10^1 is the same 2.437 GHz as 2437 * 10^6, so it still maps to channel 6. An
// exponent of 0 gives a bare channel number, which is only used when a frequency event also
// appears, in either order. With has_range 0, or a frequency outside the range, the channel is
// 255.
const ChannelCase kChannelCases[] = {
    {"2437MHz", [](EventStream &s) { s.freq(2437, 6); }, 1, 6},
    {"2437MHzOtherScale", [](EventStream &s) { s.freq(243700000, 1); }, 1, 6},
    {"2472MHz", [](EventStream &s) { s.freq(2472, 6); }, 1, 13},
    {"NotInRange", [](EventStream &s) { s.freq(5180, 6); }, 1, 255},
    {"ChannelNumberOnly", [](EventStream &s) { s.freq(6, 0); }, 1, 255},
    {"ChannelNumberThenFrequency", [](EventStream &s) { s.freq(11, 0).freq(2462, 6); }, 1, 11},
    {"FrequencyThenChannelNumber", [](EventStream &s) { s.freq(2462, 6).freq(11, 0); }, 1, 11},
    {"RangeUnknown", [](EventStream &s) { s.freq(2437, 6); }, 0, 255},
    {"NoFrequency", [](EventStream &) {}, 1, 255},
};

void PrintTo(const ChannelCase &c, std::ostream *os) {
  *os << c.name;
}

class ScanChannel : public ScanDecode, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ScanChannel, FromFrequency) {
  EventStream s;
  s.ap(kMac1).essid("x");
  GetParam().events(s);
  s.qual(10);
  ASSERT_EQ(decode(s, GetParam().has_range), 0);
  ASSERT_EQ(list.Count, 1);
  EXPECT_EQ(list.entries[0].Channel, GetParam().channel);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanChannel, ::testing::ValuesIn(kChannelCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The payload and flags go into the first cell's ESSID event. The stored field is the text
// expected in its entry.
struct EssidCase {
  const char *name;
  std::string payload;
  uint16_t flags;
  std::string stored;
};

// With flags 0 or 2 the name is dropped but decoding goes on. Payloads longer than 32 bytes are
// cut to 32, which also removes a 33rd trailing NUL.
const EssidCase kEssidCases[] = {
    {"Plain", "office", 1, "office"},
    {"FlagsOffOrHidden", "office", 0, ""},
    {"KeyIndex2", "office", 2, ""},
    {"LowByte1WithHighBits", "office", 0x0101, "office"},
    {"LowByte0WithHighBits", "office", 0x0100, "office"},
    {"Full32", std::string(32, 'a'), 1, std::string(32, 'a')},
    {"TrailingNulOfOldDrivers", std::string(32, 'b') + std::string(1, '\0'), 1,
     std::string(32, 'b')},
    {"Over32Cut", std::string(32, 'c') + "d", 1, std::string(32, 'c')},
};

void PrintTo(const EssidCase &c, std::ostream *os) {
  *os << c.name;
}

class ScanEssid : public ScanDecode, public ::testing::WithParamInterface<EssidCase> {};

// A second cell follows so that the test also shows the first cell's ESSID handling does not end
// decoding. Byte 127 of the field must stay a terminator.
TEST_P(ScanEssid, StoredName) {
  EventStream s;
  s.ap(kMac1).essid(GetParam().payload, GetParam().flags).qual(9);
  s.cell(kMac2, "next", false, 1);
  ASSERT_EQ(decode(s), 0);
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(essid(0), GetParam().stored);
  EXPECT_EQ(list.entries[0].Quality, 9);
  EXPECT_EQ(list.entries[0].Essid[127], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanEssid, ::testing::ValuesIn(kEssidCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The protocol field keeps 15 characters plus its terminator, so the 16th character is lost.
TEST_F(ScanDecode, ProtocolNameFillingItsFieldIsTerminated) {
  EventStream s;
  s.ap(kMac1).essid("x").name("IEEE 802.11abgn+"); // 15 characters fit, the 16th not
  ASSERT_EQ(decode(s), 0);
  EXPECT_EQ(protocol(0), "IEEE 802.11abgn");
}

// Every event before the first access-point address is ignored. This includes an empty ESSID,
// which inside a cell would stop the scan.
TEST_F(ScanDecode, EventsBeforeTheFirstCellTouchNothing) {
  EventStream s;
  s.qual(99).essid("").name("stray").freq(2437, 6);
  s.cell(kMac1, "real", true, 20);
  ASSERT_EQ(decode(s), 0);
  ASSERT_EQ(list.Count, 1);
  EXPECT_EQ(essid(0), "real");
  EXPECT_EQ(list.entries[0].Quality, 20);
}

// Cutting 3 bytes falls inside the second ESSID payload. The result is -2, and the second entry
// keeps its address but not its name.
TEST_F(ScanDecode, ResultCutInsideANameEndsAsReadFailure) {
  EventStream s;
  s.cell(kMac1, "first", true, 40).ap(kMac2).essid("second-network");
  ASSERT_EQ(decode(s, s.size() - 3), -2);
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(essid(0), "first");
  EXPECT_EQ(address(1), "A0:B1:C2:D3:E4:F5");
  EXPECT_EQ(essid(1), "");
}

// whole + 6 keeps only the start of the final quality event. The decoder drops it, so entry 1
// keeps quality 41 and not 77.
TEST_F(ScanDecode, ResultCutInsideATrailingEventKeepsCells) {
  EventStream s;
  s.cell(kMac1, "first", true, 40).cell(kMac2, "second", false, 41);
  size_t whole = s.size();
  s.qual(77); // an event whose end is cut off
  ASSERT_EQ(decode(s, whole + 6), 0);
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(essid(1), "second");
  EXPECT_EQ(list.entries[1].Quality, 41);
}

// An empty result writes nothing and returns 0. Count is not reset either, so callers must clear
// the list themselves.
TEST_F(ScanDecode, EmptyResultLeavesListAsItWas) {
  list.Count = 3;
  lm_set_text(list.entries[0].Essid, "kept");
  EventStream s;
  ASSERT_EQ(decode(s), 0);
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(essid(0), "kept");
}

// print_scanning_token returns 0 if the event, the range or the list is null. In each of those
// cases it leaves the list zeroed.
TEST(ScanToken, NullArgumentsChangeNothing) {
  AccessPointList list;
  std::memset(&list, 0, sizeof list);
  struct iw_range range = range_24ghz();
  struct iw_event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.cmd = SIOCGIWAP;
  EXPECT_EQ(print_scanning_token(nullptr, 3, &range, 1, &list), 0);
  EXPECT_EQ(print_scanning_token(&ev, 3, nullptr, 1, &list), 0);
  EXPECT_EQ(print_scanning_token(&ev, 3, &range, 1, nullptr), 0);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.entries[4].Channel, 0);
}

} // namespace
