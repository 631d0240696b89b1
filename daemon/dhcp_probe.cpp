// The DHCP server probe's socket side: one packet socket per probe, bound
// to the interface it is given, two DISCOVER sends 4 s apart and the reading
// of the frames that come back. Frames are built and read in dhcp_frame.cpp.
#include "dhcp_probe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dhcp_frame.h"
#include "libnetq/seams.h"

namespace {

// Probes share the frame buffers: one at a time.
std::mutex mutex_probe;

// The frame sent and the frame received.
uint8_t UdpIpMsgSend[LM_DHCP_BUF_LEN];
uint8_t UdpIpMsgRecv[LM_DHCP_BUF_LEN];

// Slice of a wait between two looks at the thread's stop signal.
constexpr int kWaitSliceMs = 50;

// Closes the probe socket on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) (void)close(fd);
  }
};

} // namespace

int init_socket(const char *ifname, unsigned char hw[6]) {
  if (!ifname || !hw) return -1;
  const size_t len = strnlen(ifname, IFNAMSIZ);
  if (len == 0 || len >= IFNAMSIZ) return -1;

  // Protocol 0: the socket receives nothing until it is bound to the
  // interface, so no frame of another interface is queued before bind.
  Fd s;
  s.fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (s.fd < 0) {
    dprintf("dhcp probe socket: %s\n", strerror(errno));
    return -1;
  }

  struct ifreq ifr {};
  std::memcpy(ifr.ifr_name, ifname, len);
  if (ioctl(s.fd, SIOCGIFHWADDR, &ifr) < 0) {
    dprintf("SIOCGIFHWADDR %s: %s\n", ifname, strerror(errno));
    return -1;
  }
  std::memcpy(hw, ifr.ifr_hwaddr.sa_data, 6);
  if (ioctl(s.fd, SIOCGIFINDEX, &ifr) < 0) {
    dprintf("SIOCGIFINDEX %s: %s\n", ifname, strerror(errno));
    return -1;
  }
  const int ifindex = ifr.ifr_ifindex;

  int on = 1;
  if (setsockopt(s.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
    dprintf("SO_BROADCAST: %s\n", strerror(errno));
    return -1;
  }

  struct sockaddr_ll sll {};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_ALL);
  sll.sll_ifindex = ifindex;
  if (bind(s.fd, reinterpret_cast<struct sockaddr *>(&sll), sizeof sll) < 0) {
    dprintf("error in bind..%s\n", strerror(errno));
    return -1;
  }
  const int fd = s.fd;
  s.fd = -1;
  return fd;
}

int peekfd(int s, long timeout_us, int *out) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::microseconds(timeout_us < 0 ? 0 : timeout_us);
  for (;;) {
    if (lm_stop_requested()) {
      errno = EINTR;
      return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    // Round up so that a wait never ends before its time.
    const long long left_ms = left < 0 ? 0 : left + 1;
    const int slice = int(left_ms < kWaitSliceMs ? left_ms : kWaitSliceMs);
    struct pollfd p {
      s, POLLIN, 0
    };
    const int r = poll(&p, 1, slice);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r > 0) {
      if (out) *out = 0;
      return 0;
    }
    if (clock::now() >= deadline) {
      if (out) *out = -1;
      return 1;
    }
  }
}

namespace {

// Sends the DISCOVER frame on the bound interface. 0 or -1.
int send_discover(int s, int ifindex, const uint8_t hw[6]) {
  buildDhcpDiscover(std::span<uint8_t, LM_DHCP_BUF_LEN>(UdpIpMsgSend), hw);
  struct sockaddr_ll to {};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_IP);
  to.sll_ifindex = ifindex;
  to.sll_halen = 6;
  std::memset(to.sll_addr, 0xff, 6);
  const ssize_t n = sendto(s, UdpIpMsgSend, LM_DHCP_FRAME_LEN, 0,
                           reinterpret_cast<struct sockaddr *>(&to), sizeof to);
  if (n != ssize_t(LM_DHCP_FRAME_LEN)) {
    dprintf("sendto error:%s\n", n < 0 ? strerror(errno) : "short send");
    return -1;
  }
  return 0;
}

int bound_ifindex(int s) {
  struct sockaddr_ll sll {};
  socklen_t len = sizeof sll;
  if (getsockname(s, reinterpret_cast<struct sockaddr *>(&sll), &len) < 0) return -1;
  return sll.sll_ifindex;
}

} // namespace

int lm_get_dhcp_srcmac(char *dst, const char *ifname) {
  dprintf("lm_get_dhcp_srcmac\n");
  if (!dst || !ifname) return -1;
  std::lock_guard<std::mutex> lock(mutex_probe);

  uint8_t ClientHwAddr[6];
  Fd dhcpSocket;
  dhcpSocket.fd = init_socket(ifname, ClientHwAddr);
  if (dhcpSocket.fd < 0) return -1;
  dprintf("init ok\n");
  const int ifindex = bound_ifindex(dhcpSocket.fd);
  if (ifindex <= 0) return -1;

  // Up to two sends, each followed by a wait of up to 4 seconds.
  int readable = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (send_discover(dhcpSocket.fd, ifindex, ClientHwAddr) < 0) return -1;
    const int r = peekfd(dhcpSocket.fd, long(LM_DHCP_SEND_WAIT_MS) * 1000, &readable);
    if (r < 0) return -1;
    if (r == 0) break;
  }
  if (readable != 0) return -1;
  dprintf("socket i/o received!\n");

  // Read frames until a DHCP server's, at most 8 unrelated UDP frames, 2
  // seconds of silence, or the limit of the whole reading phase.
  using clock = std::chrono::steady_clock;
  const auto limit = clock::now() + std::chrono::milliseconds(LM_DHCP_READ_LIMIT_MS);
  DhcpReplyScan scan;
  for (;;) {
    const ssize_t n = recv(dhcpSocket.fd, UdpIpMsgRecv, sizeof UdpIpMsgRecv, MSG_DONTWAIT);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) LogErr("get src mac", "recvfrom error");
    } else {
      const int before = scan.other_udp;
      const auto step =
          dhcp_scan_frame(scan, std::span<const uint8_t>(UdpIpMsgRecv, size_t(n)), dst);
      if (step == DhcpScanStep::Found) return 0;
      if (scan.other_udp != before) dprintf("trytimes:%d\n", scan.other_udp);
      if (step == DhcpScanStep::GiveUp) return -1;
    }
    if (clock::now() >= limit) return -1;
    if (peekfd(dhcpSocket.fd, long(LM_DHCP_READ_WAIT_MS) * 1000, nullptr) != 0) return -1;
  }
}
