// Recognising a wired network: the hardware address of its DHCP server,
// learnt with one DHCPDISCOVER probe.
#pragma once

// 0 and twelve lower-case hex digits in dst (at least 13 bytes) when a DHCP
// server answered on the interface; -1 otherwise.
int lm_get_dhcp_srcmac(char *dst, const char *ifname);
