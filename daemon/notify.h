// Notifications posted by the daemon to the desktop programs. Every sender
// builds one record and posts it with PostMsg; none waits for a receiver.
#pragma once

#include "common/records.h"

// Message 257 with the progress record, to target -1 (or 2 on the no-link
// failure of an apply).
void post_apply_progress(const ApplyProgress &ap, int target);
// Message 256 for the adapter (0 Ethernet, 1 wireless): the status record
// with the current profile. Nothing without a current profile.
void do_status_change(int adapter);
// Message 255 for the profile current on the adapter (0 Ethernet,
// 1 wireless, other: the current profile). Nothing when the adapter has no
// profile, when another profile is the current one, or while starting up.
void do_status_changed_quick(int adapter);
// Message 254 with the wireless link quality, to lm's main window.
void post_quality(int quality);
// Message 258 with the DHCP server's address text, to lmback.
void do_post_mac(const char *mac);
// Messages 512 and 513, to lm's main window.
void lock_screen();
void unlock_screen();
// Message 96, to the profile-list receiver.
void update_list();
