// The firewall a profile asks for: the distribution's firewall script,
// started during an apply. A firewall that does not come up is an error the
// user hears of, not a silent gap.
#pragma once

// Run "/sbin/SuSEfirewall2 start" (below the root). 0 when it succeeded;
// otherwise one error-log line under "firewall" with the exit status, and
// -1 (the apply then fails its settings step).
int lm_firewall_start();
