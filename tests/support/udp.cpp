/*
 * Binds UDP receivers on loopback at one port offset per process, so test programs running side by
 * side do not collide. It also converts bytes to and from lower-case hex text.
 */
#include "udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

int bind_loopback_udp(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<int> bind_loopback_udp_offset(const std::vector<int> &bases, int first) {
  // Offsets step by 4 from first and are picked by pid: first 100 and pid 12345 give 100 + 345*4 =
  // 1480. Each retry adds 8012, wrapping to first + off % 4000 once past 50000.
  int off = first + static_cast<int>(getpid() % 2000) * 4;
  for (int tries = 0; tries < 64; ++tries, off += 4 * 2003) {
    if (off > 50000) off = first + (off % 4000);
    std::vector<int> fds;
    for (int base : bases) {
      const int fd = bind_loopback_udp(base + off);
      if (fd < 0) break;
      fds.push_back(fd);
    }
    // Every base must bind at the same offset and the variable must be set; otherwise the partial
    // set is closed and the next offset is tried.
    if (fds.size() == bases.size() &&
        setenv("LUMETRA_PORT_OFFSET", std::to_string(off).c_str(), 1) == 0)
      return fds;
    for (int fd : fds) (void)close(fd);
  }
  return {};
}

std::string to_hex(const void *data, size_t len) {
  static const char *digits = "0123456789abcdef";
  const auto *p = static_cast<const unsigned char *>(data);
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string from_hex(const std::string &h) {
  std::string out;
  // A trailing odd character is ignored.
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}
