// Recognising a wired network: the hardware address of its DHCP server,
// learnt with one DHCPDISCOVER probe. The socket side lives here; the
// frames are built and read in dhcp_frame.h.
#pragma once

// 0 and twelve lower-case hex digits in dst (at least 13 bytes) when a DHCP
// server answered on the interface; -1 otherwise. Probes do not overlap (a
// second caller waits for the first). Every wait returns early, with -1,
// when the calling thread's stop signal is raised.
int lm_get_dhcp_srcmac(char *dst, const char *ifname);

// Opens the probe's packet socket on ifname, reads the interface's hardware
// address into hw (6 bytes) and binds the socket to the interface. The
// socket, or -1 (nothing left open) when the interface does not exist or
// any step fails.
int init_socket(const char *ifname, unsigned char hw[6]);

// Waits until socket s is readable, at most timeout_us microseconds:
// 0 when readable (out = 0), 1 on time-out (out = -1), -1 when the wait
// failed or the calling thread is being stopped (out unchanged).
int peekfd(int s, long timeout_us, int *out);

// Waits of the probe, in milliseconds.
constexpr unsigned LM_DHCP_SEND_WAIT_MS = 4000;   // after each of the two sends
constexpr unsigned LM_DHCP_READ_WAIT_MS = 2000;   // for each next frame
constexpr unsigned LM_DHCP_READ_LIMIT_MS = 20000; // whole reading phase
