/*
 * Sends requests to the daemon over the bus library and shows the progress notifications an apply
 * sends. client_request puts a 4-byte code in front of the payload, turns a failed exchange's
 * errno into the CL_* pseudo statuses or ST_TIMEOUT, and remembers the seconds of the last ST_BUSY
 * answer. progress_start resets the shared progress state under its mutex and reconnects with
 * on_notification as callback. on_notification filters MSG_APPLY_PROGRESS records by profile,
 * prints the steps that changed and wakes progress_finish. progress_finish waits briefly for a
 * finished record and then reconnects without a callback. client_init must run first, and
 * progress_start and progress_finish must bracket a request.
 */
#include "lmctl_client.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "lmctl_format.h"

namespace {

std::string g_lock, g_sock;

struct ProgressState {
  std::mutex m;
  std::condition_variable cv;
  ProgressView view;
  bool active = false;
  ApplyProgress last{};
  bool seen = false;
  int printed[6]; // per slot: -2 nothing, 0 start printed, 1/-1 final printed
  bool partial = false; // a started line without its end is on the terminal
};
// Allocated and never deleted, so the state stays usable during program exit.
ProgressState &g_prog = *new ProgressState;

// A record is finished when any of its first min(StepCount, 6) steps failed or the last of them is
// done. A zeroed record (StepCount 0) never counts, so progress_finish waits the full 500 ms when
// no record arrived.
bool finished(const ApplyProgress &ap) {
  int n = std::min<int>(ap.StepCount, 6);
  if (n == 0) return false;
  for (int i = 0; i < n; ++i)
    if (ap.Steps[i].state == STEP_FAILED) return true;
  return ap.Steps[n - 1].state == STEP_DONE;
}

// Print what changed since the last record (called with g_prog.m held).
void show_changes(const ApplyProgress &ap) {
  const int n = std::min<int>(ap.StepCount, 6);
  const bool tty = g_prog.view.terminal;
  for (int i = 0; i < n; ++i) {
    const int state = ap.Steps[i].state;
    // A step counts as started once CurrentStep has reached it or it has left pending. The first
    // step not started ends the loop, so later steps stay unprinted.
    const bool started = i <= ap.CurrentStep || state != STEP_PENDING;
    if (!started) break;
    const std::string line = format_progress_line(ap, i);
    if (state == STEP_PENDING) {
      // Only on a terminal is a running step's line printed, once and without a newline, so that
      // its ending can be appended to the same line. Off a terminal nothing appears until the step
      // ends.
      if (tty && g_prog.printed[i] == -2) {
        fprintf(stderr, "%s", line.c_str());
        g_prog.printed[i] = 0;
        g_prog.partial = true;
      }
      continue;
    }
    if (g_prog.printed[i] == 1 || g_prog.printed[i] == -1) continue;
    const char *end = state == STEP_DONE ? "done" : "failed";
    // Example: step 2 is printed as "line" while pending on a terminal, and its done record then
    // adds only " done\n". Off a terminal, or with no start printed, the whole line is written
    // with its ending.
    if (tty && g_prog.printed[i] == 0) fprintf(stderr, " %s\n", end);
    else fprintf(stderr, "%s %s\n", line.c_str(), end);
    g_prog.partial = false;
    // The stored final state keeps repeated records from printing the same step again.
    g_prog.printed[i] = state;
  }
  fflush(stderr);
}

void on_notification(const char *data, int len) {
  uint32_t code = 0;
  if (len < 4) return;
  memcpy(&code, data, 4);
  // Records shorter than a whole MsgApplyProgress are dropped; memcpy reads the packed bytes
  // without alignment demands.
  if (code != MSG_APPLY_PROGRESS || len < static_cast<int>(sizeof(MsgApplyProgress))) return;
  MsgApplyProgress msg;
  memcpy(&msg, data, sizeof msg);
  std::lock_guard<std::mutex> g(g_prog.m);
  // Notifications outside the progress_start / progress_finish window are ignored.
  if (!g_prog.active) return;
  const std::string name = lm_get_text(msg.progress.ProfileName);
  if (!g_prog.view.name.empty() && name != g_prog.view.name) return;
  if (g_prog.seen && name != lm_get_text(g_prog.last.ProfileName)) {
    // Another profile's apply (connect may go through a second request).
    for (int &p : g_prog.printed) p = -2;
  }
  if (g_prog.view.show) show_changes(msg.progress);
  g_prog.last = msg.progress;
  g_prog.seen = true;
  g_prog.cv.notify_all();
}

} // namespace

