// What the user of this desktop program may change (see docs/rights.md):
// managers (root and the members of the group lumetra) everything, others
// nothing but apply and disconnect where the settings allow it. Windows ask
// IsManager() to open read-only, and call ShowIfNotAllowed() after a failed
// request so that a refusal is never silent.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Is the user of this program a manager? (effective uid 0, or the group
// lumetra among the process's groups.)
bool IsManager();
// Tests: pretend to be (or not to be) a manager; nothing restores the real
// answer.
void SetManagerOverride(std::optional<bool> manager);

// "Only members of the group lumetra may change location profiles".
QString NotAllowedMessage();
// The one line a read-only window shows.
QString ReadOnlyNote();

// "busy, try again in N s": the daemon's per-user limit of scans, applies,
// stops, connects and captures, which is no question of rights.
QString BusyMessage(uint32_t seconds);

// When the last request was refused ("not allowed") or held back by the
// per-user limit ("busy"), says so in a message box and returns true;
// otherwise does nothing and returns false.
bool ShowIfNotAllowed();
