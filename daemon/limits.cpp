/*
 * Keeps three tables under one mutex: a token bucket of expensive starts per uid, the last log
 * time and count of lines left out per user, command and reason, and each user's line count in the
 * current period. Entries appear on first use, and only lm_limits_reset removes them. Root skips
 * the bucket and the per-user line cap, but its lines still go through the per-line throttle.
 */
#include "limits.h"

#include <map>
#include <string>
#include <tuple>
#include <mutex>

#include "common/proto.h"
#include "libnetq/seams.h"

namespace {

struct Bucket {
  // A new user starts with a full bucket, so its first three expensive starts pass at once.
  double tokens = LM_EXPENSIVE_BURST;
  LimitClock::time_point refilled{};
};
struct LogState {
  LimitClock::time_point last_line{};
  unsigned left_out = 0;
};
// Lines of one user in the current period, over all commands and reasons.
struct UserLines {
  LimitClock::time_point period_start{};
  int lines = 0;
};

// An entry per user (and per user, command and reason) that met a limit:
// bounded by the few users and commands there are.
std::mutex g_m;
std::map<uid_t, Bucket> g_buckets;
std::map<std::tuple<uid_t, uint32_t, std::string>, LogState> g_logs;
std::map<uid_t, UserLines> g_user_lines;

} // namespace

bool lm_is_expensive(uint32_t code) {
  return code == CMD_FINDWL || code == CMD_APPLYPFILE || code == CMD_STOPPFILE ||
         code == CMD_CONNECT_WIRELESS || code == CMD_GETSYSPFILE;
}

bool lm_expensive_allowed(uid_t uid, LimitClock::time_point now, uint32_t *retry_s) {
  if (uid == 0) return true;
  std::lock_guard<std::mutex> l(g_m);
  Bucket &u = g_buckets[uid];
  // A fresh bucket's refill time is set to now, so no time before the user's first request counts
  // as refill.
  if (u.refilled == LimitClock::time_point{}) u.refilled = now;
  const double per = std::chrono::duration<double>(LM_EXPENSIVE_REFILL).count();
  // Refill is one token per LM_EXPENSIVE_REFILL. For example, 0.4 tokens and 3 s elapsed give 0.4
  // + 3/10 = 0.7, still under one, so the wait is (1 - 0.7) × 10 = 3 s.
  u.tokens += std::chrono::duration<double>(now - u.refilled).count() / per;
  if (u.tokens > LM_EXPENSIVE_BURST) u.tokens = LM_EXPENSIVE_BURST;
  u.refilled = now;
  if (u.tokens < 1.0) {
    if (retry_s) {
      double wait = (1.0 - u.tokens) * per;
      uint32_t s = static_cast<uint32_t>(wait);
      // Rounding up keeps the retry hint from ever being shorter than the real wait.
      if (static_cast<double>(s) < wait) ++s;
      *retry_s = s ? s : 1;
    }
    return false;
  }
  u.tokens -= 1.0;
  return true;
}

void lm_log_refusal(uid_t uid, uint32_t code, const char *reason, LimitClock::time_point now) {
  unsigned left_out;
  {
    std::lock_guard<std::mutex> l(g_m);
    auto [it, fresh] = g_logs.try_emplace({uid, code, reason ? reason : ""});
    LogState &u = it->second;
    // A key seen for the first time always logs; a known one logs at most once per period.
    if (!fresh && now - u.last_line < LM_REFUSAL_LOG_PERIOD) {
      ++u.left_out;
      return;
    }
    if (uid != 0) {
      UserLines &all = g_user_lines[uid];
      if (all.period_start == LimitClock::time_point{} ||
          now - all.period_start >= LM_REFUSAL_LOG_PERIOD) {
        all.period_start = now;
        all.lines = 0;
      }
      if (all.lines >= LM_REFUSAL_LINES_PER_USER) {
        // Counted: this line's own entry reports it with its next line.
        ++u.left_out;
        return;
      }
      ++all.lines;
    }
    u.last_line = now;
    left_out = u.left_out;
    u.left_out = 0;
  }
  const char *why = reason ? reason : "refused";
  if (left_out > 0)
    LogErr("command", "%s command %u from uid %u (and %u more times since the last line)",
           why, code, static_cast<unsigned>(uid), left_out);
  else
    LogErr("command", "%s command %u from uid %u", why, code, static_cast<unsigned>(uid));
}

void lm_limits_reset() {
  std::lock_guard<std::mutex> l(g_m);
  g_buckets.clear();
  g_logs.clear();
  g_user_lines.clear();
}
