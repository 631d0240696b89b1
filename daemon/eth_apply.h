// Applying a profile to the Ethernet adapter and taking it down, the DNS
// and static-address setters shared with the wireless apply, the readers of
// the system's TCP/IP and DNS settings.
#pragma once

#include <string>

#include "common/records.h"

// The progress record of an Ethernet apply: steps 0, 2, 5, 6, all pending.
void init_eth_applyprogress(ApplyProgress &ap, const LocationProfile &p);

// Entry point of the command handlers and the switching logic: one apply at
// a time (mutex_apply_profile). 0 on success, -1 on failure.
int lm_eth_apply(const LocationProfile *p);
// The apply itself: 0 or -1.
int do_eth_apply(const LocationProfile *p);
// Take the Ethernet adapter down (and end its DHCP client).
void do_stop_eth();

// Static address on an interface: address, netmask, default route. The
// result of the last command.
int lm_ip_config(const char *ifname, const LocationProfile *p);
// Write the profile's DNS servers and search list through modify_resolvconf.
void lm_set_dns_config(const LocationProfile *p);
// The DHCP client's command line for an apply on either adapter (ifword:
// the interface as one shell word). A profile with DNS settings of its own
// (AutoDns 0) keeps them: dhcpcd is told not to run its resolv.conf hook,
// which would replace them with the lease's.
std::string lm_dhcpcd_line(int timeout, const std::string &ifword, const LocationProfile &p);
// The options the daemon adds to the DHCP client's line (see
// docs/decisions.md, "DHCP start on a known network").
std::string lm_dhcpcd_fast_options();
// Whether an interface has an IPv4 address (the stop clears one with
// "ifconfig <if> 0.0.0.0" only then). Replaceable for tests; nullptr
// restores the kernel query.
using AddrReader = bool (*)(const char *ifname);
void lm_set_addr_reader(AddrReader r);
// Whether an interface is up (administratively: IFF_UP); the apply runs
// "ifconfig <if> up" only when it is not. Replaceable like the above.
using UpReader = bool (*)(const char *ifname);
void lm_set_up_reader(UpReader r);
// Read /etc/resolv.conf into the profile's DNS servers and search list.
void lm_get_dns_config(LocationProfile *p);
// Read the system's configuration of an adapter (non-zero: Ethernet, zero:
// wireless) into the profile's TCP/IP settings. 0, or -1 (nothing changed).
int lm_get_tcpip(LocationProfile *p, int adapter);
// For a DHCP profile: Gateway from the routing table of the Ethernet
// (adapter non-zero) or wireless interface; 0, or -1 for a null profile.
int lm_get_gateway(LocationProfile *p, int adapter);
// For a DHCP profile: wait (three tries, one second apart) for an address on
// the adapter (1 wireless, else Ethernet), stored into p->IpAddress.
// 0 with an address or for a static profile, 2 without one, -1 for null.
int have_right_ip(LocationProfile *p, int adapter);
// The same question answered at once: one look at the adapter, no wait and
// no error-log line. For the daemon's answers to read requests, which must
// never sleep; the apply paths wait with have_right_ip.
int have_ip_now(LocationProfile *p, int adapter);

// The apply-both rule for automatic profiles: 0 or -1. ap: the access point
// the user picked, for the wireless apply (may be null).
int do_apply_both(const LocationProfile *p, const AccessPointEntry *ap = nullptr);
