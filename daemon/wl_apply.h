// Applying a profile to the wireless adapter and taking it down. The
// supplicant part (WPA family) is in wpa.h.
#pragma once

#include "common/records.h"
#include "state.h"
#include "wpa.h"

// Entry point of the command handlers and the switching logic: one apply at
// a time (mutex_apply_profile). On failure wakes the main loop; on success
// records the wireless link as connected and posts the full status. ap (the
// access point the user picked, may be null) only lends its address.
int lm_wl_apply(const LocationProfile *p, const AccessPointEntry *ap);
// The apply itself: 0 or -1.
int do_wl_apply(const LocationProfile *p, const AccessPointEntry *ap);
// Take the wireless adapter down (supplicant disconnected, DHCP client
// ended, address cleared, ESSID off) and forget the wireless profile.
void do_stop_wl();
// Stop the named profile on the adapter(s) its LinkType names: 0, or -1
// for a null or unknown name.
int lm_stop_profile(const char *name);
// Read the radio kill switch (the kernel's rfkill class, else the ipw3945
// driver's files, under the root) and set
// the wireless link flag from it: above 1 radio off (-1), 1 not active (1),
// 0 unchanged. Returns the character read, or -1 when nothing was read.
int get_rf_status();

// The security step for WEP (modes 0, 1) and no encryption (8): ends the
// supplicant, then sets ESSID and key through iwconfig (the key itself
// straight to the driver, never in a command line), " ap " and the access
// point's address when the user picked one.
void iwconfig_security(const LocationProfile &p, const AccessPointEntry *ap);

// A copy of the wireless link flag and the last access-point list, taken
// under mutex_wl.
void lm_get_wl_mutex(WlInfo *dst);

// The progress record of a wireless apply: steps 1..6 in slots 0..5.
void init_wl_applyprogress(ApplyProgress &ap, const LocationProfile &p);

// The link quality reader of the apply (tests replace it; null restores
// iw_get_quality).
using WlQualityReader = int (*)(const char *ifname);
void lm_wl_set_quality_reader(WlQualityReader r);
