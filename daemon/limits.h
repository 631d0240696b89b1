// Per-user limits of the command path: how often a non-root user may start
// an expensive command (one that holds the dispatcher for seconds), and
// how often a user's refused requests are written to the error log.
// Root is never limited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

using LimitClock = std::chrono::steady_clock;

// Commands that hold the dispatcher: wireless scan, apply, stop, connect,
// and the system capture (it reads the system's files and runs tools).
bool lm_is_expensive(uint32_t code);

// May uid start an expensive command now? Each non-root user has a bucket
// of LM_EXPENSIVE_BURST starts, refilled by one every LM_EXPENSIVE_REFILL.
// When not, *retry_s (if given) is the number of whole seconds until the
// next start is allowed (at least 1).
constexpr int LM_EXPENSIVE_BURST = 3;
constexpr auto LM_EXPENSIVE_REFILL = std::chrono::seconds(10);
bool lm_expensive_allowed(uid_t uid, LimitClock::time_point now = LimitClock::now(),
                          uint32_t *retry_s = nullptr);

// Log a refused request of uid ("refused command <code> from uid <uid>",
// or the given reason instead of "refused") unless the same line (user,
// command, reason) was logged in the last LM_REFUSAL_LOG_PERIOD; the next
// such line then says how many were left out meanwhile. Besides, a user's
// lines of all commands and reasons together are at most
// LM_REFUSAL_LINES_PER_USER per period, so that one user's stream of
// different refusals cannot rotate the error log (and the lines that
// recorded that user) away. Root's lines are never held back.
constexpr auto LM_REFUSAL_LOG_PERIOD = std::chrono::seconds(10);
constexpr int LM_REFUSAL_LINES_PER_USER = 8;
void lm_log_refusal(uid_t uid, uint32_t code, const char *reason,
                    LimitClock::time_point now = LimitClock::now());

// Forget every user's state (tests).
void lm_limits_reset();
