/*
 * Drives the network-namespace rig script from tests and runs code inside the rig. Rig::Up runs
 * the script's "up", takes the rig id from the last output line and calls LoadInfo, which parses
 * the script's "info" into paths, the holder pid and the networks. Run and Start execute shell
 * commands through the script's "exec", Call forks into the holder's namespaces to run a function
 * there, and Down kills the processes Start left running before it runs "down". Child output
 * passes through spawn and collect, and collect kills the whole process group when the time runs
 * out. RigTest skips when Unavailable gives a reason, brings the rig up, and prints the rig's logs
 * when a test fails.
 */
#include "rig.h"
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

// Passed to posix_spawnp so spawned programs inherit the test's environment.
extern char **environ;

namespace lmrig {

namespace {

using Clock = std::chrono::steady_clock;

// Appended after the rig root's sbin directories to form PATH inside Call.
const char *kLaptopPathTail = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Spawn argv in a new process group with stdin from /dev/null and stdout and
// stderr on out_fd.
pid_t spawn(const std::vector<std::string> &argv, int out_fd) {
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  // posix_spawnp needs a null-terminated argv of char pointers.
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Reading /dev/null keeps children from waiting on terminal input.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 2);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  // Process group id 0 means the child's own pid, so kill(-pid) also reaches the helpers it
  // starts.
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&at, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, &at, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  // The spawn error number is dropped; callers only see -1.
  return rc == 0 ? pid : -1;
}

// Collect the output of pid from fd until it exits (or the time runs out, in
// which case its process group is killed). Output that background children
// write after the process ended is not waited for.
Result collect(pid_t pid, int fd, int timeout_s) {
  Result r;
  auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  bool exited = false, eof = false;
  int st = 0;
  char buf[4096];
  for (;;) {
    // Reaped without blocking, so reading can go on while the process runs.
    if (!exited && waitpid(pid, &st, WNOHANG) == pid) exited = true;
    if (!eof) {
      pollfd p{fd, POLLIN, 0};
      // Waits up to 50 ms while the process runs; after it exits, only output that is already
      // readable is taken.
      int n = poll(&p, 1, exited ? 0 : 50);
      if (n > 0) {
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) {
          r.out.append(buf, static_cast<size_t>(k));
          // Reads again at once while data keeps coming.
          continue;
        }
        // End of file, or any error other than EINTR, stops reading.
        if (k == 0 || errno != EINTR) eof = true;
      } else if (exited) {
        // The process has ended and nothing is readable, so the loop stops even if background
        // children still hold the pipe open.
        break;
      }
    } else if (exited) {
      break;
    } else {
      // Output is finished but the process is still alive: it is polled again 20 ms later.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited && Clock::now() > deadline) {
      // The group is killed first, then the pid itself in case it left the group; the blocking
      // waitpid repeats on EINTR.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      exited = true;
      r.timed_out = true;
      break;
    }
  }
  r.status = st;
  return r;
}

// Host pids of the children of pid.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  // The kernel's list of children of the main thread; when it is empty or cannot be read, the
  // /proc scan below finds the children instead.
  std::string text =
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::istringstream in(text);
  pid_t c;
  while (in >> c)
    out.push_back(c);
  if (!out.empty()) return out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    char *end = nullptr;
    long p = strtol(e->d_name, &end, 10);
    // Skips entries whose names are not positive decimal numbers.
    if (!end || *end || p <= 0) continue;
    std::string st = ReadFile(std::string("/proc/") + e->d_name + "/stat");
    // The command name may hold blanks or parentheses, so parsing starts after the last ')', where
    // the state and then the parent pid follow.
    size_t rp = st.rfind(')');
    if (rp == std::string::npos) continue;
    char state;
    long ppid = 0;
    if (sscanf(st.c_str() + rp + 1, " %c %ld", &state, &ppid) == 2 && ppid == pid)
      out.push_back(static_cast<pid_t>(p));
  }
  closedir(d);
  return out;
}

