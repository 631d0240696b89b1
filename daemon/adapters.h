// The adapters the daemon works on: which interface is the wired one and
// which the wireless one, and the one rule for a kind the machine lacks.
#pragma once

#include <optional>
#include <string>

enum AdapterKind { ADAPTER_ETH = 0, ADAPTER_WL = 1 };

// The interface of a kind, or nothing when the machine has none. Callers
// run nothing for a missing adapter (no command line ever names an empty
// interface) and answer failure where the request was about that adapter.
std::optional<std::string> lm_adapter(int kind);
// The wired adapter's name now ("" when there is none).
std::string lm_eth();

// Look the wired adapter up again (lm_get_eth, the wireless one excluded)
// and make it eth_id. A newly found adapter is brought up, so that its
// carrier can be seen, and the status record names it. true when eth_id
// changed.
bool lm_refresh_eth();

// The kernel announced an interface that came or went (a dock, a USB
// adapter): the next monitor pass looks the wired adapter up again.
void lm_adapters_changed();
// Whether an announcement came since the last call (and forget it).
bool lm_take_adapters_changed();
