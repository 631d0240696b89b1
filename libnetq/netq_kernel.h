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
