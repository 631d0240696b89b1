#include "origin.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "common/fileutil.h"

namespace {

constexpr int kFirstPort = 1023; // tried first; then downwards
constexpr int kLastPort = 600;   // below: the well-known services of old

std::mutex g_m;
int g_fd = -1;
int g_port = 0;

int bind_notify_socket(int *port_out) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int err = EADDRINUSE;
  for (int port = kFirstPort; port >= kLastPort; --port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) {
      *port_out = port;
      return fd;
    }
    err = errno;
    if (err != EADDRINUSE) break; // EACCES: not allowed at all
  }
  (void)close(fd);
  errno = err;
  return -1;
}

// The lowest port that any user may bind in this network namespace.
int unprivileged_port_start() {
  std::string text;
  if (lm_read_file("/proc/sys/net/ipv4/ip_unprivileged_port_start", text) != 0) return 1024;
  char *end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < 0) return 1024;
  return static_cast<int>(v);
}

} // namespace

int courier_notify_socket() {
  std::lock_guard<std::mutex> g(g_m);
  if (g_fd < 0) g_fd = bind_notify_socket(&g_port);
  return g_fd;
}

int courier_notify_port() {
  std::lock_guard<std::mutex> g(g_m);
  return g_fd < 0 ? 0 : g_port;
}

int courier_send_to_port(int port, const void *data, size_t len) {
  int fd = courier_notify_socket();
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ssize_t n =
      sendto(fd, data, len, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
  return n == static_cast<ssize_t>(len) ? 0 : -1;
}

std::vector<uid_t> udp_socket_owners(std::string_view table, uint16_t port) {
  // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when
  //  retrnsmt   uid  timeout inode ...": the address is the raw network-order
  // word printed as a number, the port in host order, both in hex.
  std::vector<uid_t> owners;
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  size_t at = table.find('\n'); // the heading
  while (at != std::string_view::npos && at < table.size()) {
    size_t end = table.find('\n', at + 1);
    std::string line(table.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
    at = end;
    std::vector<std::string> words;
    size_t p = 0;
    while (p < line.size()) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
      size_t q = p;
      while (q < line.size() && line[q] != ' ' && line[q] != '\t')
        ++q;
      if (q > p) words.emplace_back(line, p, q - p);
      p = q;
    }
    if (words.size() < 8) continue;
    const std::string &local = words[1];
    size_t colon = local.find(':');
    if (colon != 8 || local.size() != 13) continue; // IPv4 rows only
    char *e1 = nullptr, *e2 = nullptr, *e3 = nullptr;
    const std::string addr_text = local.substr(0, 8);
    unsigned long addr = strtoul(addr_text.c_str(), &e1, 16);
    unsigned long lport = strtoul(local.c_str() + 9, &e2, 16);
    unsigned long uid = strtoul(words[7].c_str(), &e3, 10);
    if (*e1 || *e2 || *e3 || words[7].empty()) continue;
    if (lport != port || (addr != loopback && addr != 0)) continue;
    owners.push_back(static_cast<uid_t>(uid));
  }
  return owners;
}

bool courier_from_daemon(uint32_t addr, uint16_t port) {
  if (addr != INADDR_LOOPBACK || port == 0 || port >= 1024) return false;
  if (port < unprivileged_port_start()) return true;
  // Any user may bind this port here: the socket must be root's.
  std::string table;
  if (lm_read_file("/proc/net/udp", table) != 0) return false;
  std::vector<uid_t> owners = udp_socket_owners(table, port);
  if (owners.empty()) return false;
  for (uid_t u : owners)
    if (u != 0) return false;
  return true;
}
