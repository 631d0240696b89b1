// Placeholder until the probe exists.
#include "dhcp_probe.h"

int lm_get_dhcp_srcmac(char *, const char *) { return -1; }
