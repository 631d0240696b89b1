#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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

TEST(LogErr, UnwritableLogIsDroppedSilently) {
  Sandbox sb;
  remove_tree(sb.root + "/opt");
  LogErr("x", "y"); // must not crash or throw
  SUCCEED();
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
