// Socket requests about one interface: hardware address, IPv4 address,
// Ethernet link, wireless link quality. Each query opens its own socket and
// closes it before it returns.
#include <arpa/inet.h>
#include <fcntl.h>
#include <iwlib.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "libnetq/netq.h"
#include "libnetq/netq_kernel.h"
#include "libnetq/seams.h"

extern "C" {
int m_skfd;
int s_skfd;
}

namespace {

// m_skfd, and the descriptor of the scan that runs (-1: none).
std::mutex g_skfd_m;
int g_scan_fd = -1;

// Put ifname into ifr; false when it is missing or does not fit.
bool set_name(struct ifreq &ifr, const char *ifname) {
  if (!ifname || !*ifname) return false;
  size_t len = strnlen(ifname, IFNAMSIZ);
  if (len >= IFNAMSIZ) return false;
  memset(&ifr, 0, sizeof ifr);
  memcpy(ifr.ifr_name, ifname, len);
  return true;
}

int dgram_socket() {
  return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// One request on a socket of its own.
int if_request(unsigned long req, struct ifreq &ifr) {
  int fd = dgram_socket();
  if (fd < 0) return -1;
  int rc = ioctl(fd, req, &ifr);
  int e = errno;
  close(fd);
  errno = e;
  return rc;
}

std::mutex g_glink_mutex;
GlinkCall g_glink;

int glink(int fd, struct ifreq *ifr) {
  GlinkCall call;
  {
    std::lock_guard<std::mutex> l(g_glink_mutex);
    call = g_glink;
  }
  return call ? call(fd, ifr) : ioctl(fd, SIOCETHTOOL, ifr);
}

std::atomic<int (*)(void)> g_wllink_provider{nullptr};

} // namespace

void lm_set_glink_call(GlinkCall call) {
  std::lock_guard<std::mutex> l(g_glink_mutex);
  g_glink = std::move(call);
}

// The IPv4 address of an interface given by index (above 0) or name.
static int __getifaddr_ipv4(int ifindex, const char *ifname, struct in_addr *out) {
  char namebuf[IF_NAMESIZE];
  if (ifindex > 0) {
    if (!if_indextoname(static_cast<unsigned>(ifindex), namebuf)) {
      errno = ENXIO;
      return -1;
    }
    ifname = namebuf;
  }
  struct ifreq ifr;
  if (!set_name(ifr, ifname)) {
    errno = ENODEV;
    return -1;
  }
  ifr.ifr_addr.sa_family = AF_INET;
  if (if_request(SIOCGIFADDR, ifr) < 0) return -1;
  struct sockaddr_in sin;
  memcpy(&sin, &ifr.ifr_addr, sizeof sin);
  *out = sin.sin_addr;
  return 0;
}

static int _getifaddr(int family, int ifindex, const char *ifname, void *out) {
  if (family != AF_INET) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  return __getifaddr_ipv4(ifindex, ifname, static_cast<struct in_addr *>(out));
}

void lm_scan_socket_take(int fd) {
  std::lock_guard<std::mutex> l(g_skfd_m);
  m_skfd = fd;
  g_scan_fd = fd;
}

void lm_scan_socket_give_back(int fd) {
  std::lock_guard<std::mutex> l(g_skfd_m);
  if (fd < 0) return;
  (void)close(fd);
  if (m_skfd == fd) m_skfd = -1;
  if (g_scan_fd == fd) g_scan_fd = -1;
}

extern "C" {

int lm_sockets_open(void) {
  return dgram_socket();
}

int closeskfd(void) {
  std::lock_guard<std::mutex> l(g_skfd_m);
  if (m_skfd <= 0) return m_skfd;
  const int fd = m_skfd;
  m_skfd = -1;
  if (fd != g_scan_fd) return close(fd);
  // A scan on another thread is using it: the number stays taken, by a
  // socket that answers no wireless request (the scan ends), until the
  // scan gives it back. Closed here, the number could go to another
  // descriptor that the scan would then use and close.
  int dead = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (dead < 0) return -1;
  int rc = dup3(dead, fd, O_CLOEXEC);
  (void)close(dead);
  return rc < 0 ? -1 : 0;
}

int lm_get_haddr(char *dst, const char *ifname) {
  if (!dst) return -1;
  struct ifreq ifr;
  if (!set_name(ifr, ifname)) return -1;
  int fd = dgram_socket();
  if (fd < 0) {
    // No process exit from library code: the caller sees the failure.
    dprintf("socket: %s\n", strerror(errno));
    return -1;
  }
  int rc = ioctl(fd, SIOCGIFHWADDR, &ifr);
  close(fd);
  if (rc < 0) return -1;
  const unsigned char *m = reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data);
  snprintf(dst, 32, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return 0;
}

int lm_get_ip(LocationProfile *profile, int adapter) {
  if (!profile) {
    dprintf("lm get ip para err\n");
    return -1;
  }
  if (profile->UseDhcp != 1) {
    dprintf("have a static ip\n");
    return 0;
  }
  memset(profile->IpAddress.b, 0, 4);
  char name[32];
  if (adapter == 1) {
    memcpy(name, wl_id(), sizeof name);
    name[sizeof name - 1] = 0;
  } else {
    lm_eth_copy(name);
  }
  if (!name[0]) return -1; // no such adapter
  struct in_addr a;
  if (_getifaddr(AF_INET, 0, name, &a) != 0 || a.s_addr == 0) return -1;
  memcpy(profile->IpAddress.b, &a.s_addr, 4); // network byte order
  return 0;
}

int lm_get_elink(const char *ifname) {
  int fd = dgram_socket();
  if (fd < 0) {
    LogErr("get elink", "init socket err");
    return -1;
  }
  struct ifreq ifr;
  if (!set_name(ifr, ifname)) {
    LogErr("get elink", "ETHTOOL_GLINK failed: %s", strerror(ENODEV));
    close(fd);
    return -1;
  }
  for (int i = 0; i < 3; ++i) {
    struct ethtool_value ev;
    memset(&ev, 0, sizeof ev);
    ev.cmd = ETHTOOL_GLINK;
    ifr.ifr_data = reinterpret_cast<char *>(&ev);
    if (glink(fd, &ifr) < 0) {
      LogErr("get elink", "ETHTOOL_GLINK failed: %s", strerror(errno));
      continue;
    }
    if (ev.data == 1) {
      close(fd);
      return 0;
    }
  }
  close(fd);
  return -1;
}

int getifelink(const char *ifname) {
  return lm_get_elink(ifname);
}

const char *getifipaddr(const char *ifname) {
  thread_local char buf[INET_ADDRSTRLEN];
  struct in_addr a;
  if (_getifaddr(AF_INET, 0, ifname, &a) != 0) return nullptr;
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return nullptr;
  return buf;
}

int iw_get_quality(const char *ifname) {
  int fd = dgram_socket();
  if (fd < 0) return -1;
  if (!ifname) {
    close(fd);
    return 0;
  }
  iwstats stats;
  memset(&stats, 0, sizeof stats);
  // No range information: libiw reads the interface's line of
  // /proc/net/wireless.
  int rc = iw_get_stats(fd, ifname, &stats, nullptr, 0);
  close(fd);
  return rc < 0 ? 0 : stats.qual.qual;
}

void lm_set_wllink_provider(int (*fn)(void)) {
  g_wllink_provider.store(fn);
}

int lm_get_wllink_mutex(void) {
  int (*fn)(void) = g_wllink_provider.load();
  return fn ? fn() : 0;
}

} // extern "C"
