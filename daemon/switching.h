// Automatic switching between profiles.
#pragma once

// Run the switching logic once (the main loop calls it after a link event).
void lm_switch_logic();

// Name of the first non-wireless profile that knows the DHCP server's
// address (in store order). 0 and the name in name_out (128 bytes), or -1.
int lm_search_dhcp_mac(const char *mac, char *name_out);
