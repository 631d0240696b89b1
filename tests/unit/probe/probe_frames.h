// The DHCPDISCOVER probe frame written out field by field, checksums
// computed here from scratch, and other frames a network carries: for the
// unit tests (frames built in memory) and the rig tests (frames captured on
// and sent to the wire).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace probe_test {

using Bytes = std::vector<uint8_t>;

inline void push(Bytes &b, std::initializer_list<int> v) {
  for (int x : v)
    b.push_back(uint8_t(x));
}
inline void zeros(Bytes &b, size_t n) {
  b.insert(b.end(), n, 0);
}
inline uint16_t be16(const uint8_t *p) {
  return uint16_t(p[0] << 8 | p[1]);
}

// An independent Internet checksum: 64-bit accumulation of big-endian
// words, an odd last byte padded on the right.
inline uint16_t ref_cksum(const Bytes &b) {
  uint64_t sum = 0;
  for (size_t i = 0; i < b.size(); ++i)
    sum += (i % 2 == 0) ? uint64_t(b[i]) << 8 : b[i];
  while (sum > 0xffff)
    sum = (sum & 0xffff) + (sum >> 16);
  return uint16_t(~sum & 0xffff);
}

// The frame's layout, 590 bytes. Identification and both checksums are 0;
// fill_discover_computed() puts them in.
inline Bytes expected_discover(const uint8_t hw[6]) {
  Bytes f;
  push(f, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff});         // 0 destination
  f.insert(f.end(), hw, hw + 6);                         // 6 source
  push(f, {0x08, 0x00});                                 // 12 EtherType
  push(f, {0x45, 0x00, 0x02, 0x40});                     // 14 ver/ihl, tos, total length 576
  push(f, {0x00, 0x00, 0x00, 0x00});                     // 18 id, flags/fragment
  push(f, {64, 17, 0x00, 0x00});                         // 22 ttl, protocol, checksum
  push(f, {0, 0, 0, 0, 255, 255, 255, 255});             // 26 source, destination
  push(f, {0x00, 68, 0x00, 67, 0x02, 0x2c, 0x00, 0x00}); // 34 ports, length 556, checksum
  push(f, {1, 1, 6, 0});                                 // 42 op, htype, hlen, hops
  push(f, {0x23, 0x01, 0x00, 0x00});                     // 46 xid
  push(f, {0x00, 10, 0x00, 0x00});                       // 50 secs, flags
  zeros(f, 16);                                          // 54 ciaddr..giaddr
  f.insert(f.end(), hw, hw + 6);                         // 70 chaddr
  zeros(f, 10);
  zeros(f, 64);                      // 86 sname
  zeros(f, 128);                     // 150 file
  push(f, {0x63, 0x82, 0x53, 0x63}); // 278 magic cookie
  push(f, {0x35, 0x01, 0x01});       // 282 option 53
  push(f, {0x39, 0x02, 0x00, 0x00}); // 285 option 57
  push(f, {0x33, 0x04, 0, 0, 0, 0}); // 289 option 51
  push(f, {0x37, 0x0e, 0x01, 0x03, 0x06, 0x0c, 0x0f, 0x11, 0x17, 0x1c, 0x1d, 0x1f, 0x21, 0x28, 0x29,
           0x2a}); // 295 option 55
  push(f, {0x3c}); // 311 option 60 code
  zeros(f, 278);   // 312 rest of the options
  return f;
}

// IP header checksum of a frame, from its header with the field zeroed.
inline uint16_t ref_ip_cksum(const uint8_t *frame) {
  Bytes ip(frame + 14, frame + 34);
  ip[10] = ip[11] = 0;
  return ref_cksum(ip);
}

// UDP checksum of the 590-byte frame's datagram, from a pseudo-header
// built here (0 is sent as ffff).
inline uint16_t ref_udp_cksum(const uint8_t *frame) {
  Bytes ph(frame + 26, frame + 34); // source and destination
  push(ph, {0, 17});
  ph.insert(ph.end(), frame + 38, frame + 40); // UDP length
  Bytes udp(frame + 34, frame + 590);
  udp[6] = udp[7] = 0;
  ph.insert(ph.end(), udp.begin(), udp.end());
  const uint16_t c = ref_cksum(ph);
  return c == 0 ? 0xffff : c;
}

