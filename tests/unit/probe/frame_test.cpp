// The DHCP probe's frames on bytes: the DISCOVER frame against its layout,
// its checksums recomputed here from scratch, and the reading of replies.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "daemon/dhcp_frame.h"
#include "tests/unit/probe/probe_frames.h"

namespace {

using namespace probe_test;

const uint8_t kHw[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

std::array<uint8_t, LM_DHCP_BUF_LEN> build() {
  std::array<uint8_t, LM_DHCP_BUF_LEN> buf;
  buf.fill(0xa5); // garbage that must not survive
  buildDhcpDiscover(buf, kHw);
  return buf;
}

} // namespace

TEST(DhcpDiscoverFrame, MatchesLayoutByteForByte) {
  ASSERT_EQ(expected_discover(kHw).size(), LM_DHCP_FRAME_LEN);
  const uint16_t id = lm_dhcp_next_ip_id();
  const auto buf = build();
  const Bytes want = expected_discover_with(kHw, id);
  for (size_t i = 0; i < LM_DHCP_FRAME_LEN; ++i)
    ASSERT_EQ(buf[i], want[i]) << "frame byte " << i;
  for (size_t i = LM_DHCP_FRAME_LEN; i < LM_DHCP_BUF_LEN; ++i)
    ASSERT_EQ(buf[i], 0) << "buffer byte " << i << " after the frame";
}

TEST(DhcpDiscoverFrame, ChecksumsVerifyOverTheWireBytes) {
  const auto f = build();
  // A correct header sums to 0xffff, i.e. its checksum over itself is 0.
  EXPECT_EQ(ref_cksum(Bytes(f.begin() + 14, f.begin() + 34)), 0);
  EXPECT_EQ(be16(&f[24]), ref_ip_cksum(f.data()));
  EXPECT_EQ(be16(&f[40]), ref_udp_cksum(f.data()));
  EXPECT_NE(be16(&f[40]), 0) << "0 means 'no checksum' for UDP over IPv4";
}

TEST(DhcpDiscoverFrame, IdentificationGrowsByOnePerFrame) {
  const auto a = build();
  const auto b = build();
  const auto c = build();
  EXPECT_EQ(uint16_t(be16(&b[18]) - be16(&a[18])), 1);
  EXPECT_EQ(uint16_t(be16(&c[18]) - be16(&b[18])), 1);
  EXPECT_EQ(lm_dhcp_next_ip_id(), uint16_t(be16(&c[18]) + 1));
  // Only the identification and the IP checksum differ between frames.
  for (size_t i = 0; i < LM_DHCP_FRAME_LEN; ++i) {
    if (i != 18 && i != 19 && i != 24 && i != 25) {
      ASSERT_EQ(a[i], b[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(be16(&b[24]), ref_ip_cksum(b.data()));
}

TEST(InternetChecksum, KnownValues) {
  struct Case {
    const char *name;
    Bytes data;
    uint16_t want;
  };
  const Case cases[] = {
      // The worked example of RFC 1071: sum ddf2, checksum 220d.
      {"rfc1071", {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x220d},
      {"odd length pads on the right", {0x00, 0x01, 0xf2}, uint16_t(~(0x0001 + 0xf200))},
      {"carry folds back", {0xff, 0xff, 0x00, 0x01}, 0xfffe},
      {"empty", {}, 0xffff},
      {"all ones", {0xff, 0xff}, 0x0000},
      // A textbook IPv4 header with its checksum b861 zeroed.
      {"ip header",
       {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
        0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7},
       0xb861},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(in_cksum(c.data.data(), c.data.size()), c.want) << c.name;
    EXPECT_EQ(in_cksum(c.data.data(), c.data.size()), ref_cksum(c.data)) << c.name;
  }
}

TEST(UdpIpGen, ZeroChecksumIsSentAsAllOnes) {
  // Choose the payload's last word so that the datagram sums to 0xffff,
  // which makes the computed checksum 0.
  const uint16_t msglen = 6;
  Bytes buf(28 + msglen, 0);
  uint8_t *payload = buf.data() + 28;
  payload[0] = 0x12;
  payload[1] = 0x34;
  payload[2] = 0x56;

  const uint32_t src = 0x0100000a; // 10.0.0.1 in memory order on little-endian
  uint32_t dst;
  const uint8_t dst_b[4] = {10, 0, 0, 2};
  std::memcpy(&dst, dst_b, 4);
  uint8_t src_b[4];
  std::memcpy(src_b, &src, 4);

  Bytes sum_in;
  sum_in.insert(sum_in.end(), src_b, src_b + 4);
  sum_in.insert(sum_in.end(), dst_b, dst_b + 4);
  push(sum_in, {0, 17, 0, 8 + msglen});                        // pseudo-header
  push(sum_in, {0x04, 0xd2, 0x16, 0x2e, 0, 8 + msglen, 0, 0}); // ports 1234 -> 5678
  sum_in.insert(sum_in.end(), payload, payload + msglen);
  const uint16_t partial = uint16_t(~ref_cksum(sum_in)); // folded sum so far
  const uint16_t last = uint16_t(~partial);              // makes the sum 0xffff
  payload[4] = uint8_t(last >> 8);
  payload[5] = uint8_t(last);

  udpipgen(buf.data(), src, dst, 1234, 5678, msglen);
  EXPECT_EQ(be16(&buf[26]), 0xffff);
  // The IP header replaced the pseudo-header entirely.
  EXPECT_EQ(buf[0], 0x45);
  EXPECT_EQ(be16(&buf[2]), 28 + msglen);
  EXPECT_EQ(buf[8], 64);
  EXPECT_EQ(buf[9], 17);
  EXPECT_EQ(std::memcmp(&buf[12], src_b, 4), 0);
  EXPECT_EQ(std::memcmp(&buf[16], dst_b, 4), 0);
  EXPECT_EQ(ref_cksum(Bytes(buf.begin(), buf.begin() + 20)), 0);
}

// ---------------------------------------------------------------- replies

namespace {

const uint8_t kServer[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

const uint8_t kLaptop[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

Bytes udp(uint16_t sport, uint16_t dport, const uint8_t *src = kServer, int tos = 0, int ihl = 5,
          Bytes prefix = {}) {
  return probe_test::udp_frame(kLaptop, src, sport, dport, tos, ihl, std::move(prefix));
}
Bytes arp(const uint8_t *src = kServer) {
  return probe_test::arp_frame(src);
}
Bytes icmp() {
  return probe_test::icmp_frame(kLaptop, kServer);
}

Bytes ipv6_udp() {
  Bytes f;
  push(f, {0x33, 0x33, 0, 1, 0, 2});
  f.insert(f.end(), kServer, kServer + 6);
  push(f, {0x86, 0xdd, 0x60, 0, 0, 0, 0, 16, 17, 64});
  zeros(f, 32);
  push(f, {0x02, 0x23, 0x02, 0x22, 0, 16, 0, 0}); // 547 -> 546
  zeros(f, 8);
  return f;
}

} // namespace

TEST(DhcpReplyFrame, Classification) {
  struct Case {
    const char *name;
    Bytes frame;
    DhcpFrameKind want;
  };
  Bytes truncated = udp(67, 68);
  truncated.resize(14 + 20 + 3); // UDP source port cut in half
  Bytes short_ip = udp(67, 68);
  short_ip.resize(14 + 12);
  Bytes not_ipv4 = udp(67, 68);
  not_ipv4[12] = 0x81; // 802.1Q tag, not IPv4
  const Case cases[] = {
      {"offer 67 -> 68", udp(67, 68), DhcpFrameKind::FromServer},
      {"server reply to a relay 67 -> 67", udp(67, 67), DhcpFrameKind::FromServer},
      {"dns reply", udp(53, 40000), DhcpFrameKind::OtherUdp},
      {"another client's discover 68 -> 67", udp(68, 67), DhcpFrameKind::OtherUdp},
      {"port 67 in the wrong byte order", udp(67 << 8, 68), DhcpFrameKind::OtherUdp},
      {"arp", arp(), DhcpFrameKind::NotUdp},
      {"icmp", icmp(), DhcpFrameKind::NotUdp},
      {"ipv6 udp", ipv6_udp(), DhcpFrameKind::NotUdp},
      {"802.1q tagged", not_ipv4, DhcpFrameKind::NotUdp},
      {"truncated udp header", truncated, DhcpFrameKind::NotUdp},
      {"truncated ip header", short_ip, DhcpFrameKind::NotUdp},
      {"runt", Bytes(10, 0xff), DhcpFrameKind::NotUdp},
      {"empty", Bytes{}, DhcpFrameKind::NotUdp},
      // The header is looked for at even offsets of the payload.
      {"ip header 4 bytes in", udp(67, 68, kServer, 0, 5, Bytes(4, 0)), DhcpFrameKind::FromServer},
      {"ip header 16 bytes in", udp(67, 68, kServer, 0, 5, Bytes(16, 0)),
       DhcpFrameKind::FromServer},
      // No 45 00 anywhere: the header is taken at offset 0.
      {"tos set", udp(67, 68, kServer, 0x10), DhcpFrameKind::FromServer},
      // The UDP header follows the IP header's options.
      {"ip options", udp(67, 68, kServer, 0x10, 6), DhcpFrameKind::FromServer},
  };
  for (const auto &c : cases)
    EXPECT_EQ(dhcp_classify_frame(c.frame), c.want) << c.name;
}

TEST(DhcpReplyFrame, SourceAddressAsTwelveLowerCaseDigits) {
  char dst[13];
  std::memset(dst, 'x', sizeof dst);
  ASSERT_TRUE(dhcp_format_srcmac(udp(67, 68), dst));
  EXPECT_STREQ(dst, "001a2b3c4d5e");

  const uint8_t high[6] = {0xff, 0xfe, 0xa0, 0x0b, 0xc9, 0x10};
  ASSERT_TRUE(dhcp_format_srcmac(arp(high), dst));
  EXPECT_STREQ(dst, "fffea00bc910");

  std::strcpy(dst, "unchanged");
  EXPECT_FALSE(dhcp_format_srcmac(Bytes(11, 0xff), dst));
  EXPECT_STREQ(dst, "unchanged");
}

// Feeds frames to one scan and reports the last step and dst.
struct ScanRun {
  DhcpScanStep step = DhcpScanStep::Continue;
  size_t used = 0; // frames taken before the scan ended
  std::string dst;
};
ScanRun run_scan(const std::vector<Bytes> &frames) {
  DhcpReplyScan scan;
  char dst[13] = "";
  ScanRun r;
  for (const auto &f : frames) {
    ++r.used;
    r.step = dhcp_scan_frame(scan, f, dst);
    if (r.step != DhcpScanStep::Continue) break;
  }
  r.dst = dst;
  return r;
}

TEST(DhcpReplyScan, OfferAfterOtherTraffic) {
  const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x07};
  std::vector<Bytes> frames;
  for (int i = 0; i < 20; ++i)
    frames.push_back(arp(other)); // non-UDP never counts
  for (int i = 0; i < 7; ++i)
    frames.push_back(udp(53, 1000, other));
  frames.push_back(udp(67, 68));
  frames.push_back(udp(53, 1000, other));
  const ScanRun r = run_scan(frames);
  EXPECT_EQ(r.step, DhcpScanStep::Found);
  EXPECT_EQ(r.used, 28u);
  EXPECT_EQ(r.dst, "001a2b3c4d5e");
}

TEST(DhcpReplyScan, EightUnrelatedUdpFramesEndTheProbe) {
  const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x08};
  std::vector<Bytes> frames;
  for (int i = 0; i < 8; ++i) {
    frames.push_back(icmp());
    frames.push_back(udp(5353, 5353, other));
  }
  frames.push_back(udp(67, 68)); // too late
  const ScanRun r = run_scan(frames);
  EXPECT_EQ(r.step, DhcpScanStep::GiveUp);
  EXPECT_EQ(r.used, 16u);
  EXPECT_EQ(r.dst, "020000000008") << "dst holds the last frame's source";
}
