// The kernel's link announcements (rtnetlink RTM_NEWLINK / RTM_DELLINK):
// a carrier change of the Ethernet or wireless interface wakes the link
// monitor, so that its normal pass runs at once instead of at the end of its
// 3-second sleep. The pass still makes every observation and every event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One interface as an announcement describes it.
struct LinkNews {
  int index;
  std::string name; // empty when the message carries no name
  bool carrier;     // IFF_LOWER_UP (false for a removed interface)
  bool removed;     // RTM_DELLINK
};

// Decode the link messages of one netlink datagram; other messages, and
// messages cut short, are skipped.
std::vector<LinkNews> lm_decode_link_news(std::span<const uint8_t> bytes);

// Start / stop the watcher thread (a netlink socket of its own). While it
// runs, a change of an interface's carrier for the Ethernet interface
// (eth_id) or the wireless one (wl_id()) calls lm_monitor_wake(); an
// interface that comes or goes calls lm_adapters_changed() and wakes the
// monitor, which then looks the wired adapter up again (docks, USB
// adapters). Starting marks the adapters changed once, for what came
// between the start-up's look-up and the watch. Starting
// again while it runs does nothing. 0, or -1 when the socket cannot be made
// (the monitor then keeps its 3-second pass only).
int lm_link_watch_start();
void lm_link_watch_stop();
