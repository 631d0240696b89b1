// Public interface of libnetq: questions about the network adapters and
// the wireless scan. C linkage, so that any program can link or load it.
#pragma once

#include <stddef.h>

#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Process-wide names.
extern char eth_id[32];  // Ethernet interface (filled by the daemon)
extern char m_wl_id[32]; // cached wireless interface name
extern int m_skfd;       // socket of the running wireless scan
extern int s_skfd;       // socket of lm_get_haddr

// Interface names.
const char *wl_id(void);
int lm_get_wl(char *dst);
// The wired adapter: a real Ethernet card (kernel type 1, not wireless, a
// device behind it: no bridge, veth, tun/tap or modem), the settings' choice
// (ethAdapter=) among several, else built-in before USB, then by name.
int lm_get_eth(char *dst, const char *exclude);
// eth_id read and changed under a lock (the daemon changes it when a dock
// comes or goes); dst holds 32 bytes.
void lm_eth_copy(char *dst);
void lm_eth_set(const char *name);
int lm_get_ifname(char *dst, int size, const char *line);

// Addresses and link.
// -1 also when no socket can be opened (the process goes on).
int lm_get_haddr(char *dst, const char *ifname);
int lm_get_ip(LocationProfile *profile, int adapter);
int lm_get_elink(const char *ifname);
int getifelink(const char *ifname);
// Text results live in thread-local buffers: valid until the same thread
// calls the function again.
const char *getifipaddr(const char *ifname);
const char *getifgateway(const char *ifname);
int iw_get_quality(const char *ifname);
int lm_sockets_open(void);
int closeskfd(void);

// System configuration of an adapter.
int lm_getEthInfo(AdapterInfo *info);
int lm_getWlInfo(AdapterInfo *info);
int lm_get_ifinfo(AdapterInfo *eth, AdapterInfo *wl);
int lm_get_vendor(const char *haddr, char *dst, const char *prefix);
int lm_getInfo(AdapterInfo *info, const char *haddr, const char *prefix);
int lm_get_wl_conf(char *dst, const char *ifname);
// Thread-local result, like getifgateway's.
const char *GetDescFromID(const char *ifname);

// Wireless link flag of the daemon (0 in any other process): the value of
// the provider the daemon registers, 0 while none is registered (nullptr
// unregisters).
int lm_get_wllink_mutex(void);
void lm_set_wllink_provider(int (*fn)(void));

// Radios of a kind ("wlan", "bluetooth") in the kernel's rfkill class:
// -1 when there is none, else 1 when one is switched off in software plus 2
// when one is held off by the hardware switch (0 on, 1, 2 or 3), the states
// the programs use.
int lm_rfkill_state(const char *type);

// Wireless scan.
int lm_get_ap_info(AccessPointList *list);

#ifdef __cplusplus
}
#endif
