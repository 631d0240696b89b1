/*
 * Decodes rtnetlink link messages into LinkNews and runs one watcher thread that reads them. Start
 * opens a netlink socket and an eventfd and hands both to the thread. Stop writes to the eventfd,
 * which the thread's poll sees before it reads again, then joins the thread and closes both
 * descriptors. The thread keeps the set of interface indexes it has seen and the last carrier of
 * each. Because of this, only a new or removed index, or a real carrier change on the Ethernet or
 * wireless interface, leads to lm_adapters_changed or lm_monitor_wake.
 */
#include "link_events.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "adapters.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "state.h"

// IFF_LOWER_UP of <linux/if.h>, which cannot be included beside <net/if.h>.
constexpr unsigned kLowerUp = 0x10000;

std::vector<LinkNews> lm_decode_link_news(std::span<const uint8_t> bytes) {
  std::vector<LinkNews> out;
  size_t off = 0;
  while (off + sizeof(nlmsghdr) <= bytes.size()) {
    nlmsghdr h;
    memcpy(&h, bytes.data() + off, sizeof h);
    // A length shorter than the header or running past the buffer ends the decoding, since nothing
    // after it can be framed.
    if (h.nlmsg_len < sizeof h || h.nlmsg_len > bytes.size() - off) break;
    const uint8_t *msg = bytes.data() + off;
    const size_t len = h.nlmsg_len;
    // The offset moves by the aligned length before the type test, so a skipped message still
    // advances the loop.
    off += NLMSG_ALIGN(h.nlmsg_len);
    if (h.nlmsg_type != RTM_NEWLINK && h.nlmsg_type != RTM_DELLINK) continue;
    const size_t body = NLMSG_LENGTH(sizeof(ifinfomsg));
    if (len < body) continue;
    ifinfomsg ifi;
    memcpy(&ifi, msg + NLMSG_HDRLEN, sizeof ifi);
    // Carrier is IFF_LOWER_UP only on RTM_NEWLINK; a removal always reads as no carrier.
    LinkNews n{ifi.ifi_index, "", h.nlmsg_type == RTM_NEWLINK && (ifi.ifi_flags & kLowerUp),
               h.nlmsg_type == RTM_DELLINK};
    for (size_t a = NLMSG_ALIGN(body); a + sizeof(rtattr) <= len;) {
      rtattr ra;
      memcpy(&ra, msg + a, sizeof ra);
      if (ra.rta_len < sizeof ra || ra.rta_len > len - a) break;
      if (ra.rta_type == IFLA_IFNAME) {
        const char *v = reinterpret_cast<const char *>(msg + a + RTA_LENGTH(0));
        // strnlen bounds the name by the attribute's payload, so a name without a terminating NUL
        // stays inside the message.
        n.name.assign(v, strnlen(v, ra.rta_len - RTA_LENGTH(0)));
      }
      a += RTA_ALIGN(ra.rta_len);
    }
    out.push_back(std::move(n));
  }
  return out;
}

namespace {

struct Watch {
  std::mutex m; // start and stop
  std::thread th;
  int sock = -1, wake = -1;
};
Watch &g_watch = *new Watch; // never destroyed: the thread may outlive main

int open_link_socket() {
  int s = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (s < 0) return -1;
  sockaddr_nl sa{};
  sa.nl_family = AF_NETLINK;
  sa.nl_groups = RTMGRP_LINK;
  if (bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    close(s);
    return -1;
  }
  return s;
}

void watch_main(int sock, int wake) {
  std::map<int, bool> carrier; // last carrier seen, by interface index
  std::set<int> known;         // interfaces announced so far, by index
  std::vector<uint8_t> buf(32768);
  for (;;) {
    pollfd p[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (poll(p, 2, -1) < 0) continue;
    // The wake descriptor is checked first, so a stop ends the thread even while messages are
    // waiting.
    if (p[1].revents) return;
    ssize_t n = recv(sock, buf.data(), buf.size(), 0);
    if (n <= 0) {
      // ENOBUFS: announcements were lost; a pass finds out what changed.
      if (n < 0 && errno == ENOBUFS) {
        lm_adapters_changed();
        lm_monitor_wake();
      }
      continue;
    }
    // Both names are read again for each datagram, so an adapter that was looked up anew is
    // followed.
    const std::string eth = lm_eth(), wl = wl_id();
    bool wake_monitor = false;
    for (const LinkNews &l : lm_decode_link_news({buf.data(), static_cast<size_t>(n)})) {
      // An interface that came (first news of its index) or went: it may
      // be a wired adapter (a dock), or the one in use gone.
      bool came_or_went = l.removed;
      if (l.removed)
        known.erase(l.index);
      else
        came_or_went = known.insert(l.index).second;
      if (came_or_went) {
        lm_adapters_changed();
        wake_monitor = true;
      }
      char name[IF_NAMESIZE] = {0};
      std::string ifname = !l.name.empty() ? l.name : (if_indextoname(l.index, name) ? name : "");
      if (ifname.empty() || (ifname != eth && ifname != wl)) continue;
      auto it = carrier.find(l.index);
      // Repeated announcements with an unchanged carrier are dropped; the first one for an index
      // always counts.
      if (it != carrier.end() && it->second == l.carrier) continue;
      carrier[l.index] = l.carrier;
      dprintf("link news: %s carrier %d\n", ifname.c_str(), l.carrier ? 1 : 0);
      wake_monitor = true;
    }
    if (wake_monitor) lm_monitor_wake();
  }
}

} // namespace

int lm_link_watch_start() {
  std::lock_guard<std::mutex> l(g_watch.m);
  if (g_watch.th.joinable()) return 0;
  int s = open_link_socket();
  int w = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // If either descriptor fails, the other one is closed before returning -1.
  if (s < 0 || w < 0) {
    if (s >= 0) close(s);
    if (w >= 0) close(w);
    return -1;
  }
  g_watch.sock = s;
  g_watch.wake = w;
  lm_adapters_changed();
  g_watch.th = std::thread(watch_main, s, w);
  return 0;
}

void lm_link_watch_stop() {
  std::lock_guard<std::mutex> l(g_watch.m);
  if (!g_watch.th.joinable()) return;
  uint64_t one = 1;
  (void)!write(g_watch.wake, &one, sizeof one);
  g_watch.th.join();
  // The descriptors are closed only after the join, so the thread never polls a closed one.
  close(g_watch.sock);
  close(g_watch.wake);
  g_watch.sock = g_watch.wake = -1;
}
