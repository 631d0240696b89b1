// Building the DHCPDISCOVER probe frame and reading the frames that come
// back. No sockets here: see dhcp_probe.cpp.
#include "dhcp_frame.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// IP identification: starts at 0, one per frame built, for the life of the
// process.
std::atomic<uint16_t> ip_id{0};

// Values of the DISCOVER's options that the probe never sets.
constexpr uint8_t magic_cookie[4] = {99, 130, 83, 99};
constexpr uint16_t dhcpMsgSize = 0; // option 57
constexpr uint32_t nleaseTime = 0;  // option 51

// Option 55: the parameters asked for.
constexpr uint8_t kParamRequest[] = {0x01, 0x03, 0x06, 0x0c, 0x0f, 0x11, 0x17,
                                     0x1c, 0x1d, 0x1f, 0x21, 0x28, 0x29, 0x2a};

void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void put32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint16_t get16(const uint8_t *p) {
  return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

uint16_t in_cksum(const uint8_t *data, size_t len) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2)
    sum += get16(data + i);
  if (i < len) sum += uint32_t(data[i]) << 8;
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return uint16_t(~sum);
}

uint16_t lm_dhcp_next_ip_id() {
  return ip_id.load();
}

void udpipgen(uint8_t *ip, uint32_t saddr, uint32_t daddr, uint16_t sport, uint16_t dport,
              uint16_t msglen) {
  uint8_t *udp = ip + 20;
  const uint16_t udplen = uint16_t(8 + msglen);

  // Pseudo-header in the last 12 bytes of the IP header's place, right in
  // front of the UDP header: source, destination, zero, protocol, length.
  uint8_t *ph = ip + 8;
  std::memcpy(ph, &saddr, 4);
  std::memcpy(ph + 4, &daddr, 4);
  ph[8] = 0;
  ph[9] = 17;
  put16(ph + 10, udplen);

  put16(udp, sport);
  put16(udp + 2, dport);
  put16(udp + 4, udplen);
  put16(udp + 6, 0);
  uint16_t sum = in_cksum(ph, size_t(12) + udplen);
  put16(udp + 6, sum == 0 ? 0xffff : sum);

  // The real IP header.
  ip[0] = 0x45;
  ip[1] = 0;
  put16(ip + 2, uint16_t(20 + udplen));
  put16(ip + 4, ip_id.fetch_add(1));
  put16(ip + 6, 0);
  ip[8] = 64;
  ip[9] = 17;
  put16(ip + 10, 0);
  std::memcpy(ip + 12, &saddr, 4);
  std::memcpy(ip + 16, &daddr, 4);
  put16(ip + 10, in_cksum(ip, 20));
}

void buildDhcpDiscover(std::span<uint8_t, LM_DHCP_BUF_LEN> frame, const uint8_t hw[6]) {
  uint8_t *f = frame.data();
  std::memset(f, 0, frame.size());

  // Ethernet header.
  std::memset(f, 0xff, 6);
  std::memcpy(f + 6, hw, 6);
  put16(f + 12, 0x0800);

  // DHCP message.
  uint8_t *m = f + LM_DHCP_MSG_OFFSET;
  m[0] = 1;    // op: request
  m[1] = 1;    // htype: Ethernet
  m[2] = 6;    // hlen
  m[3] = 0;    // hops
  m[4] = 0x23; // xid 0x123, least significant byte first
  m[5] = 0x01;
  m[6] = 0;
  m[7] = 0;
  put16(m + 8, 10); // secs
  put16(m + 10, 0); // flags: no broadcast flag
  // ciaddr, yiaddr, siaddr, giaddr stay 0.
  std::memcpy(m + 28, hw, 6); // chaddr, then 10 zero bytes
  // sname and file stay 0.
  uint8_t *o = m + 236;
  std::memcpy(o, magic_cookie, 4);
  o += 4;
  *o++ = 53; // message type: DHCPDISCOVER
  *o++ = 1;
  *o++ = 1;
  *o++ = 57; // maximum message size
  *o++ = 2;
  put16(o, dhcpMsgSize);
  o += 2;
  *o++ = 51; // lease time
  *o++ = 4;
  put32(o, nleaseTime);
  o += 4;
  *o++ = 55; // parameter request list
  *o++ = sizeof kParamRequest;
  std::memcpy(o, kParamRequest, sizeof kParamRequest);
  o += sizeof kParamRequest;
  *o++ = 60; // vendor class, empty: its length byte is the zero that follows
  // The rest of the options field stays zero.

  const uint32_t any = 0;     // 0.0.0.0
  const uint32_t bcast = ~0u; // 255.255.255.255
  udpipgen(f + LM_DHCP_IP_OFFSET, any, bcast, LM_DHCP_CLIENT_PORT, LM_DHCP_SERVER_PORT,
           LM_DHCP_MSG_LEN);
}

DhcpFrameKind dhcp_classify_frame(std::span<const uint8_t> frame) {
  const uint8_t *f = frame.data();
  const size_t n = frame.size();
  if (n < LM_DHCP_ETH_HDR_LEN || get16(f + 12) != 0x0800) return DhcpFrameKind::NotUdp;
  const uint8_t *payload = f + LM_DHCP_ETH_HDR_LEN;
  const size_t plen = n - LM_DHCP_ETH_HDR_LEN;

  size_t off = 0;
  for (size_t k = 0; k <= 16; k += 2) {
    if (k + 1 < plen && payload[k] == 0x45 && payload[k + 1] == 0x00) {
      off = k;
      break;
    }
  }
  // The IP header must be there whole, and the UDP ports after it.
  if (off + 20 > plen) return DhcpFrameKind::NotUdp;
  const uint8_t *ip = payload + off;
  size_t ihl = size_t(ip[0] & 0x0f) * 4;
  if (ihl < 20) ihl = 20;
  if (ip[9] != 17 || off + ihl + 4 > plen) return DhcpFrameKind::NotUdp;
  const uint8_t *udp = ip + ihl;
  return get16(udp) == LM_DHCP_SERVER_PORT ? DhcpFrameKind::FromServer : DhcpFrameKind::OtherUdp;
}

bool dhcp_format_srcmac(std::span<const uint8_t> frame, char *dst) {
  if (frame.size() < 12 || !dst) return false;
  const uint8_t *s = frame.data() + 6;
  std::snprintf(dst, 13, "%02x%02x%02x%02x%02x%02x%s", s[0], s[1], s[2], s[3], s[4], s[5], "");
  return true;
}

DhcpScanStep dhcp_scan_frame(DhcpReplyScan &scan, std::span<const uint8_t> frame, char *dst) {
  (void)dhcp_format_srcmac(frame, dst);
  switch (dhcp_classify_frame(frame)) {
  case DhcpFrameKind::FromServer:
    return DhcpScanStep::Found;
  case DhcpFrameKind::OtherUdp:
    ++scan.other_udp;
    return scan.other_udp >= LM_DHCP_MAX_OTHER_UDP ? DhcpScanStep::GiveUp : DhcpScanStep::Continue;
  case DhcpFrameKind::NotUdp:
    break;
  }
  return DhcpScanStep::Continue;
}
