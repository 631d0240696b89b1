// The parsing behind the interface queries, on bytes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/fields.h"
#include "libnetq/netq.h"
#include "libnetq/netq_parse.h"

namespace {

// The header line that heads the kernel's route table; parsers must skip it and not treat it as a
// route.
const char *kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Puts the header first and ends each given line with a newline; route({}) yields the header
// alone.
std::string route(std::initializer_list<const char *> lines) {
  std::string t = kRouteHeader;
  for (const char *l : lines)
    t += std::string(l) + "\n";
  return t;
}

// ------------------------------------------------------------------ route table

struct RouteCase {
  const char *name;
  std::string table;
  const char *ifname;
  // Expected gateway as dotted text; "" means none was found.
  const char *gateway;
};

class RouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTable, Gateway) {
  // Each instantiated case is named after its name field, so a failure reports which table shape
  // broke.
  const RouteCase &c = GetParam();
  EXPECT_EQ(lm_route_gateway(c.table, c.ifname), c.gateway);
}

// Addresses as the kernel prints them on a little-endian machine:
// 0102A8C0 is 192.168.2.1, 0101A8C0 192.168.1.1, FE0AE70A 10.231.10.254.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTable,
    ::testing::Values(
        RouteCase{"DefaultRouteWinsAndStops",
                  route({"eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0",
                         "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0",
                         "eth0\t0000000A\t0101A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0"}),
                  "eth0", "192.168.2.1"},
        RouteCase{"LastGatewayLineWithoutDefault",
                  route({"eth0\t0000000A\t0101A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0",
                         "eth0\t0000A8C0\t0102A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0",
                         "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0"}),
                  "eth0", "192.168.2.1"},
        RouteCase{"OnlyLineHasNoGatewayAndIsNoDefault",
                  route({"eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0"}), "eth0",
                  ""},
        RouteCase{"DefaultRouteWithoutGatewayIsEmptyAndStops",
                  route({"eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0",
                         "eth0\t0000000A\t0101A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0"}),
                  "eth0", ""},
        RouteCase{"OtherInterfacesIgnored",
                  route({"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0",
                         "eth0\t00000000\tFE01E70A\t0003\t0\t0\t0\t00000000\t0\t0\t0"}),
                  "eth0", "10.231.1.254"},
        RouteCase{"NameIsAWholeColumnNotAPrefix",
                  route({"eth0.5\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0",
                         "eth01\t00000000\t0201A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0"}),
                  "eth0", ""},
        RouteCase{"EmptyNameTakesTheFirstDefaultOfAnyInterface",
                  route({"eth1\t0002A8C0\t0103A8C0\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0",
                         "wlan0\t00000000\tFE0AE70A\t0003\t0\t0\t0\t00000000\t0\t0\t0",
                         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0"}),
                  "", "10.231.10.254"},
        RouteCase{"SpacesInsteadOfTabsAndNoLastLineBreak",
                  std::string(kRouteHeader) +
                      "eth0    00000000    0101A8C0    0003 0 0 0 00000000 0 0 0",
                  "eth0", "192.168.1.1"},
        RouteCase{"MalformedLinesSkipped",
                  route({"eth0", "eth0\tXYZ\t0101A8C0", "eth0\t00000000\t0101A8C0\t0003"}), "eth0",
                  "192.168.1.1"},
        RouteCase{"HeaderOnly", route({}), "eth0", ""}, RouteCase{"EmptyText", "", "eth0", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GatewayConvert, HostOrderDigitsBecomeDottedText) {
  EXPECT_EQ(_gatewayconvert("0102A8C0"), "192.168.2.1");
  EXPECT_EQ(_gatewayconvert("0100000a"), "10.0.0.1");
  EXPECT_EQ(_gatewayconvert("FFFFFFFF"), "255.255.255.255");
  EXPECT_EQ(_gatewayconvert("01000000"), "0.0.0.1");
  EXPECT_EQ(_gatewayconvert("00000000"), "");
  EXPECT_EQ(_gatewayconvert("0102A8C"), "");
  EXPECT_EQ(_gatewayconvert("0102A8CG"), "");
}

// ------------------------------------------------------------------ ifcfg

std::string value(const AdapterInfo &info, int k) {
  // Slot k of Values read as text up to its terminator.
  return lm_get_text(info.Values[k]);
}

TEST(Ifcfg, KeysGoToTheirSlotsInTableOrder) {
  AdapterInfo info;
  // Every byte is filled with 'x' first, so any slot the parser neither fills nor clears would
  // show through.
  memset(&info, 'x', sizeof info);
  // ETHTOOL_OPTIONS and _nm_name are not table keys; they must be skipped without shifting the
  // slots of the keys that follow them.
  lm_parse_ifcfg("BOOTPROTO='static'\n"
                 "BROADCAST='10.1.2.255'\n"
                 "ETHTOOL_OPTIONS=''\n"
                 "IPADDR='10.1.2.3'\n"
                 "MTU='1500'\n"
                 "NAME='Intel PRO/1000 MT'\n"
                 "NETMASK='255.255.255.0'\n"
                 "NETWORK='10.1.2.0'\n"
                 "REMOTE_IPADDR=''\n"
                 "STARTMODE='auto'\n"
                 "UNIQUE='rBUF.xyz'\n"
                 "USERCONTROL='no'\n"
                 "_nm_name='bus-pci-0000:02:01.0'\n",
                 info);
  // Slots follow the key table order, not file order; REMOTE_IPADDR, given as '', leaves its slot
  // 7 empty.
  const char *want[LM_CONF_KEYS] = {
      "static", "10.1.2.255", "10.1.2.3", "1500", "Intel PRO/1000 MT", "255.255.255.0", "10.1.2.0",
      "",       "auto",       "rBUF.xyz", "no"};
  for (int k = 0; k < LM_CONF_KEYS; ++k)
    EXPECT_EQ(value(info, k), want[k]) << m_confKey[k];
  // every slot is cleared and terminated
  EXPECT_EQ(info.Values[7][127], 0);
}

// A key must match the whole name before '=', so REMOTE_IPADDR lands in slot 7 and leaves slot 2
// alone, and DHCLIENT_HOSTNAME changes no slot.
TEST(Ifcfg, LongerNamesEndingInAKeyKeepTheirOwnSlot) {
  // REMOTE_IPADDR after IPADDR must not overwrite the adapter's address, and
  // DHCLIENT_HOSTNAME is no NAME.
  AdapterInfo info;
  lm_parse_ifcfg("IPADDR='192.168.0.7'\n"
                 "NAME='Card'\n"
                 "REMOTE_IPADDR='192.168.0.1'\n"
                 "DHCLIENT_HOSTNAME='laptop'\n",
                 info);
  EXPECT_EQ(value(info, 2), "192.168.0.7");
  EXPECT_EQ(value(info, 7), "192.168.0.1");
  EXPECT_EQ(value(info, 4), "Card");
}

TEST(Ifcfg, ValueForms) {
  struct Case {
    const char *line;
    const char *bootproto;
  } cases[] = {
      {"BOOTPROTO='dhcp'", "dhcp"},  {"BOOTPROTO=\"dhcp\"", "dhcp"},
      {"BOOTPROTO=dhcp", "dhcp"},    {"BOOTPROTO=dhcp   ", "dhcp"},
      {"BOOTPROTO= 'dhcp'", "dhcp"}, {"  export BOOTPROTO='dhcp'", "dhcp"},
      {"BOOTPROTO='dhcp", "dhcp"},   {"BOOTPROTO='dhcp'\r", "dhcp"},
      {"BOOTPROTO=''", ""},          {"# BOOTPROTO='static'", ""},
      {"XBOOTPROTO='static'", ""},
  };
  for (const auto &c : cases) {
    AdapterInfo info;
    lm_parse_ifcfg(c.line, info);
    EXPECT_EQ(value(info, 0), c.bootproto) << c.line;
  }
}

TEST(Ifcfg, LaterLinesReplaceEarlierValuesAndLongValuesAreCut) {
  AdapterInfo info;
  std::string long_name(300, 'n');
  // A later NAME replaces the first one, and the 300-character UNIQUE value is cut to 127
  // characters so it still fits its 128-byte slot with the terminator.
  lm_parse_ifcfg("NAME='first'\nBOOTPROTO='dhcp'\nNAME='second'\nUNIQUE='" + long_name + "'\n",
                 info);
  EXPECT_EQ(value(info, 4), "second");
  EXPECT_EQ(value(info, 9), std::string(127, 'n'));
}

// ------------------------------------------------------------------ vendor

TEST(Vendor, ThirdLineAfterItsFirstQuote) {
  // The value is taken from the third line, from after its first quote up to the last quote, so an
  // inner apostrophe as in 'it's' is kept.
  EXPECT_EQ(lm_parse_vendor("BOOTPROTO='dhcp'\nMTU=''\nNAME='Virtual Ethernet Card 0'\n"),
            "Virtual Ethernet Card 0");
  EXPECT_EQ(lm_parse_vendor("a\nb\nNAME='3Com 3c905C'"), "3Com 3c905C"); // no last line break
  EXPECT_EQ(lm_parse_vendor("a\nb\nNAME='it's'\n"), "it's");
  // A third line with no quote, or no third line at all, gives "".
  EXPECT_EQ(lm_parse_vendor("a\nb\nno quote here\n"), "");
  EXPECT_EQ(lm_parse_vendor("a\nb\n"), "");
  EXPECT_EQ(lm_parse_vendor(""), "");
}

// ------------------------------------------------------------------ status line

TEST(IfstatusLine, DescriptionAfterDevice) {
  std::string d;
  ASSERT_TRUE(lm_parse_ifstatus(
      "    eth0      device: Intel Corporation 82540EM Gigabit Ethernet Controller (rev 02)\n", d));
  EXPECT_EQ(d, "Intel Corporation 82540EM Gigabit Ethernet Controller (rev 02)");
  ASSERT_TRUE(lm_parse_ifstatus("    eth0      device: Virtual Ethernet\r\n", d));
  EXPECT_EQ(d, "Virtual Ethernet");
  ASSERT_TRUE(lm_parse_ifstatus("eth0 device:", d));
  EXPECT_EQ(d, "");
  // Lines with no colon are rejected.
  EXPECT_FALSE(lm_parse_ifstatus("    eth0      is up\n", d));
  EXPECT_FALSE(lm_parse_ifstatus("", d));
  // the first ':' after the first character decides
  ASSERT_TRUE(lm_parse_ifstatus(":eth0:1 device: x", d));
  // The search for ':' starts at the second character, so it stops at the colon after "eth0"; the
  // one character after it ("1") is dropped, leaving " device: x".
  EXPECT_EQ(d, " device: x");
}

// ------------------------------------------------------------------ interface names

TEST(IfName, UpToTheLastColonWithinTheBuffer) {
  struct Case {
    const char *line;
    int size;
    int rc;
    // size counts the terminator, and the name is what lies before the last colon, with leading
    // blanks skipped: "eth0:" fits in 5 bytes but not in 4, and "a:b: c" gives "a:b".
    const char *name;
  } cases[] = {
      {"  eth0: 1234 5 0 0", 32, 0, "eth0"},
      {"\twlan0: 0000   70.  -40.  -256", 32, 0, "wlan0"},
      {"eth0:", 5, 0, "eth0"}, // exactly fits with its zero
      {"eth0:", 4, -1, ""},    // one byte short
      {"abcdefghijklmnop:", 17, 0, "abcdefghijklmnop"},
      {"abcdefghijklmnop:", 16, -1, ""},
      {"  no colon here", 32, -1, ""},
      {"a:b: c", 32, 0, "a:b"},
      {":", 32, 0, ""},
      {"eth0:", 0, -1, ""},
  };
  for (const auto &c : cases) {
    char buf[64];
    // '#' fills the buffer beyond buf[0] so that any write past size shows up; for size 0, buf[0]
    // must keep the 0 placed there.
    memset(buf, '#', sizeof buf);
    buf[0] = 0;
    EXPECT_EQ(lm_get_ifname(buf, c.size, c.line), c.rc) << c.line << " size " << c.size;
    if (c.rc == 0) {
      EXPECT_STREQ(buf, c.name) << c.line;
    }
    // never writes beyond the size given
    if (c.size < 63) {
      EXPECT_EQ(buf[c.size], c.size == 0 ? 0 : '#') << c.line;
    }
  }
  char buf[8];
  // A null buffer or a null line returns -1.
  EXPECT_EQ(lm_get_ifname(nullptr, 8, "eth0:"), -1);
  EXPECT_EQ(lm_get_ifname(buf, 8, nullptr), -1);
}

TEST(NthLine, LinesWithoutBreaks) {
  std::string l;
  ASSERT_TRUE(lm_nth_line("a\nb\r\nc", 1, l));
  EXPECT_EQ(l, "b");
  ASSERT_TRUE(lm_nth_line("a\nb\r\nc", 2, l));
  EXPECT_EQ(l, "c");
  EXPECT_FALSE(lm_nth_line("a\nb\n", 2, l));
  ASSERT_TRUE(lm_nth_line("a\n\nc\n", 1, l));
  EXPECT_EQ(l, "");
}

} // namespace
