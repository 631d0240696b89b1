// Notifications posted by the daemon to the desktop programs.
#pragma once

#include "common/records.h"

// Message 257 with the progress record, to target -1 (or 2).
void post_apply_progress(const ApplyProgress &ap, int target);
// Message 256 for the adapter (0 Ethernet, 1 wireless).
void do_status_change(int adapter);
// Message 255 for the profile current on the adapter.
void do_status_changed_quick(int adapter);
// Message 258 with the DHCP server's address text.
void do_post_mac(const char *mac);
// Messages 512 and 513.
void lock_screen();
void unlock_screen();
// Message 96.
void update_list();
