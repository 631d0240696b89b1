// The system seams shared by the daemon and the library: debug traces,
// the command runner, the error log and every sleep or bounded wait.
// Tests replace the runner and the sleeper in-process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstdarg>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- traces

// 1 when the program was started with "-d": traces go to stderr and
// command output is no longer silenced.
extern "C" int debug_mode;
void lm_set_debug(int on);

// printf-style debug trace (the bus's trace function). An overload of the
// C library's dprintf(int fd, ...), told apart by its first argument.
int dprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------- commands

// Runs a full command line (suffix included) and returns its wait status.
using CmdRunner = std::function<int(const std::string &cmdline)>;
// Runs a command line and collects its standard output.
using PipeRunner = std::function<int(const std::string &cmdline, std::string &out)>;

// Replace the runners (an empty function restores the real ones).
void lm_set_cmd_runner(CmdRunner r);
void lm_set_pipe_runner(PipeRunner r);

// The real runners: /bin/bash -c, so that the bash syntax of the command
// lines (&>) means what it says.
int lm_real_run(const std::string &cmdline);
int lm_real_run_pipe(const std::string &cmdline, std::string &out);

// Run a command: appends " 2>/dev/null" in debug mode or when the command
// contains "echo", "cat", "sed" or "ifstatus", else " &>/dev/null"; traces
// it; returns the wait status, or -1 for an empty command.
int execCmd(const char *cmd);
int execCmd(const std::string &cmd);
// The same, tracing the line with each secret (as it appears in the line)
// replaced by "******".
int execCmdMasked(const std::string &cmd, const std::vector<std::string> &secrets);
// Start a command and do not wait for it: the line with its suffix and
// " &" (bash starts it in the background and returns at once; the command
// is then nobody's child to wait for). For outside scripts whose outcome
// nothing depends on. 0 once started, or -1.
int execCmdDetached(const std::string &cmd);
// The suffix rule alone.
std::string lm_cmd_with_suffix(const std::string &cmd);
// Mask secrets in a text.
std::string lm_mask(std::string text, const std::vector<std::string> &secrets);

// Run a command and read its standard output (no suffix is appended).
int execCmdRead(const std::string &cmd, std::string &out);

// ---------------------------------------------------------------- error log

// Append one dated line to the error log; never fails towards the caller.
// The line also goes to the system log (lm_syslog_send), and the file is
// rotated before it would grow past LM_ERRORLOG_MAX.
void LogErr(const char *tag, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The error log file at path becomes path.1 (replacing an older copy) when
// incoming more bytes would take it past LM_ERRORLOG_MAX.
void lm_errorlog_rotate(const std::string &path, size_t incoming);
// One line for the system log socket: "<27>Mon dd hh:mm:ss ident[pid]: tag:
// message" (facility daemon, level err), line breaks of the message made
// blanks.
std::string lm_syslog_line(const char *ident, int pid, const std::string &tag,
                           const std::string &msg, time_t when);
// Send tag and message to the system log socket /dev/log (below the root);
// nothing happens when there is none or it is busy.
void lm_syslog_send(const std::string &tag, const std::string &msg);

// ---------------------------------------------------------------- time

// A stop request that wakes every wait of the thread it belongs to.
// A wake-up ends the thread's current (or next) lm_nap_ms early without
// stopping it.
struct StopSignal {
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  bool woken = false;
  void request();
  void reset();
  bool requested();
  void wake();
};

// The stop signal of the calling thread (nullptr when it has none).
void lm_set_thread_stop(StopSignal *s);
StopSignal *lm_thread_stop();
bool lm_stop_requested();

// Sleep for ms milliseconds; returns early (false) when the thread's stop
// signal is raised. true when the whole time passed.
bool lm_sleep_ms(unsigned ms);
inline bool lm_sleep_s(unsigned s) { return lm_sleep_ms(s * 1000u); }

// Like lm_sleep_ms, but a wake-up of the thread's stop signal (wake())
// also ends it, with true; the wake-up is used up.
bool lm_nap_ms(unsigned ms);

// Wait at most ms milliseconds for done() to become true, testing it
// after each short sleep (lm_sleep_ms, 50 ms at most): true as soon as it
// is (at once, without sleeping, when it already is), false when the
// sleeps add up to ms or the thread's stop signal is raised.
bool lm_wait_until(unsigned ms, const std::function<bool()> &done);

// Replace the sleeper (tests record the requested times and return at once).
using Sleeper = std::function<bool(unsigned ms)>;
void lm_set_sleeper(Sleeper s);

// ---------------------------------------------------------------- files

// Replace a file's whole content atomically with the given mode.
// 0, or -1 with the error log line "can not write file '%s'".
int writefile(const char *path, const void *data, size_t len, unsigned mode);