// The program a process runs ("" when it is gone or a zombie).
std::string exe_of(pid_t pid) {
  char buf[4096];
  // readlink adds no NUL, so the returned length bounds the string.
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string trim(std::string s) {
  // Trims newlines, blanks and carriage returns at the end but only blanks at the start: "  abc
  // \n" gives "abc".
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r'))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ')
    ++i;
  return s.substr(i);
}

} // namespace

int Result::code() const {
  if (status < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal maps to 128 plus the signal number: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void OpenToUsers(const Rig &rig, std::string_view abs) {
  const std::string base = rig.dir().substr(0, rig.dir().rfind('/'));
  // A base of one character or none would make chmod climb to the filesystem root, so nothing is
  // done then.
  if (base.size() < 2) return;
  // Starting from the full path, each pass drops the last component, and the loop ends once the
  // path no longer starts with the parent of the rig's directory.
  for (std::string p = rig.Path(abs); p.size() >= base.size() && p.compare(0, base.size(), base) == 0;
       p = p.substr(0, p.rfind('/')))
    (void)chmod(p.c_str(), 0755);
}

bool UseGroupFile(Rig &rig, const std::string &content) {
  const std::string path = rig.dir() + "/group";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  f.close();
  // The stream state after close shows whether the content was written.
  if (!f) return false;
  if (chmod(path.c_str(), 0644) != 0) return false;
  // Bind-mounts the file over /etc/group through Run, that is inside the rig, and fails when the
  // rig is down; the path goes in single quotes.
  return rig.Run("mount --bind '" + path + "' /etc/group").ok();
}

std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WaitUntil(const std::function<bool()> &cond, int timeout_ms, int step_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is checked before any sleep, so a condition that is already true returns at
    // once; false comes only after a failed check past the deadline.
    if (cond()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

Result RunHost(const std::vector<std::string> &argv, int timeout_s) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of children; the dup2 onto stdout and stderr makes the copies
  // the child uses.
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = spawn(argv, fds[1]);
  // The parent closes its write end so collect sees end of file once the child side has closed.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    Result r;
    r.out = "cannot start " + argv[0];
    return r;
  }
  Result r = collect(pid, fds[0], timeout_s);
  close(fds[0]);
  return r;
}

// ------------------------------------------------------------------ Rig

std::string Rig::Script() {
  return std::string(LM_SOURCE_DIR) + "/rig/lmrig";
}

std::string Rig::Unavailable() {
  // Computed once per process and cached.
  static std::string reason = [] {
    if (geteuid() != 0) return std::string("needs root to create network namespaces");
    for (const char *tool : {"ip", "dnsmasq", "nsenter", "unshare", "bash", "dhcpcd"}) {
      bool found = false;
      // Only these four directories are searched.
      for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (access((std::string(dir) + tool).c_str(), X_OK) == 0) found = true;
      if (!found) return std::string("tool missing: ") + tool + " (scripts/install-deps)";
    }
    pid_t pid = fork();
    if (pid == 0) {
      // The trial unshare runs in a child so the test process keeps its own namespaces; its exit
      // code carries errno, masked to fit an exit status.
      int rc = unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWUTS);
      _exit(rc == 0 ? 0 : (errno & 0x7f));
    }
    if (pid < 0) return std::string("fork failed");
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
      return std::string("cannot create namespaces: ") +
             strerror(WIFEXITED(st) ? WEXITSTATUS(st) : EPERM);
    return std::string();
  }();
  return reason;
}

int Rig::MakeRoot(const std::string &dir) {
  return RunHost({Script(), "mkroot", dir}).ok() ? 0 : -1;
}

Rig::~Rig() {
  Down();
}

bool Rig::Invoke(const std::vector<std::string> &args, Result *out, int timeout_s) {
  std::vector<std::string> argv{Script()};
  argv.insert(argv.end(), args.begin(), args.end());
  Result r = RunHost(argv, timeout_s);
  bool ok = r.ok();
  if (out) *out = std::move(r);
  return ok;
}

bool Rig::Up(const Options &opt, std::string *err) {
  if (is_up()) return true;
  Invoke({"clean"}); // rigs of earlier runs that crashed
  std::vector<std::string> args{"up", "--owner", std::to_string(getpid())};
  if (!opt.plugged) args.push_back("--unplugged");
  args.insert(args.end(), opt.networks.begin(), opt.networks.end());
  Result r;
  if (!Invoke(args, &r, 60)) {
    if (err) *err = "lmrig up failed: " + r.out;
    return false;
  }
  std::string last = trim(r.out);
  size_t nl = last.rfind('\n');
  // The rig id is the last line of the trimmed output: "creating\nrig-3" gives "rig-3".
  id_ = nl == std::string::npos ? last : last.substr(nl + 1);
  if (!LoadInfo()) {
    if (err) *err = "lmrig info failed for '" + id_ + "'";
    // Takes down a rig whose info cannot be read, so none stays half set up.
    Down();
    return false;
  }
  return true;
}

bool Rig::LoadInfo() {
  Result r;
  if (!Invoke({"info", id_}, &r)) return false;
  nets_.clear();
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // Lines of the form "NET <name> key=value ..." describe networks; all other lines are
    // KEY=VALUE settings.
    if (line.rfind("NET ", 0) == 0) {
      std::istringstream ws(line.substr(4));
      Network n;
      ws >> n.name;
      std::string kv;
      while (ws >> kv) {
        size_t eq = kv.find('=');
        // Tokens without '=' are skipped.
        if (eq == std::string::npos) continue;
        std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
        if (k == "index")
          n.index = std::stoi(v);
        else if (k == "ns")
          n.ns = v;
        else if (k == "mac")
          n.mac = v;
        else if (k == "server")
          n.server = v;
        else if (k == "gateway")
          n.gateway = v;
        else if (k == "dns")
          n.dns = v;
        else if (k == "domain")
          n.domain = v;
        else if (k == "dir")
          n.dir = v;
        else if (k == "range") {
          size_t dash = v.find('-');
          n.range_lo = v.substr(0, dash);
          // Split at the first dash; without a dash the upper bound stays empty.
          n.range_hi = dash == std::string::npos ? "" : v.substr(dash + 1);
        }
      }
      nets_.push_back(n);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "DIR")
      dir_ = v;
    else if (k == "ROOT")
      root_ = v;
    else if (k == "LAPTOP_NS")
      laptop_ns_ = v;
    else if (k == "HOLDER")
      holder_ = v.empty() ? -1 : std::stoi(v);
    else if (k == "CABLE_AT")
      cable_at_ = v;
    else if (k == "PLUGGED")
      plugged_ = v == "1";
  }
  // The info counts only with a root path, a positive holder pid and at least one network.
  return !root_.empty() && holder_ > 0 && !nets_.empty();
}

