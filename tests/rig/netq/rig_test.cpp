// The rig itself: isolation from the host, the cable, processes, cleanup.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/rig.h"

using lmrig::Result;
using lmrig::Rig;

namespace {

// Adds nothing to lmrig::RigTest; each test uses the fixture's `rig` member.
class RigSelf : public lmrig::RigTest {};

std::string host_hostname() {
  // Runs in the test process, so this is the host's name, not the laptop's. The zeroed buffer and
  // `sizeof buf - 1` keep the result NUL-terminated even if the name is cut short.
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// Gone or a zombie waiting for its parent.
bool gone(pid_t pid) {
  std::string st = lmrig::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself contain ')', so the search starts from the right.
  // The state letter follows ") ". For "1234 (sleep) Z 1 …" the comparison matches ") Z" and the
  // process counts as gone.
  size_t rp = st.rfind(')');
  // A stat text with no ')' at all also counts as gone.
  return rp == std::string::npos || st.compare(rp, 3, ") Z") == 0;
}

// Does the laptop answer for addr (a refused TCP connection needs the peer)?
bool reachable(Rig &rig, const std::string &addr) {
  // bash opens a TCP connection to port 9 through /dev/tcp. `2>&1` puts bash's error message into
  // `out`, and `timeout 3` bounds the wait when packets are silently dropped.
  Result r = rig.Run("timeout 3 bash -c '</dev/tcp/" + addr + "/9' 2>&1");
  return r.out.find("Connection refused") != std::string::npos;
}

bool host_has_netns(const std::string &prefix) {
  // Plain substring search, so a prefix matches every namespace whose name contains it.
  Result r = lmrig::RunHost({"ip", "netns", "list"});
  return r.out.find(prefix) != std::string::npos;
}

} // namespace

TEST_F(RigSelf, LaptopSeesOnlyItsOwnProcessesNamesAndFiles) {
  Result ps = rig.Run("ps -e -o pid=,args=");
  ASSERT_TRUE(ps.ok()) << ps.out;
  // pid 1 is the laptop's init, and nothing of the host is visible
  EXPECT_NE(ps.out.find("      1 bash " LM_SOURCE_DIR "/rig/laptop-init.sh"), std::string::npos)
      << ps.out;
  // Four lines at most, so any host process showing up in the laptop's list makes this fail.
  EXPECT_LE(std::count(ps.out.begin(), ps.out.end(), '\n'), 4) << ps.out;
  // Names of host-side programs must not appear in the laptop's process list.
  EXPECT_EQ(ps.out.find("rig_netq"), std::string::npos) << ps.out;
  EXPECT_EQ(ps.out.find("process_api"), std::string::npos) << ps.out;

  Result env = rig.Run("hostname; echo \"$LUMETRA_ROOT\"; command -v modify_resolvconf; "
                       "ls /sys/class/net");
  ASSERT_TRUE(env.ok()) << env.out;
  // An exact match: the hostname, LUMETRA_ROOT set to the rig root, modify_resolvconf found under
  // that root's sbin, and only eth0 and lo as interfaces.
  EXPECT_EQ(env.out, "lmrig-laptop\n" + rig.root() + "\n" + rig.root() +
                         "/sbin/modify_resolvconf\neth0\nlo\n");
  EXPECT_NE(host_hostname(), "lmrig-laptop");
}

TEST_F(RigSelf, LeaseStaysInsideTheRig) {
  // Host state is taken before the lease so that 81–82 can show dhcpcd changed nothing outside the
  // rig.
  std::string host_resolv = lmrig::ReadFile("/etc/resolv.conf");
  std::string host_name = host_hostname();

  Result r = rig.Lease();
  ASSERT_TRUE(r.ok()) << r.out;
  const lmrig::Network &office = rig.net("office");
  std::string ip = rig.LaptopAddress();
  // `rfind` with position 0 is a prefix test: it returns 0 only when the address starts with
  // "10.231.1.".
  EXPECT_EQ(ip.rfind("10.231.1.", 0), 0u) << ip;
  EXPECT_NE(rig.Leases("office").find(std::string(Rig::kLaptopMac) + " " + ip), std::string::npos)
      << rig.Leases("office");
  EXPECT_NE(rig.DnsmasqLog("office").find("DHCPACK(br0) " + ip), std::string::npos);

  // dhcpcd's files and hooks wrote into the rig only
  EXPECT_NE(lmrig::ReadFile(rig.Path("/etc/resolv.conf")).find("nameserver " + office.dns),
            std::string::npos);
  EXPECT_EQ(lmrig::ReadFile("/etc/resolv.conf"), host_resolv);
  EXPECT_EQ(host_hostname(), host_name);
  Result files = rig.Run("ls /run/dhcpcd");
  EXPECT_NE(files.out.find("eth0-4.pid"), std::string::npos) << files.out;
  // `access` returns nonzero here: the pid file listed inside the laptop at 84 must not exist on
  // the host.
  EXPECT_NE(access("/run/dhcpcd/eth0-4.pid", F_OK), 0);

  Result route = rig.Run("ip route show default");
  EXPECT_NE(route.out.find("via " + office.gateway + " dev eth0"), std::string::npos) << route.out;
  EXPECT_TRUE(reachable(rig, office.gateway));
}

TEST_F(RigSelf, CableChangesCarrierAndMovesBetweenNetworks) {
  // Errors go to /dev/null, so a missing carrier file yields empty output rather than error text.
  auto carrier = [&] { return rig.Run("cat /sys/class/net/eth0/carrier 2>/dev/null").out; };
  EXPECT_EQ(carrier(), "1\n");
  ASSERT_TRUE(rig.Unplug());
  EXPECT_EQ(carrier(), "0\n");
  EXPECT_FALSE(rig.plugged());
  ASSERT_TRUE(rig.Plug());
  EXPECT_EQ(carrier(), "1\n");

  ASSERT_TRUE(rig.Move("home"));
  EXPECT_EQ(rig.cable_at(), "home");
  EXPECT_EQ(carrier(), "1\n");
  Result r = rig.Lease();
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(rig.LaptopAddress().rfind("10.231.2.", 0), 0u);
  EXPECT_NE(rig.Leases("home").find(Rig::kLaptopMac), std::string::npos);
  // After the move, only home's server holds a lease for the laptop's MAC.
  EXPECT_EQ(rig.Leases("office").find(Rig::kLaptopMac), std::string::npos);

  // the server the laptop now talks to is home's, with its fixed MAC
  ASSERT_TRUE(reachable(rig, rig.net("home").server));
  // The connection attempt just made fills the laptop's neighbour table, so the server's entry is
  // there to read.
  Result arp = rig.Run("ip neigh show " + rig.net("home").server);
  EXPECT_NE(arp.out.find(rig.net("home").mac), std::string::npos) << arp.out;
}

TEST_F(RigSelf, DhcpServerCanBeStoppedAndStarted) {
  ASSERT_TRUE(rig.DhcpStop("office"));
  // With office's DHCP server stopped, this lease attempt fails and leaves the laptop without an
  // address.
  Result r = rig.Lease(2);
  EXPECT_FALSE(r.ok()) << r.out;
  EXPECT_EQ(rig.LaptopAddress(), "");
  ASSERT_TRUE(rig.DhcpStart("office"));
  r = rig.Lease();
  EXPECT_TRUE(r.ok()) << r.out;
}

TEST_F(RigSelf, StartAndStopLongRunningProcesses) {
  // `exec` makes sleep replace the shell, so the stop signal reaches sleep itself.
  lmrig::Process p = rig.Start("exec sleep 61");
  ASSERT_TRUE(p.running());
  ASSERT_TRUE(lmrig::WaitUntil([&] { return rig.Run("pgrep -f 'sleep 61'").ok(); }, 3000));
  int st = rig.Stop(p);
  // `Stop` returns a wait status, decoded with the standard wait macros.
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << st;
  EXPECT_FALSE(rig.Run("pgrep -f 'sleep 61'").ok());

  // the program's own exit status comes back
  lmrig::Process q =
      rig.Start("exec bash -c 'trap \"echo bye; exit 7\" TERM; echo hi; while :; do sleep 0.05; "
                "done'");
  // Waiting for "hi" ensures the TERM trap is installed before `Stop` sends the signal.
  ASSERT_TRUE(lmrig::WaitUntil([&] { return lmrig::ReadFile(q.log) == "hi\n"; }, 3000));
  st = rig.Stop(q);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 7) << st;
  EXPECT_EQ(lmrig::ReadFile(q.log), "hi\nbye\n");

