// The frames of the DHCP server probe: building the DHCPDISCOVER frame and
// reading the frames that come back. Pure byte work, no sockets, so tests
// run it on canned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Sizes of the probe's frames.
constexpr size_t LM_DHCP_BUF_LEN = 1554;     // send and receive buffers
constexpr size_t LM_DHCP_FRAME_LEN = 590;    // the DISCOVER frame on the wire
constexpr size_t LM_DHCP_ETH_HDR_LEN = 14;   // Ethernet header
constexpr size_t LM_DHCP_IP_OFFSET = 14;     // IP header in the frame
constexpr size_t LM_DHCP_UDP_OFFSET = 34;    // UDP header in the frame
constexpr size_t LM_DHCP_MSG_OFFSET = 42;    // DHCP message in the frame
constexpr uint16_t LM_DHCP_MSG_LEN = 548;    // DHCP message of the DISCOVER
constexpr uint16_t LM_DHCP_SERVER_PORT = 67; // bootps
constexpr uint16_t LM_DHCP_CLIENT_PORT = 68; // bootpc

// The Internet checksum (RFC 1071) of len bytes: ones'-complement sum of
// the 16-bit words in network order (an odd last byte is the high half of
// a last word), folded and inverted. The result is a number to be written
// in network order.
uint16_t in_cksum(const uint8_t *data, size_t len);

// Writes the UDP header (ports, length, checksum) and then the IPv4 header
// (with its checksum) of a datagram whose IP header starts at ip and whose
// payload of msglen bytes follows the 8-byte UDP header. The UDP checksum
// is computed with the pseudo-header laid into the last 12 bytes of the IP
// header's place, which the real header then replaces. Addresses are in
// network order as they appear on the wire (a uint32_t holding the four
// octets in memory order); ports and length are host numbers. The
// identification is taken from the process-wide counter (next value).
// The buffer at ip must hold 28 + msglen bytes.
void udpipgen(uint8_t *ip, uint32_t saddr, uint32_t daddr, uint16_t sport, uint16_t dport,
              uint16_t msglen);

// Fills frame with the DHCPDISCOVER probe frame from the hardware address
// hw (6 bytes): LM_DHCP_FRAME_LEN bytes are meaningful, the rest of the
// buffer is zeroed. Takes the next IP identification.
void buildDhcpDiscover(std::span<uint8_t, LM_DHCP_BUF_LEN> frame, const uint8_t hw[6]);

// The IP identification the next frame will carry (process-wide counter,
// starts at 0, one per frame built).
uint16_t lm_dhcp_next_ip_id();

// ---------------------------------------------------------------- replies

// What a received frame is to the probe.
enum class DhcpFrameKind {
  NotUdp,     // not IPv4, not UDP, or too short: does not count
  OtherUdp,   // a UDP datagram not from port 67: counts against the limit
  FromServer, // a UDP datagram from port 67: the answer
};

// Classifies one received frame (Ethernet header first). The IP header is
// taken at the first even offset 0..16 of the payload whose bytes are
// 0x45 0x00, or at offset 0 when none is.
DhcpFrameKind dhcp_classify_frame(std::span<const uint8_t> frame);

// Writes the frame's Ethernet source address into dst as twelve lower-case
// hexadecimal digits and a zero (13 bytes). false, dst untouched, when the
// frame is too short to have one.
bool dhcp_format_srcmac(std::span<const uint8_t> frame, char *dst);

// The reply side of one probe: how many unrelated UDP frames were seen.
// At LM_DHCP_MAX_OTHER_UDP of them the probe gives up.
constexpr int LM_DHCP_MAX_OTHER_UDP = 8;
struct DhcpReplyScan {
  int other_udp = 0;
};
enum class DhcpScanStep { Continue, Found, GiveUp };

// Takes one received frame: writes its source address into dst (13 bytes)
// when it has one, counts it, and says whether the probe has its answer,
// must give up, or reads on.
DhcpScanStep dhcp_scan_frame(DhcpReplyScan &scan, std::span<const uint8_t> frame, char *dst);