void Rig::Down() {
  for (pid_t p : started_) {
    // A waitpid result of 0 means the process still runs; only those processes are killed and
    // reaped.
    if (waitpid(p, nullptr, WNOHANG) == 0) {
      kill(-p, SIGKILL);
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
  started_.clear();
  if (!id_.empty()) Invoke({"down", id_});
  id_.clear();
  nets_.clear();
  holder_ = -1;
}

const Network &Rig::net(const std::string &name) const {
  for (const auto &n : nets_)
    if (n.name == name) return n;
  // An unknown name marks the test failed but returns an empty static Network, so the caller can
  // go on.
  ADD_FAILURE() << "rig has no network '" << name << "'";
  static const Network none;
  return none;
}

Result Rig::Run(const std::string &cmd, int timeout_s) {
  // A default Result comes back while the rig is down.
  if (!is_up()) return {};
  return RunHost({Script(), "exec", id_, "--", "bash", "-c", cmd}, timeout_s);
}

Process Rig::Start(const std::string &cmd, const std::string &log) {
  Process p;
  if (!is_up()) return p;
  // Without a log name the output goes to a numbered file in the rig's directory, for example
  // process-3.log for the third such start; O_APPEND keeps earlier content.
  p.log = log.empty() ? dir_ + "/process-" + std::to_string(++nproc_) + ".log" : log;
  int fd = open(p.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return p;
  p.pid = spawn({Script(), "exec", id_, "--", "bash", "-c", cmd}, fd);
  close(fd);
  // Recorded so Down can kill it if the test does not stop it.
  if (p.pid > 0) started_.push_back(p.pid);
  return p;
}

bool Rig::Exited(Process &p) {
  if (p.pid <= 0) return true;
  int st = 0;
  if (waitpid(p.pid, &st, WNOHANG) != p.pid) return false;
  p.status = st;
  // A reaped process is dropped from the list Down walks.
  std::erase(started_, p.pid);
  p.pid = -1;
  return true;
}

int Rig::Stop(Process &p, int timeout_ms, int sig) {
  if (p.pid <= 0) return p.status;
  if (Exited(p)) return p.status;
  // The program is the child of nsenter (which forwards its exit status);
  // before the script has become nsenter its children are its own helpers.
  std::vector<pid_t> kids;
  // Gives the script up to 5 s, in 10 ms steps, to become nsenter and start the program, whose
  // pids are then the signal targets; the wait also ends when the process is gone.
  WaitUntil(
      [&] {
        kids.clear();
        std::string exe = exe_of(p.pid);
        if (exe.empty()) return true; // gone
        if (exe.size() < 8 || exe.compare(exe.size() - 8, 8, "/nsenter") != 0) return false;
        kids = children_of(p.pid);
        return !kids.empty();
      },
      5000, 10);
  // With no child found, the script process itself gets the signal.
  if (kids.empty()) kill(p.pid, sig);
  for (pid_t k : kids)
    kill(k, sig);
  int st = 0;
  // Waits timeout_ms for the script or nsenter to exit; otherwise the children and the whole group
  // are killed.
  bool done = WaitUntil([&] { return waitpid(p.pid, &st, WNOHANG) == p.pid; }, timeout_ms, 20);
  if (!done) {
    for (pid_t k : kids)
      kill(k, SIGKILL);
    kill(-p.pid, SIGKILL);
    while (waitpid(p.pid, &st, 0) < 0 && errno == EINTR) {
    }
  }
  p.status = st;
  std::erase(started_, p.pid);
  p.pid = -1;
  return st;
}

Result Rig::Call(const std::function<std::string()> &fn, int timeout_s) {
  Result r;
  if (!is_up()) return r;
  // The rig's holder process owns the laptop's namespaces.
  std::string base = "/proc/" + std::to_string(holder_) + "/ns/";
  // Opened before entering any of them: /proc looks different afterwards.
  int nsfd[4];
  const char *names[4] = {"net", "uts", "pid", "mnt"};
  for (int i = 0; i < 4; ++i)
    nsfd[i] = open((base + names[i]).c_str(), O_RDONLY | O_CLOEXEC);
  auto close_all = [&] {
    for (int fd : nsfd)
      if (fd >= 0) close(fd);
  };
  int fds[2];
  if (nsfd[0] < 0 || nsfd[1] < 0 || nsfd[2] < 0 || nsfd[3] < 0 || pipe2(fds, O_CLOEXEC) != 0) {
    close_all();
    r.out = "cannot open the laptop's namespaces";
    return r;
  }
  std::string root = root_;
  // Flushed before fork so buffered output is not written a second time by the child.
  fflush(nullptr);
  pid_t a = fork();
  if (a == 0) {
    // Its own process group, so a timeout in collect kills both forked processes.
    setpgid(0, 0);
    close(fds[0]);
    for (int i = 0; i < 4; ++i)
      if (setns(nsfd[i], 0) != 0) _exit(120 + i);
    if (chdir("/") != 0) _exit(125);
    setenv("LUMETRA_ROOT", root.c_str(), 1);
    setenv("PATH", (root + "/sbin:" + root + "/usr/sbin:" + kLaptopPathTail).c_str(), 1);
    // Joining a pid namespace applies only to later children, hence the second fork.
    pid_t b = fork(); // the first process that is inside the pid namespace
    if (b == 0) {
      std::string s = fn();
      const char *d = s.data();
      size_t left = s.size();
      while (left > 0) {
        ssize_t n = write(fds[1], d, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        d += n;
        left -= static_cast<size_t>(n);
      }
      // _exit skips exit handlers and the stdio buffers copied from the test process.
      _exit(0);
    }
    if (b < 0) _exit(126);
    int st = 0;
    while (waitpid(b, &st, 0) < 0 && errno == EINTR) {
    }
    // Passes on b's exit code, or 128 plus the signal number, as the status collect returns.
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }
  // Closing the write end lets collect see end of file when b finishes.
  close(fds[1]);
  close_all();
  if (a < 0) {
    close(fds[0]);
    r.out = "fork failed";
    return r;
  }
  r = collect(a, fds[0], timeout_s);
  close(fds[0]);
  return r;
}

bool Rig::Plug(const std::string &net) {
  std::vector<std::string> args{"plug", id_};
  if (!net.empty()) args.push_back(net);
  if (!is_up() || !Invoke(args)) return false;
  // Without a network name the cable keeps its recorded place.
  if (!net.empty()) cable_at_ = net;
  plugged_ = true;
  return true;
}

bool Rig::Unplug() {
  if (!is_up() || !Invoke({"unplug", id_})) return false;
  plugged_ = false;
  return true;
}

bool Rig::Move(const std::string &net) {
  if (!is_up() || !Invoke({"move", id_, net})) return false;
  cable_at_ = net;
  plugged_ = true;
  return true;
}

bool Rig::RemoveAdapter() {
  if (!is_up() || !Invoke({"adapter", id_, "remove"})) return false;
  plugged_ = false;
  return true;
}

bool Rig::AddAdapter(const std::string &net) {
  std::vector<std::string> args{"adapter", id_, "add"};
  if (!net.empty()) args.push_back(net);
  if (!is_up() || !Invoke(args)) return false;
  if (!net.empty()) cable_at_ = net;
  plugged_ = true;
  return true;
}

bool Rig::DhcpStop(const std::string &net) {
  return is_up() && Invoke({"dhcp", id_, net, "stop"});
}

bool Rig::DhcpStart(const std::string &net) {
  return is_up() && Invoke({"dhcp", id_, net, "start"});
}

std::string Rig::DnsmasqLog(const std::string &n) const {
  return ReadFile(net(n).dir + "/dnsmasq.log");
}

std::string Rig::Leases(const std::string &n) const {
  return ReadFile(net(n).dir + "/leases");
}

std::string Rig::StandinLog() const {
  return ReadFile(Path("/var/log/lumetra-standins.log"));
}

std::string Rig::ErrorLog() const {
  return ReadFile(Path("/opt/orvex/lm/errorlog.txt"));
}

std::string Rig::Logs() {
  if (!is_up()) return {};
  Result r;
  Invoke({"logs", id_}, &r);
  return r.out;
}

Result Rig::Lease(int timeout_s) {
  std::string t = std::to_string(timeout_s);
  // Drops any running client first, ignoring its output, then waits up to t seconds for a lease;
  // the outer limit is 10 s longer so dhcpcd's own timeout comes first.
  return Run("dhcpcd -4 -x eth0 >/dev/null 2>&1; dhcpcd -4 -t " + t + " -w eth0", timeout_s + 10);
}

std::string Rig::LaptopAddress() {
  Result r = Run("ip -4 -o addr show dev eth0");
  size_t p = r.out.find(" inet ");
  if (p == std::string::npos) return {};
  // Skips " inet " to reach the address, which ends at the '/' before the prefix length.
  p += 6;
  size_t e = r.out.find('/', p);
  return r.out.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// ------------------------------------------------------------------ RigTest

void RigTest::SetUp() {
  // Recorded before any skip, so TearDown always has the mode to compare.
  tmp_mode_ = host_tmp_mode();
  std::string why = Rig::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "network-namespace rig unavailable: " << why;
  std::string err;
  ASSERT_TRUE(rig.Up(RigOptions(), &err)) << err;
}

void RigTest::TearDown() {
  // The rig's logs are printed only for failed tests.
  if (HasFailure() && rig.is_up()) std::cerr << rig.Logs();
  rig.Down();
  check_host_tmp(tmp_mode_, "this rig test");
}

} // namespace lmrig
