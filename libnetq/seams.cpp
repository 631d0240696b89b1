#include "seams.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/fileutil.h"
#include "common/paths.h"

extern char **environ;

int debug_mode = 0;

void lm_set_debug(int on) { debug_mode = on ? 1 : 0; }

int dprintf(const char *fmt, ...) {
  if (!debug_mode) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(stderr, fmt, ap);
  va_end(ap);
  return n;
}

// ---------------------------------------------------------------- commands

namespace {
std::mutex g_runner_mutex;
CmdRunner g_runner;
PipeRunner g_pipe_runner;

CmdRunner current_runner() {
  std::lock_guard<std::mutex> l(g_runner_mutex);
  return g_runner;
}
PipeRunner current_pipe_runner() {
  std::lock_guard<std::mutex> l(g_runner_mutex);
  return g_pipe_runner;
}
} // namespace

void lm_set_cmd_runner(CmdRunner r) {
  std::lock_guard<std::mutex> l(g_runner_mutex);
  g_runner = std::move(r);
}

void lm_set_pipe_runner(PipeRunner r) {
  std::lock_guard<std::mutex> l(g_runner_mutex);
  g_pipe_runner = std::move(r);
}

static int spawn_bash(const std::string &cmdline, int out_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  const char *argv[] = {"bash", "-c", cmdline.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/bash", &fa, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

static int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int lm_real_run(const std::string &cmdline) {
  pid_t pid = spawn_bash(cmdline, -1);
  if (pid < 0) return -1;
  return wait_child(pid);
}

int lm_real_run_pipe(const std::string &cmdline, std::string &out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawn_bash(cmdline, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  out.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  return wait_child(pid);
}

std::string lm_cmd_with_suffix(const std::string &cmd) {
  bool quiet_err = debug_mode || cmd.find("echo") != std::string::npos ||
                   cmd.find("cat") != std::string::npos || cmd.find("sed") != std::string::npos ||
                   cmd.find("ifstatus") != std::string::npos;
  return cmd + (quiet_err ? " 2>/dev/null" : " &>/dev/null");
}

std::string lm_mask(std::string text, const std::vector<std::string> &secrets) {
  for (const auto &s : secrets) {
    if (s.empty()) continue;
    size_t pos = 0;
    while ((pos = text.find(s, pos)) != std::string::npos) {
      text.replace(pos, s.size(), "******");
      pos += 6;
    }
  }
  return text;
}

static int run_line(const std::string &line) {
  CmdRunner r = current_runner();
  return r ? r(line) : lm_real_run(line);
}

int execCmdMasked(const std::string &cmd, const std::vector<std::string> &secrets) {
  if (cmd.empty()) return -1;
  std::string line = lm_cmd_with_suffix(cmd);
  dprintf("execCmd: %s\n", lm_mask(line, secrets).c_str());
  return run_line(line);
}

int execCmd(const std::string &cmd) { return execCmdMasked(cmd, {}); }

int execCmdDetached(const std::string &cmd) {
  if (cmd.empty()) return -1;
  std::string line = lm_cmd_with_suffix(cmd) + " &";
  dprintf("execCmd: %s\n", line.c_str());
  return run_line(line) == 0 ? 0 : -1;
}

int execCmd(const char *cmd) {
  if (!cmd || !*cmd) return -1;
  return execCmd(std::string(cmd));
}

int execCmdRead(const std::string &cmd, std::string &out) {
  out.clear();
  if (cmd.empty()) return -1;
  dprintf("execCmdRead: %s\n", cmd.c_str());
  PipeRunner r = current_pipe_runner();
  return r ? r(cmd, out) : lm_real_run_pipe(cmd, out);
}

// ---------------------------------------------------------------- error log

void LogErr(const char *tag, const char *fmt, ...) {
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof msg, fmt ? fmt : "", ap);
  va_end(ap);

  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%d:%d:%d-%d:%d:%d", tmv.tm_year + 1900, tmv.tm_mon + 1,
           tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);

  std::string path = lm_path(LM_ERRORLOG_FILE);
  std::string line = std::string(tag ? tag : "") + "\t\t" + stamp + "\t" + msg + "\n";
  lm_errorlog_rotate(path, line.size());
  std::string text;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    text = std::string("lumetra\t\t") + stamp + "\tfirst times run lm\n";
  }
  text += line;
  dprintf("LogErr:%s", text.c_str());
  lm_syslog_send(tag ? tag : "", msg);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n = write(fd, text.data(), text.size());
  (void)n;
  close(fd);
}

// ---------------------------------------------------------------- time

void StopSignal::request() {
  {
    std::lock_guard<std::mutex> l(m);
    stop = true;
  }
  cv.notify_all();
}

void StopSignal::reset() {
  std::lock_guard<std::mutex> l(m);
  stop = false;
  woken = false;
}

void StopSignal::wake() {
  {
    std::lock_guard<std::mutex> l(m);
    woken = true;
  }
  cv.notify_all();
}

bool StopSignal::requested() {
  std::lock_guard<std::mutex> l(m);
  return stop;
}

namespace {
thread_local StopSignal *t_stop = nullptr;
std::mutex g_sleeper_mutex;
Sleeper g_sleeper;
} // namespace

void lm_set_thread_stop(StopSignal *s) { t_stop = s; }
StopSignal *lm_thread_stop() { return t_stop; }
bool lm_stop_requested() { return t_stop && t_stop->requested(); }

void lm_set_sleeper(Sleeper s) {
  std::lock_guard<std::mutex> l(g_sleeper_mutex);
  g_sleeper = std::move(s);
}

bool lm_sleep_ms(unsigned ms) {
  Sleeper s;
  {
    std::lock_guard<std::mutex> l(g_sleeper_mutex);
    s = g_sleeper;
  }
  if (s) return s(ms) && !lm_stop_requested();
  StopSignal *sig = t_stop;
  if (!sig) {
    struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return true;
  }
  std::unique_lock<std::mutex> l(sig->m);
  return !sig->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return sig->stop; });
}

static Sleeper current_sleeper() {
  std::lock_guard<std::mutex> l(g_sleeper_mutex);
  return g_sleeper;
}

bool lm_nap_ms(unsigned ms) {
  StopSignal *sig = t_stop;
  if (current_sleeper() || !sig) return lm_sleep_ms(ms);
  std::unique_lock<std::mutex> l(sig->m);
  sig->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return sig->stop || sig->woken; });
  sig->woken = false;
  return !sig->stop;
}

bool lm_wait_until(unsigned ms, const std::function<bool()> &done) {
  // Short slices first: what is waited for is usually gone within a few
  // milliseconds. The time is counted in the slices asked for, so that a
  // replaced sleeper sees the same slices without real time passing.
  unsigned waited = 0;
  for (unsigned slice = 2; !done(); slice = std::min(slice * 2, 50u)) {
    if (waited >= ms) return false;
    unsigned step = std::min(slice, ms - waited);
    if (!lm_sleep_ms(step)) return false;
    waited += step;
  }
  return true;
}

// ---------------------------------------------------------------- files

int writefile(const char *path, const void *data, size_t len, unsigned mode) {
  if (!path) return -1;
  if (lm_replace_file(path, data, len, static_cast<mode_t>(mode)) != 0) {
    LogErr("write file", "can not write file '%s'", path);
    return -1;
  }
  return 0;
}
