#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/seams.h"
#include "support/sandbox.h"

namespace {
struct RecordRunner {
  std::vector<std::string> lines;
  RecordRunner() {
    lm_set_cmd_runner([this](const std::string &l) {
      lines.push_back(l);
      return 0;
    });
  }
  ~RecordRunner() { lm_set_cmd_runner(nullptr); }
};
} // namespace

TEST(ExecCmd, RedirectionSuffixRules) {
  struct Case {
    const char *cmd;
    int debug;
    const char *want;
  } cases[] = {
      {"killall dhcpcd", 0, "killall dhcpcd &>/dev/null"},
      {"cat /etc/resolv.conf", 0, "cat /etc/resolv.conf 2>/dev/null"},
      {"echo -n > x", 0, "echo -n > x 2>/dev/null"},
      {"sed -i x y", 0, "sed -i x y 2>/dev/null"},
      {"/sbin/ifstatus eth0 &> /m |", 0, "/sbin/ifstatus eth0 &> /m | 2>/dev/null"},
      {"locate something", 0, "locate something 2>/dev/null"}, // contains "cat"
      {"killall dhcpcd", 1, "killall dhcpcd 2>/dev/null"},
  };
  RecordRunner r;
  for (const auto &c : cases) {
    lm_set_debug(c.debug);
    execCmd(c.cmd);
  }
  lm_set_debug(0);
  ASSERT_EQ(r.lines.size(), std::size(cases));
  for (size_t i = 0; i < r.lines.size(); ++i) EXPECT_EQ(r.lines[i], cases[i].want);
  EXPECT_EQ(execCmd(""), -1);
  EXPECT_EQ(execCmd(static_cast<const char *>(nullptr)), -1);
  EXPECT_EQ(r.lines.size(), std::size(cases)) << "an empty command runs nothing";
}