  // a program that ignores SIGTERM is killed after the time given
  lmrig::Process r =
      rig.Start("exec bash -c 'trap \"\" TERM; echo ready; while :; do sleep 0.05; done'");
  ASSERT_TRUE(lmrig::WaitUntil([&] { return lmrig::ReadFile(r.log) == "ready\n"; }, 3000));
  st = rig.Stop(r, 300);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << st;

  lmrig::Process s = rig.Start("exit 3");
  // `Exited` fills `s.status` once the process has ended.
  ASSERT_TRUE(lmrig::WaitUntil([&] { return rig.Exited(s); }, 3000));
  EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 3);
}

TEST_F(RigSelf, RunTimesOutAndDoesNotWaitForBackgroundChildren) {
  // The second argument bounds the run, and the result reports that the limit was hit.
  Result r = rig.Run("sleep 30", 1);
  EXPECT_TRUE(r.timed_out);
  auto t0 = std::chrono::steady_clock::now();
  // The background sleep outlives the shell. `Run` must return when the shell exits, well inside
  // the 5 s checked at 162.
  r = rig.Run("sleep 30 & echo started");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(RigSelf, CallRunsCodeInsideTheLaptop) {
  // The lambda runs inside the laptop and returns hostname, root, pid and whether eth0 exists,
  // joined by '|'.
  Result r = rig.Call([] {
    char host[64] = {};
    gethostname(host, sizeof host - 1);
    std::string dev = lmrig::ReadFile("/proc/net/dev");
    const char *root = getenv("LUMETRA_ROOT");
    return std::string(host) + "|" + (root ? root : "") + "|" + std::to_string(getpid()) + "|" +
           (dev.find("eth0:") != std::string::npos ? "eth0" : "no eth0");
  });
  ASSERT_EQ(r.code(), 0) << r.out;
  // pid 1 is the laptop's init, so the called code gets a small pid of the rig
  EXPECT_EQ(r.out.substr(0, r.out.find('|', r.out.find('|') + 1)), "lmrig-laptop|" + rig.root());
  EXPECT_NE(r.out.find("|eth0"), std::string::npos) << r.out;
}

TEST(RigLifecycle, DownRemovesEverythingAndStaleRigsAreCleaned) {
  std::string why = Rig::Unavailable();
  // Skips the test rather than failing it when the host cannot build namespace rigs.
  if (!why.empty()) GTEST_SKIP() << "network-namespace rig unavailable: " << why;

  // a rig whose owner died without taking it down
  pid_t owner = fork();
  // The child only waits in `pause`. Its pid serves as the owner that will die without tearing the
  // rig down.
  if (owner == 0) {
    pause();
    _exit(0);
  }
  Result up = lmrig::RunHost({Rig::Script(), "up", "--owner", std::to_string(owner), "office"});
  ASSERT_TRUE(up.ok()) << up.out;
  // The first line of the `up` output is taken as the rig's id.
  std::string stale = up.out.substr(0, up.out.find('\n'));
  // Gives the stale rig a lease and a background process, so cleanup has real state to remove.
  ASSERT_TRUE(lmrig::RunHost({Rig::Script(), "exec", stale, "--", "bash", "-c",
                              "dhcpcd -4 -t 10 -w eth0 >/dev/null 2>&1; sleep 300 &"})
                  .ok());
  // Killing and reaping the owner leaves its rig stale, while its namespaces still exist (checked
  // at 198).
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  ASSERT_TRUE(host_has_netns(stale + "-laptop"));

  Rig rig;
  std::string err;
  ASSERT_TRUE(rig.Up({}, &err)) << err;
  // `Up` removes the stale rig's namespaces and its directory under /tmp/lmrig.
  EXPECT_FALSE(host_has_netns(stale + "-")); // removed by Up
  EXPECT_NE(access(("/tmp/lmrig/" + stale).c_str(), F_OK), 0);

  // The id, directory and init pid are saved first, because they are checked after `Down`.
  std::string id = rig.id(), dir = rig.dir();
  pid_t init = rig.laptop_init();
  lmrig::Process p = rig.Start("exec sleep 100");
  ASSERT_TRUE(p.running());
  rig.Down();
  EXPECT_FALSE(rig.is_up());
  EXPECT_FALSE(host_has_netns(id + "-"));
  EXPECT_NE(access(dir.c_str(), F_OK), 0);
  // The laptop's init must disappear, or remain only as a zombie, within 2 s.
  EXPECT_TRUE(lmrig::WaitUntil([&] { return gone(init); }, 2000));
  rig.Down(); // twice is fine
}
