// The network-namespace test rig for GoogleTest (see docs/rig.md).
//
// A rig is a "laptop" whose Ethernet interface eth0 is one end of a veth
// pair, and networks (office, home, ...) each with a DHCP server (dnsmasq)
// on a bridge with a fixed MAC address. The other end of the laptop's cable
// is plugged into one network's bridge at a time; pulling it takes the
// carrier away from eth0. Everything run "in the laptop" runs in the laptop's
// network namespace plus a private pid, mount and UTS namespace, with
// LUMETRA_ROOT pointing at the rig's own root tree, so killall, ps, dhcpcd
// and its hooks only ever see and touch the rig.
//
//   class MyTest : public lmrig::RigTest {};
//   TEST_F(MyTest, Lease) {
//     ASSERT_TRUE(rig.Run("dhcpcd -4 -t 10 -w eth0").ok());
//     EXPECT_EQ(rig.Leases("office").find(lmrig::Rig::kLaptopMac) != std::string::npos, true);
//   }
//
// The rig is driven by the script rig/lmrig; every rig is taken down by
// Down() or the destructor, and rigs left by a crashed test program are
// removed the next time a rig comes up.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace lmrig {

// Outcome of a command.
struct Result {
  int status = -1;        // wait status; -1 when it could not be started
  bool timed_out = false; // killed after its time ran out
  std::string out;        // standard output and error, in order
  // Exit code; 128 + signal when killed by one; -1 when it did not run.
  int code() const;
  bool ok() const { return !timed_out && code() == 0; }
};

// One network with its DHCP server.
struct Network {
  std::string name;     // "office"
  int index = 0;        // 1-based; the network is 10.231.<index>.0/24
  std::string ns;       // its network namespace
  std::string mac;      // MAC of the server's interface (bridge br0), e.g. 02:4c:4d:00:00:01
  std::string server;   // server address 10.231.<index>.1 (also option 54)
  std::string gateway;  // router handed out (option 3): 10.231.<index>.254, answers ping
  std::string dns;      // name server handed out (option 6): 10.231.<index>.1
  std::string domain;   // domain name handed out (option 15): <name>.lmrig.test
  std::string range_lo; // leases come from range_lo .. range_hi (2 minute leases)
  std::string range_hi;
  std::string dir; // dnsmasq.log, leases, dnsmasq.pid
};

struct Options {
  // Networks in order; "name" or "name:nodhcp" (no DHCP server at start).
  std::vector<std::string> networks{"office", "home"};
  // Cable plugged into the first network at start (else pulled out, but
  // sitting at the first network).
  bool plugged = true;
};

// A long-running process in the laptop (Rig::Start).
struct Process {
  pid_t pid = -1;  // host pid of its nsenter parent (exits with the program)
  std::string log; // its standard output and error
  int status = -1; // wait status once stopped
  bool running() const { return pid > 0; }
};

class Rig {
public:
  static constexpr const char *kLaptopIf = "eth0";
  static constexpr const char *kLaptopMac = "02:4c:4d:ee:00:01";

  // "" when rigs can be made here; otherwise why not (not root, no
  // namespaces, a tool missing).
  static std::string Unavailable();
  // Path of the rig script.
  static std::string Script();
  // Build a LUMETRA_ROOT tree (install layout, stand-ins, tool links) in dir,
  // without any namespace. 0 on success.
  static int MakeRoot(const std::string &dir);

  Rig() = default;
  ~Rig();
  Rig(const Rig &) = delete;
  Rig &operator=(const Rig &) = delete;

  // Create the namespaces, servers and root; also removes stale rigs of
  // earlier crashed runs. false (with the script's message in err) on failure.
  bool Up(const Options &opt = {}, std::string *err = nullptr);
  // Stop every process of the rig and delete it. Safe to call twice.
  void Down();
  bool is_up() const { return !id_.empty(); }

  const std::string &id() const { return id_; }
  const std::string &root() const { return root_; } // LUMETRA_ROOT of the laptop
  const std::string &dir() const { return dir_; }   // the rig's directory
  const std::string &laptop_ns() const { return laptop_ns_; }
  pid_t laptop_init() const { return holder_; } // host pid of the laptop's pid 1
  // root() + an absolute path.
  std::string Path(std::string_view abs) const { return root_ + std::string(abs); }
  const std::vector<Network> &networks() const { return nets_; }
  const Network &net(const std::string &name) const; // aborts the test program if unknown