TEST(ExecCmd, RealRunnerUsesBashSoThatAmpersandRedirectSilences) {
  // Under dash "cmd &>/dev/null" would background cmd and print its output.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  int saved = dup(1);
  dup2(out[1], 1);
  int st = execCmd("echo visible; echo hidden-from-stdout >&2; printf done");
  int st2 = execCmd("printf should-not-show");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(out[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, n);
  close(out[0]);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(st2, 0);
  EXPECT_EQ(got, "visible\ndone") << "commands with echo keep stdout; others are silenced";
}

TEST(ExecCmd, WaitStatusAndPipeReading) {
  EXPECT_EQ(WEXITSTATUS(execCmd("exit 3")), 3);
  std::string out;
  EXPECT_EQ(execCmdRead("printf 'a\\nb'", out), 0);
  EXPECT_EQ(out, "a\nb");
}

TEST(ExecCmd, MaskingHidesSecretsInTraces) {
  EXPECT_EQ(lm_mask("wpa_cli set_network 0 psk 'hunter22'", {"hunter22"}),
            "wpa_cli set_network 0 psk '******'");
  EXPECT_EQ(lm_mask("x", {""}), "x");
}

TEST(ShellQuote, HostileValuesStayOneWord) {
  const std::vector<std::string> hostile = {
      "plain", "", "a b", "$(touch PWNED)", "`touch PWNED`", "x; touch PWNED", "it's",
      "'; touch PWNED; '", "back\\slash", "new\nline", "\"dq\"", "*", "-n", "$HOME"};
  Sandbox sb(false);
  for (const auto &v : hostile) {
    std::string out;
    std::string cmd = "cd " + shell_quote(sb.root) + " && printf %s " + shell_quote(v);
    ASSERT_EQ(lm_real_run_pipe(cmd, out), 0) << v;
    EXPECT_EQ(out, v);
    EXPECT_FALSE(sb.exists("/PWNED")) << v;
  }
}

TEST(LogErr, LineFormatAndFirstEntry) {
  Sandbox sb;
  LogErr("command", "refused %s %d", "x", 7);
  LogErr("wl status", "second");
  std::string log = sb.read("/opt/orvex/lm/errorlog.txt");
  std::regex re(
      "lumetra\t\t\\d{4}:\\d{1,2}:\\d{1,2}-\\d{1,2}:\\d{1,2}:\\d{1,2}\tfirst times run lm\n"
      "command\t\t\\d{4}:\\d{1,2}:\\d{1,2}-\\d{1,2}:\\d{1,2}:\\d{1,2}\trefused x 7\n"
      "wl status\t\t[0-9:-]+\tsecond\n");
  EXPECT_TRUE(std::regex_match(log, re)) << log;
}

// At the size cap the log becomes errorlog.txt.1 (replacing the older
// copy) and a new file starts; below it, lines are appended.
TEST(LogErr, RotatedAtTheSizeCapKeepingOneOldCopy) {
  Sandbox sb;
  const std::string log = "/opt/orvex/lm/errorlog.txt";
  sb.write(log + ".1", "the oldest lines\n");
  std::string full(LM_ERRORLOG_MAX - 40, 'x');
  full += "\n";
  sb.write(log, full, 0644);
  LogErr("get elink", "short"); // fits under the cap
  EXPECT_EQ(sb.read(log).substr(0, full.size()), full);
  EXPECT_EQ(sb.read(log + ".1"), "the oldest lines\n");

  LogErr("get elink", "ETHTOOL_GLINK failed: %s", "No such device"); // would pass it
  std::string old = sb.read(log + ".1");
  EXPECT_EQ(old.substr(0, full.size()), full) << "the full log is the old copy";
  EXPECT_NE(old.find("\tshort\n"), std::string::npos);
  std::string now = sb.read(log);
  EXPECT_NE(now.find("\tETHTOOL_GLINK failed: No such device\n"), std::string::npos) << now;
  EXPECT_LT(now.size(), 200u);
  struct stat st;
  ASSERT_EQ(stat(sb.path(log).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // Many lines: the file never passes the cap, and nothing is cut.
  for (int i = 0; i < 30000; ++i)
    LogErr("command", "refused uid %d command %d", 65534, i);
  EXPECT_LE(sb.read(log).size(), static_cast<size_t>(LM_ERRORLOG_MAX));
  EXPECT_LE(sb.read(log + ".1").size(), static_cast<size_t>(LM_ERRORLOG_MAX));
  std::string last = sb.read(log);
  EXPECT_NE(last.find("command 29999\n"), std::string::npos);
}

// Each line also reaches the system log socket below the root, in the
// syslog format journald and rsyslog read.
TEST(LogErr, LinesGoToTheSystemLogSocket) {
  Sandbox sb;
  sb.write("/dev/.keep", "");
  const std::string sock_path = sb.path("/dev/log");
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  LogErr("ventro_lm_daemon", "get eth error!\n");
  char buf[512];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  close(fd);
  ASSERT_GT(n, 0);
  std::string got(buf, n);
  std::regex re("<27>[A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d " +
                std::string(program_invocation_short_name) + "\\[" + std::to_string(getpid()) +
                "\\]: ventro_lm_daemon: get eth error!");
  EXPECT_TRUE(std::regex_match(got, re)) << got;

  // Line breaks inside a message become blanks; none at the end.
  std::string l = lm_syslog_line("locd", 42, "wl status", "a\nb\n", 0);
  EXPECT_EQ(l.substr(l.find(" locd[")), " locd[42]: wl status: a b");
  EXPECT_EQ(l.substr(0, 4), "<27>");
}

// An error log that cannot be written loses the entry: nothing is created
// on the way, and the next writable entry starts the log as a first one.
TEST(LogErr, UnwritableLogIsDroppedSilently) {
  Sandbox sb;
  const std::string log = "/opt/orvex/lm/errorlog.txt";
  remove_tree(sb.root + "/opt");
  LogErr("x", "lost one");
  EXPECT_FALSE(sb.exists("/opt")) << "no folder is made for the log";

  // A folder where the log file should be: opening it fails.
  lm_make_dirs(sb.path(log), 0755);
  LogErr("x", "lost two");
  struct stat st;
  ASSERT_EQ(stat(sb.path(log).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  remove_tree(sb.path(log));
  LogErr("x", "kept");
  std::string text = sb.read(log);
  EXPECT_EQ(text.find("lost"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_match(text, std::regex("lumetra\t\t[0-9:-]+\tfirst times run lm\n"
                                                 "x\t\t[0-9:-]+\tkept\n")))
      << text;
}

TEST(Sleep, ReplaceableAndInterruptible) {
  std::vector<unsigned> slept;
  lm_set_sleeper([&](unsigned ms) {
    slept.push_back(ms);
    return true;
  });
  lm_sleep_s(3);
  lm_set_sleeper(nullptr);
  EXPECT_EQ(slept, std::vector<unsigned>{3000});

  StopSignal sig;
  bool finished = true;
  auto t0 = std::chrono::steady_clock::now();
  std::thread th([&] {
    lm_set_thread_stop(&sig);
    finished = lm_sleep_ms(20000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sig.request();
  th.join();
  EXPECT_FALSE(finished);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(Writefile, AtomicReplaceWithModeAndNoLeftovers) {
  Sandbox sb;
  std::string p = sb.write("/opt/orvex/lm/cfg/switch.cfg", "old");
  mode_t old = umask(077);
  EXPECT_EQ(writefile(p.c_str(), "new!", 4, 0600), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(sb.read("/opt/orvex/lm/cfg/switch.cfg"), "new!");
  // A folder that does not exist: -1 and one error-log line.
  EXPECT_EQ(writefile((sb.root + "/nope/x").c_str(), "a", 1, 0600), -1);
  EXPECT_NE(sb.read("/opt/orvex/lm/errorlog.txt").find("can not write file"), std::string::npos);
  // No temporary files left in the folder.
  std::string ls;
  lm_real_run_pipe("ls -A " + shell_quote(sb.root + "/opt/orvex/lm/cfg"), ls);
  EXPECT_EQ(ls, "switch.cfg\n");
}

TEST(Paths, RootPrefixAndStrip) {
  Sandbox sb;
  EXPECT_EQ(lm_path("/opt/orvex/lm/cfg/setting.conf"), sb.root + "/opt/orvex/lm/cfg/setting.conf");
  EXPECT_EQ(lm_strip_root(sb.root + "/sbin/ifconfig eth0 up"), "/sbin/ifconfig eth0 up");
}

// A wake-up ends a nap (not a sleep) early without stopping the thread; a
// wake-up that comes before the nap is kept for it. A stop ends both.
TEST(Sleep, NapEndsOnAWakeUp) {
  StopSignal sig;
  std::promise<bool> first, second, third;
  auto f1 = first.get_future(), f2 = second.get_future(), f3 = third.get_future();
  std::promise<void> go;
  auto g = go.get_future();
  std::thread th([&] {
    lm_set_thread_stop(&sig);
    first.set_value(lm_nap_ms(600000));
    g.wait();
    second.set_value(lm_nap_ms(600000)); // the wake-up came before
    third.set_value(lm_nap_ms(600000));
    lm_set_thread_stop(nullptr);
  });
  while (f1.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    sig.wake();
  EXPECT_TRUE(f1.get());
  sig.wake();
  go.set_value();
  EXPECT_TRUE(f2.get());
  EXPECT_FALSE(sig.requested());
  sig.request();
  EXPECT_FALSE(f3.get());
  th.join();

  // A wake-up does not end an ordinary sleep.
  StopSignal s2;
  std::promise<bool> slept;
  auto fs = slept.get_future();
  std::thread th2([&] {
    lm_set_thread_stop(&s2);
    slept.set_value(lm_sleep_ms(300));
    lm_set_thread_stop(nullptr);
  });
  s2.wake();
  EXPECT_TRUE(fs.get());
  th2.join();
}

TEST(Sleep, WaitUntilEndsWhenTheConditionHolds) {
  // Already true: no waiting at all, even with a replaced sleeper.
  std::vector<unsigned> slept;
  lm_set_sleeper([&](unsigned ms) {
    slept.push_back(ms);
    return true;
  });
  EXPECT_TRUE(lm_wait_until(3000, [] { return true; }));
  EXPECT_TRUE(slept.empty());
  // Never true: short sleeps that add up to the bound.
  EXPECT_FALSE(lm_wait_until(3000, [] { return false; }));
  EXPECT_EQ(std::accumulate(slept.begin(), slept.end(), 0u), 3000u);
  EXPECT_EQ(*std::max_element(slept.begin(), slept.end()), 50u);
  EXPECT_EQ(slept.front(), 2u);
  // True after the third test: three sleeps.
  slept.clear();
  int tests = 0;
  EXPECT_TRUE(lm_wait_until(3000, [&] { return ++tests == 3; }));
  EXPECT_EQ(slept, (std::vector<unsigned>{2, 4}));
  lm_set_sleeper(nullptr);

  // The real wait ends when another thread makes it true, long before the
  // bound, and says so.
  std::atomic<bool> gone{false};
  std::thread th([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gone = true;
  });
  EXPECT_TRUE(lm_wait_until(600000, [&] { return gone.load(); }));
  th.join();
  // The bound ends it otherwise.
  EXPECT_FALSE(lm_wait_until(20, [] { return false; }));
}