void client_init(const std::string &lock_path) {
  g_lock = lock_path;
  g_sock = lock_path + ".sock";
  // Later reconnections in progress_start and progress_finish reuse g_lock, so this must run
  // before them.
  Com_Initialize(5, g_lock.c_str(), nullptr, 0);
}

const std::string &client_socket() { return g_sock; }

namespace {
uint32_t g_busy_seconds = 1; // of the last ST_BUSY answer
} // namespace

uint32_t client_request(uint32_t code, const void *payload, size_t plen, void *reply, size_t rlen,
                        int wait_s) {
  std::vector<char> req(4 + plen);
  memcpy(req.data(), &code, 4);
  if (plen) memcpy(req.data() + 4, payload, plen);
  // The reply is prefilled with ST_TIMEOUT, so a caller that reads its status word after a failed
  // exchange sees a timeout and not stale bytes.
  uint32_t status = ST_TIMEOUT;
  memcpy(reply, &status, 4);
  // Cleared so that the mapping below sees only what this exchange set.
  errno = 0;
  int n = SendandRetriveMsg(0, wait_s, static_cast<int>(req.size()), req.data(),
                            static_cast<int>(rlen), reply);
  if (n < 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return CL_NOT_RUNNING;
    if (errno == ETIMEDOUT) return ST_TIMEOUT;
    if (errno == EACCES) return CL_NO_ACCESS;
    return CL_NO_REPLY;
  }
  // A reply without a full status word counts as no reply.
  if (n < 4) return CL_NO_REPLY;
  memcpy(&status, reply, 4);
  // Only a busy answer updates the wait; otherwise the previous value, initially 1, stays.
  if (status == ST_BUSY) g_busy_seconds = lm_busy_seconds(reply, static_cast<size_t>(n));
  return status;
}

uint32_t client_busy_seconds() {
  return g_busy_seconds;
}

uint32_t client_name_request(uint32_t code, const std::string &name, void *reply, size_t rlen,
                             int wait_s) {
  char field[LM_NAME_LEN];
  // The name always travels as the whole LM_NAME_LEN field.
  lm_set_text(field, sizeof field, name);
  return client_request(code, field, sizeof field, reply, rlen, wait_s);
}

void progress_start(const ProgressView &view) {
  {
    std::lock_guard<std::mutex> g(g_prog.m);
    g_prog.view = view;
    g_prog.active = true;
    g_prog.seen = false;
    g_prog.partial = false;
    memset(&g_prog.last, 0, sizeof g_prog.last);
    for (int &p : g_prog.printed) p = -2;
  }
  // A client with a callback gets what the daemon posts to every program
  // over its own connection (no UDP port is taken from the desktop ones).
  Com_Finalize();
  // Reconnecting with a callback routes the daemon's notifications to on_notification.
  Com_Initialize(5, g_lock.c_str(), static_cast<NotifyCallback>(on_notification), 0);
}

ApplyProgress progress_finish() {
  ApplyProgress last;
  {
    std::unique_lock<std::mutex> g(g_prog.m);
    // The last record may still be on its way when the reply arrives.
    g_prog.cv.wait_for(g, std::chrono::milliseconds(500), [] { return finished(g_prog.last); });
    g_prog.active = false;
    // A started line with no ending gets its newline, so later output starts on a fresh line.
    if (g_prog.partial) fputc('\n', stderr);
    g_prog.partial = false;
    last = g_prog.last;
  }
  Com_Finalize();
  Com_Initialize(5, g_lock.c_str(), nullptr, 0);
  return last;
}
