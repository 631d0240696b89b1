// The kernel's link announcements as bytes, and the processes the stop
// paths wait for.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>
#include <vector>

#include "daemon/link_events.h"
#include "daemon/procs.h"

namespace {

constexpr unsigned kLowerUp = 0x10000, kUp = 0x1;

// One link message: header, ifinfomsg, then the attributes given.
std::vector<uint8_t> link_msg(uint16_t type, int index, unsigned flags, const std::string &name,
                              bool mtu_first = true) {
  std::vector<uint8_t> m(NLMSG_LENGTH(sizeof(ifinfomsg)));
  auto attr = [&](uint16_t t, const void *data, size_t len) {
    size_t at = NLMSG_ALIGN(m.size());
    m.resize(at + RTA_ALIGN(RTA_LENGTH(len)), 0);
    rtattr ra{static_cast<unsigned short>(RTA_LENGTH(len)), t};
    memcpy(m.data() + at, &ra, sizeof ra);
    memcpy(m.data() + at + RTA_LENGTH(0), data, len);
  };
  uint32_t mtu = 1500;
  if (mtu_first) attr(IFLA_MTU, &mtu, 4);
  if (!name.empty()) attr(IFLA_IFNAME, name.c_str(), name.size() + 1);
  nlmsghdr h{static_cast<uint32_t>(m.size()), type, 0, 0, 0};
  memcpy(m.data(), &h, sizeof h);
  ifinfomsg ifi{};
  ifi.ifi_index = index;
  ifi.ifi_flags = flags;
  memcpy(m.data() + NLMSG_HDRLEN, &ifi, sizeof ifi);
  return m;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) {
    out.insert(out.end(), p.begin(), p.end());
    out.resize(NLMSG_ALIGN(out.size()), 0);
  }
  return out;
}

} // namespace

TEST(LinkNews, DecodesCarrierAndNamesOfLinkMessagesOnly) {
  std::vector<uint8_t> addr = link_msg(RTM_NEWADDR, 9, 0, "eth0");
  std::vector<uint8_t> bytes = join({
      link_msg(RTM_NEWLINK, 2, kUp | kLowerUp, "eth0"), // cable in
      addr,                                             // not a link message
      link_msg(RTM_NEWLINK, 3, kUp, "wlan0", false),    // up, no carrier
      link_msg(RTM_DELLINK, 4, kUp | kLowerUp, "usb0"), // removed: no carrier
      link_msg(RTM_NEWLINK, 5, kUp | kLowerUp, ""),     // no name attribute
  });
  auto news = lm_decode_link_news(bytes);
  ASSERT_EQ(news.size(), 4u);
  EXPECT_EQ(news[0].index, 2);
  EXPECT_EQ(news[0].name, "eth0");
  EXPECT_TRUE(news[0].carrier);
  EXPECT_EQ(news[1].name, "wlan0");
  EXPECT_FALSE(news[1].carrier);
  EXPECT_EQ(news[2].name, "usb0");
  EXPECT_FALSE(news[2].carrier);
  EXPECT_EQ(news[3].index, 5);
  EXPECT_EQ(news[3].name, "");
}

TEST(LinkNews, ShortOrLyingMessagesAreNotReadPastTheirEnd) {
  std::vector<uint8_t> good = link_msg(RTM_NEWLINK, 2, kLowerUp, "eth0");
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    size_t expect;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 0});
  cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0});
  {
    auto b = good;
    uint32_t len = 4096; // longer than the datagram
    memcpy(b.data(), &len, 4);
    cases.push_back({"length beyond the datagram", b, 0});
  }
  {
    auto b = good;
    uint32_t len = NLMSG_HDRLEN + 4; // shorter than an ifinfomsg
    memcpy(b.data(), &len, 4);
    cases.push_back({"body shorter than ifinfomsg", b, 0});
  }
  {
    auto b = good;
    // The first attribute (the MTU) claims more bytes than the message has:
    // the message counts, without a name.
    size_t at = NLMSG_ALIGN(NLMSG_LENGTH(sizeof(ifinfomsg)));
    uint16_t big = 2000;
    memcpy(b.data() + at, &big, 2);
    cases.push_back({"attribute beyond the message", b, 1});
  }
  {
    auto b = join({good, good});
    b.resize(b.size() - 3); // second message cut
    cases.push_back({"second message cut", b, 1});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto news = lm_decode_link_news(c.bytes);
    EXPECT_EQ(news.size(), c.expect);
    for (const auto &n : news)
      EXPECT_TRUE(n.name.empty() || n.name == "eth0");
  }
}

// Which arguments (or process title) name an interface: the stop path
// ends root's DHCP clients, ifplugd and supplicant of the interface only.
TEST(StopWaits, ArgumentsNamingAnInterface) {
  struct Case {
    const char *cmdline;
    bool names_eth0;
  } cases[] = {
      {"dhcpcd: eth0 [ip4]", true},
      {"dhcpcd: [privileged proxy] eth0", true},
      {"/sbin/dhcpcd -C -D -K -t 15 eth0", true},
      {"dhcpcd: eth01 [ip4]", false},
      {"dhcpcd: veth0 [ip4]", false},
      {"dhcpcd: [manager] [ip4] [ip6]", false},
      {"dhclient -v eth0", true},
      {"dhclient -v wlan0", false},
      {"ifplugd -i eth0", true},
      {"ifplugd -ieth0", true},
      {"ifplugd --interface=eth0", true},
      {"ifplugd -i wlan0", false},
      {"ifplugd -xeth0", false},
      {"wpa_supplicant -B -i eth0 -c /etc/wpa_supplicant.conf", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmdline);
    EXPECT_EQ(lm_names_interface(c.cmdline, "eth0"), c.names_eth0);
  }
  EXPECT_FALSE(lm_names_interface("dhcpcd: [manager]", ""));
}