  // ------------------------------------------------------------- laptop
  // Run a bash command line in the laptop and wait for it (at most
  // timeout_s; then it is killed and timed_out is set). Background children
  // may outlive it; they end with the rig.
  Result Run(const std::string &cmd, int timeout_s = 30);
  // Start a long-running bash command line in the laptop (the daemon). Its
  // output goes to log (default: a new file in dir()).
  Process Start(const std::string &cmd, const std::string &log = "");
  // SIGTERM (or sig) to the program, SIGKILL after timeout_ms; returns its
  // wait status (also kept in p.status) and clears p.pid.
  int Stop(Process &p, int timeout_ms = 5000, int sig = 15);
  // Has the program ended by itself? (reaps it; status in p.status)
  bool Exited(Process &p);
  // Run fn in a child of this test program that has entered all the
  // laptop's namespaces (network, mount, UTS, pid) with LUMETRA_ROOT set:
  // in-process library calls see eth0, /proc/net of the laptop and the rig's
  // root. fn's return value comes back in out; status is the child's wait
  // status. fn must not use gtest assertions (they would fail in the child).
  Result Call(const std::function<std::string()> &fn, int timeout_s = 30);

  // ------------------------------------------------------------- cable
  bool Plug(const std::string &net = ""); // cable in (into net, moving it there first)
  bool Unplug();                          // cable out: eth0 loses carrier
  bool Move(const std::string &net);      // out, to net, in (no link in between)
  // The laptop's adapter taken away (a dock unplugged, its cable with it) /
  // made again, administratively down like a newly plugged adapter, its
  // cable plugged into net (default: where it was).
  bool RemoveAdapter();
  bool AddAdapter(const std::string &net = "");
  const std::string &cable_at() const { return cable_at_; }
  bool plugged() const { return plugged_; }

  // ------------------------------------------------------------- peers
  bool DhcpStop(const std::string &net);
  bool DhcpStart(const std::string &net);
  std::string DnsmasqLog(const std::string &net) const;
  std::string Leases(const std::string &net) const;
  // $ROOT/var/log/lumetra-standins.log: one line per stand-in call.
  std::string StandinLog() const;
  std::string ErrorLog() const; // $ROOT/opt/orvex/lm/errorlog.txt
  // Everything worth seeing after a failure.
  std::string Logs();

  // ------------------------------------------------------------- helpers
  // A lease for eth0 from the network the cable is in: dhcpcd -4 in the
  // laptop, waiting at most timeout_s.
  Result Lease(int timeout_s = 10);
  // eth0's IPv4 address as the kernel has it ("" when none).
  std::string LaptopAddress();

private:
  bool Invoke(const std::vector<std::string> &args, Result *r = nullptr, int timeout_s = 30);
  bool LoadInfo();

  std::string id_, dir_, root_, laptop_ns_, cable_at_;
  pid_t holder_ = -1;
  bool plugged_ = false;
  std::vector<Network> nets_;
  int nproc_ = 0;
  std::vector<pid_t> started_;
};

// Run a host command (argv, no shell) with its output captured.
Result RunHost(const std::vector<std::string> &argv, int timeout_s = 30);

// Poll cond every step_ms until it holds or timeout_ms passed.
bool WaitUntil(const std::function<bool()> &cond, int timeout_ms, int step_ms = 50);

// Read a whole file ("" when missing).
std::string ReadFile(const std::string &path);

// Let users other than root reach abs below the rig's root: every folder
// from it up to the rigs' base folder becomes 0755. The host's folders
// above that (such as /tmp) are left as they are.
void OpenToUsers(const Rig &rig, std::string_view abs);

// Give the laptop this /etc/group (lmtest::GroupFile): written into the
// rig's folder and bind-mounted over /etc/group in the laptop's mount
// namespace. false when it could not.
bool UseGroupFile(Rig &rig, const std::string &content);

// A fixture with a rig per test: skipped where rigs cannot be made, failed
// when the rig does not come up; after a failed test the rig's logs are
// printed. Override RigOptions() for other networks.
class RigTest : public ::testing::Test {
protected:
  virtual Options RigOptions() const { return {}; }
  void SetUp() override;
  void TearDown() override;
  Rig rig;

private:
  unsigned tmp_mode_ = 0; // the host's /tmp at SetUp
};

} // namespace lmrig
