// Where notifications come from: the sending socket on a privileged
// loopback port, and the receivers' test of a datagram's source.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "courier/courier.h"
#include "courier/origin.h"

namespace {

// Opens a UDP socket bound to addr, given in host byte order, and to port, where port 0 lets the
// kernel pick one; a failed bind closes the socket and gives -1.
int BoundUdp(uint32_t addr, int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(addr);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// Reads the bound port back with getsockname in host order, so a caller learns which port the
// kernel picked for port 0; -1 when the call fails.
int PortOf(int fd) {
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  return getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &n) == 0 ? ntohs(sa.sin_port) : -1;
}

} // namespace

TEST(NotifyOrigin, PostedDatagramsLeaveFromThePrivilegedLoopbackPort) {
  int rx = BoundUdp(INADDR_LOOPBACK, 0);
  ASSERT_GE(rx, 0);
  const int port = PortOf(rx);
  const char *old = getenv("LUMETRA_PORT_OFFSET");
  const std::string saved = old ? old : "";
  // The offset moves program port 8980 onto rx's port: if the kernel gave 40000, the offset is
  // 31020 and 8980 + 31020 = 40000, so a post to target 2 lands on rx.
  ASSERT_EQ(setenv("LUMETRA_PORT_OFFSET", std::to_string(port - 8980).c_str(), 1), 0);
  const uint32_t msg[2] = {513, 0};
  EXPECT_EQ(PostMsg(2, sizeof msg, msg), 0);
  // The datagram has already been sent by now, so the caller's offset can be put back before
  // reading.
  if (old)
    setenv("LUMETRA_PORT_OFFSET", saved.c_str(), 1);
  else
    unsetenv("LUMETRA_PORT_OFFSET");
  pollfd p{rx, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  uint32_t got[4] = {};
  sockaddr_in from{};
  socklen_t n = sizeof from;
  // The buffer holds 16 bytes but exactly 8 must arrive, so a longer or shorter datagram fails
  // here.
  ASSERT_EQ(recvfrom(rx, got, sizeof got, 0, reinterpret_cast<sockaddr *>(&from), &n),
            static_cast<ssize_t>(sizeof msg));
  EXPECT_EQ(got[0], 513u);
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
  // The source port must be the bus's own notify port and lie in 600..1023, a range only
  // privileged processes can bind by default.
  const int src = ntohs(from.sin_port);
  EXPECT_EQ(src, courier_notify_port());
  EXPECT_GE(src, 600);
  EXPECT_LT(src, 1024);
  EXPECT_TRUE(courier_from_daemon(INADDR_LOOPBACK, static_cast<uint16_t>(src)));
  (void)close(rx);
}

// Each case changes one thing from the daemon's source: the port, the loopback address or the
// host.
TEST(NotifyOrigin, OnlyAPrivilegedLoopbackPortCounts) {
  ASSERT_GE(courier_notify_socket(), 0);
  const auto daemon = static_cast<uint16_t>(courier_notify_port());
  int high = BoundUdp(INADDR_LOOPBACK, 0); // what any user can bind (here by root)
  ASSERT_GE(high, 0);
  const struct {
    const char *name;
    uint32_t addr;
    uint16_t port;
    bool accepted;
  } cases[] = {
      {"the daemon's port", INADDR_LOOPBACK, daemon, true},
      {"a high port, even root's", INADDR_LOOPBACK, static_cast<uint16_t>(PortOf(high)), false},
      {"port 1024", INADDR_LOOPBACK, 1024, false},
      {"port 0", INADDR_LOOPBACK, 0, false},
      {"another loopback address", INADDR_LOOPBACK + 1, daemon, false},
      {"another host", 0x0a000001, daemon, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(courier_from_daemon(c.addr, c.port), c.accepted) << c.name;
  (void)close(high);
}

TEST(NotifyOrigin, OwnersFromTheSocketTable) {
  // Little-endian rows as the kernel prints them (address = raw word).
  const std::string lo = htonl(INADDR_LOOPBACK) == 0x0100007f ? "0100007F" : "7F000001";
  const std::string table =
      "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode ref pointer drops\n"
      "  10: " +
      lo +
      ":03FF 00000000:0000 07 00000000:00000000 00:00000000 00000000     0"
      "        0 1001 2 0000000000000000 0\n"
      "  11: 00000000:03E8 00000000:0000 07 00000000:00000000 00:00000000 00000000  4001"
      "        0 1002 2 0000000000000000 0\n"
      "  12: 0101A8C0:03E7 00000000:0000 07 00000000:00000000 00:00000000 00000000  4002"
      "        0 1003 2 0000000000000000 0\n"
      "  13: " +
      lo +
      ":03E8 00000000:0000 07 00000000:00000000 00:00000000 00000000     0"
      "        0 1004 2 0000000000000000 0\n"
      "  14: garbage\n"
      "  15: " +
      lo +
      ":03E6 00000000:0000 07 00000000:00000000 00:00000000 00000000     x"
      "        0 1005 2 0000000000000000 0";
  // Ports in the table are hex: 03FF is 1023, 03E8 is 1000, 03E7 is 999, 03E6 is 998. Owners come
  // in table order, so port 1000 gives the wildcard row's 4001 before loopback's 0; the garbage
  // row is skipped, and 997 has no row at all.
  const struct {
    uint16_t port;
    std::vector<uid_t> owners;
  } cases[] = {
      {1023, {0}}, {1000, {4001, 0}}, // every address, then loopback
      {999, {}},                      // bound to another address only
      {998, {}},                      // an unreadable uid
      {997, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(udp_socket_owners(table, c.port), c.owners) << c.port;
  EXPECT_TRUE(udp_socket_owners("", 1023).empty());
}

// Where the administrator let every user bind low ports, the port proves
// nothing and the socket's owner decides. Run in a network namespace of
// its own (the setting is per namespace); a process of uid 4001 holds a
// low port there.
TEST(NotifyOrigin, WhereAnyUserMayBindLowPortsTheSocketsOwnerDecides) {
  // unshare and the sysctl write below both need root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Bit 0x80: could not set up; otherwise one bit per wrong answer.
    (void)close(fds[0]);
    // A new network namespace keeps the sysctl change away from the host. Its loopback starts
    // down, so it is brought up first.
    if (unshare(CLONE_NEWNET) != 0) _exit(0x80);
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &ifr) != 0) _exit(0x80);
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) _exit(0x80);
    // With 0 as the start, any uid may bind ports below 1024 in this namespace, so a low port
    // alone no longer proves the sender.
    int sys = open("/proc/sys/net/ipv4/ip_unprivileged_port_start", O_WRONLY | O_CLOEXEC);
    if (sys < 0 || write(sys, "0\n", 2) != 2) _exit(0x80);
    (void)close(sys);
    int ready[2];
    if (pipe(ready) != 0) _exit(0x80);
    // A grandchild as uid 4001 binds loopback port 1000 and keeps it until killed; the ready pipe
    // makes the checks wait until the bind has happened.
    pid_t user = fork();
    if (user == 0) {
      const gid_t g = 4001;
      if (setgroups(1, &g) != 0 || setgid(4001) != 0 || setuid(4001) != 0) _exit(1);
      int fd = BoundUdp(INADDR_LOOPBACK, 1000);
      char ok = fd >= 0 ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      pause();
      _exit(0);
    }
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    if (ok != 'y') {
      kill(user, SIGKILL);
      _exit(0x80);
    }
    // Each wrong answer sets its own bit, and 0x80 marks failed setup, so the exit code carries
    // every result to the parent.
    int code = 0;
    if (courier_from_daemon(INADDR_LOOPBACK, 1000)) code |= 1; // uid 4001's
    int mine = BoundUdp(INADDR_LOOPBACK, 999);
    if (mine < 0) code |= 0x80;
    if (!courier_from_daemon(INADDR_LOOPBACK, 999)) code |= 2; // root's
    if (courier_from_daemon(INADDR_LOOPBACK, 998)) code |= 4;  // nobody's
    kill(user, SIGKILL);
    (void)waitpid(user, nullptr, 0);
    _exit(code);
  }
  (void)close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  (void)close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  // An exit code of exactly 0x80 means the namespace could not be set up, so the test is skipped
  // rather than failed.
  if (code == 0x80) GTEST_SKIP() << "no network namespace here";
  EXPECT_FALSE(code & 1) << "a low port of uid 4001 was taken for the daemon's";
  EXPECT_FALSE(code & 2) << "root's low port was refused";
  EXPECT_FALSE(code & 4) << "a port nobody holds was taken for the daemon's";
}
