// The one kernel request of the interface queries that tests need to
// script: the Ethernet link request. Everything else is tested against the
// real kernel in the namespace rig.
#pragma once

#include <functional>

struct ifreq;

// Issues SIOCETHTOOL with the ifreq (whose ifr_data points at a struct
// ethtool_value) on the socket fd; returns like ioctl.
using GlinkCall = std::function<int(int fd, struct ifreq *ifr)>;

// Replace the request (an empty function restores the real ioctl).
void lm_set_glink_call(GlinkCall call);

// The running scan's socket (m_skfd) is shared with closeskfd, which
// another thread may call: a scan takes it (it becomes m_skfd) and gives it
// back (closed once, by its owner); closeskfd meanwhile leaves a dead
// socket in its place instead of closing it.
void lm_scan_socket_take(int fd);
void lm_scan_socket_give_back(int fd);