// The layout with the given identification and the checksums computed here.
inline Bytes expected_discover_with(const uint8_t hw[6], uint16_t id) {
  Bytes want = expected_discover(hw);
  want[18] = uint8_t(id >> 8);
  want[19] = uint8_t(id);
  const uint16_t ipsum = ref_ip_cksum(want.data());
  want[24] = uint8_t(ipsum >> 8);
  want[25] = uint8_t(ipsum);
  const uint16_t udpsum = ref_udp_cksum(want.data());
  want[40] = uint8_t(udpsum >> 8);
  want[41] = uint8_t(udpsum);
  return want;
}

// "" when frame is the DISCOVER of hw byte for byte (with its own
// identification) and both its checksums are right; else what differs.
inline std::string discover_mismatch(std::span<const uint8_t> frame, const uint8_t hw[6]) {
  std::ostringstream why;
  if (frame.size() != 590) {
    why << "length " << frame.size() << " instead of 590";
    return why.str();
  }
  const uint16_t id = be16(&frame[18]);
  const Bytes want = expected_discover_with(hw, id);
  for (size_t i = 0; i < want.size(); ++i) {
    if (frame[i] != want[i]) {
      why << "byte " << i << " is 0x" << std::hex << int(frame[i]) << ", want 0x" << int(want[i]);
      return why.str();
    }
  }
  if (ref_cksum(Bytes(frame.begin() + 14, frame.begin() + 34)) != 0)
    return "IP header does not sum to ffff";
  return "";
}

// ------------------------------------------------------------ other frames

// An Ethernet frame carrying an IPv4 UDP datagram with a 300-byte BOOTREPLY
// start as payload (UDP checksum 0: none). prefix bytes go in front of the IP
// header inside the Ethernet payload; tos and ihl shape the IP header.
inline Bytes udp_frame(const uint8_t dst[6], const uint8_t src[6], uint16_t sport, uint16_t dport,
                       int tos = 0, int ihl = 5, Bytes prefix = {}) {
  Bytes f(dst, dst + 6);
  f.insert(f.end(), src, src + 6);
  push(f, {0x08, 0x00});
  f.insert(f.end(), prefix.begin(), prefix.end());
  const size_t ip = f.size();
  const int udplen = 8 + 300;
  const int total = ihl * 4 + udplen;
  push(f, {0x40 | ihl, tos, total >> 8, total & 0xff, 0x12, 0x34, 0, 0, 64, 17, 0, 0});
  push(f, {10, 231, 0, 1, 255, 255, 255, 255});
  zeros(f, size_t(ihl - 5) * 4);
  const uint16_t sum = ref_cksum(Bytes(f.begin() + long(ip), f.end()));
  f[ip + 10] = uint8_t(sum >> 8);
  f[ip + 11] = uint8_t(sum);
  push(f, {sport >> 8, sport & 0xff, dport >> 8, dport & 0xff, udplen >> 8, udplen & 0xff, 0, 0});
  push(f, {2, 1, 6, 0, 0x23, 0x01, 0, 0}); // a BOOTREPLY
  zeros(f, 292);
  return f;
}

// A broadcast ARP request from src.
inline Bytes arp_frame(const uint8_t src[6]) {
  Bytes f;
  push(f, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  f.insert(f.end(), src, src + 6);
  push(f, {0x08, 0x06, 0, 1, 0x08, 0x00, 6, 4, 0, 1});
  f.insert(f.end(), src, src + 6);
  push(f, {10, 231, 0, 77});
  zeros(f, 6);
  push(f, {10, 231, 0, 78});
  zeros(f, 18); // padding to the Ethernet minimum
  return f;
}

// An IPv4 ICMP packet whose first bytes would read as ports 67 -> 68.
inline Bytes icmp_frame(const uint8_t dst[6], const uint8_t src[6]) {
  Bytes f = udp_frame(dst, src, 67, 68);
  f[14 + 9] = 1; // protocol ICMP
  f[14 + 10] = f[14 + 11] = 0;
  const uint16_t sum = ref_cksum(Bytes(f.begin() + 14, f.begin() + 34));
  f[14 + 10] = uint8_t(sum >> 8);
  f[14 + 11] = uint8_t(sum);
  return f;
}

} // namespace probe_test
