/*
 * Sets a WEP key on a wireless interface: lm_set_wep_key parses the key text with iw_in_key and
 * builds an iwreq in open or restricted mode. It passes the request to the call installed by
 * lm_set_encode_call, or to an SIOCSIWENCODE ioctl when none is installed.
 */
#include "wep_key.h"

#include <iwlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "libnetq/seams.h"

namespace {
std::mutex g_mutex;
EncodeCall g_call;

int real_encode(const struct iwreq &wrq) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct iwreq copy = wrq;
  int rc = ioctl(fd, SIOCSIWENCODE, &copy);
  // errno is saved across close so that the caller's strerror reports the ioctl's failure, not
  // close's.
  int e = errno;
  close(fd);
  errno = e;
  return rc;
}
} // namespace

void lm_set_encode_call(EncodeCall call) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_call = std::move(call);
}

int lm_set_wep_key(const std::string &ifname, const std::string &key_arg, bool restricted) {
  unsigned char key[IW_ENCODING_TOKEN_MAX];
  memset(key, 0, sizeof key);
  // The name must fit ifr_name with its terminator, so it has at most IFNAMSIZ - 1 bytes.
  if (ifname.empty() || ifname.size() >= IFNAMSIZ || key_arg.empty()) return -1;
  int keylen = iw_in_key(key_arg.c_str(), key);
  if (keylen <= 0) {
    dprintf("wep key: the key does not parse\n");
    return -1;
  }
  struct iwreq wrq;
  memset(&wrq, 0, sizeof wrq);
  strncpy(wrq.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
  wrq.u.data.pointer = key;
  wrq.u.data.length = static_cast<__u16>(keylen);
  wrq.u.data.flags = restricted ? IW_ENCODE_RESTRICTED : IW_ENCODE_OPEN;
  dprintf("wep key: %d bytes to %s, %s\n", keylen, ifname.c_str(),
          restricted ? "restricted" : "open");
  EncodeCall call;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // The call is copied under the mutex and run outside it, so a concurrent lm_set_encode_call
    // cannot change it mid-call.
    call = g_call;
  }
  int rc = call ? call(wrq) : real_encode(wrq);
  if (rc != 0) dprintf("wep key: %s refused the key (%s)\n", ifname.c_str(), strerror(errno));
  memset(key, 0, sizeof key);
  return rc == 0 ? 0 : -1;
}
