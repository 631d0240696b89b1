// Per-user limits of the command path: how often a non-root user may start
// an expensive command (one that holds the dispatcher for seconds), and
// how often a user's refused requests are written to the error log.
// Root is never limited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

using LimitClock = std::chrono::steady_clock;

// Commands that hold the dispatcher: wireless scan, apply, stop, connect.
bool lm_is_expensive(uint32_t code);

// May uid start an expensive command now? Each non-root user has a bucket
// of LM_EXPENSIVE_BURST starts, refilled by one every LM_EXPENSIVE_REFILL.
constexpr int LM_EXPENSIVE_BURST = 3;
constexpr auto LM_EXPENSIVE_REFILL = std::chrono::seconds(10);
bool lm_expensive_allowed(uid_t uid, LimitClock::time_point now = LimitClock::now());

// Log a refused request of uid ("refused command <code> from uid <uid>",
// or the given reason instead of "refused") unless the same line (user,
// command, reason) was logged in the last LM_REFUSAL_LOG_PERIOD; the next
// such line then says how many were left out meanwhile.
constexpr auto LM_REFUSAL_LOG_PERIOD = std::chrono::seconds(10);
void lm_log_refusal(uid_t uid, uint32_t code, const char *reason,
                    LimitClock::time_point now = LimitClock::now());

// Forget every user's state (tests).
void lm_limits_reset();
