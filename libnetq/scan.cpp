// The wireless scan: trigger, wait and read through the Wireless
// Extensions, then decode (scan_decode.cpp). The ioctls sit behind a
// replaceable table so that the loop runs against a scripted driver in
// tests; every wait goes through lm_sleep_ms.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "netq.h"
#include "netq_kernel.h"
#include "scan_decode.h"
#include "seams.h"

// ---------------------------------------------------------------- the ioctls

int lm_scan_get_range(int skfd, const char *ifname, struct iw_range *range) {
  return iw_get_range_info(skfd, ifname, range) < 0 ? -1 : 0;
}

int lm_scan_trigger(int skfd, const char *ifname) {
  struct iwreq wrq;
  std::memset(&wrq, 0, sizeof wrq);
  wrq.u.data.pointer = nullptr;
  wrq.u.data.flags = 0;
  wrq.u.data.length = 0;
  return iw_set_ext(skfd, ifname, SIOCSIWSCAN, &wrq) < 0 ? -1 : 0;
}

int lm_scan_read(int skfd, const char *ifname, char *buf, uint16_t *len) {
  struct iwreq wrq;
  std::memset(&wrq, 0, sizeof wrq);
  wrq.u.data.pointer = buf;
  wrq.u.data.flags = 0;
  wrq.u.data.length = *len;
  int rc = iw_get_ext(skfd, ifname, SIOCGIWSCAN, &wrq);
  int err = errno;
  *len = wrq.u.data.length;
  errno = err;
  return rc < 0 ? -1 : 0;
}

namespace {

std::mutex g_ioctls_mutex;
ScanIoctls g_ioctls;

ScanIoctls current_ioctls() {
  ScanIoctls ops;
  {
    std::lock_guard<std::mutex> l(g_ioctls_mutex);
    ops = g_ioctls;
  }
  if (!ops.get_range) ops.get_range = lm_scan_get_range;
  if (!ops.trigger) ops.trigger = lm_scan_trigger;
  if (!ops.read) ops.read = lm_scan_read;
  return ops;
}

} // namespace

void lm_set_scan_ioctls(ScanIoctls ops) {
  std::lock_guard<std::mutex> l(g_ioctls_mutex);
  g_ioctls = std::move(ops);
}

// ---------------------------------------------------------------- the loop

int print_scanning_info(int skfd, const char *ifname, AccessPointList *list) {
  dprintf("print_scanning_info\n");
  if (!ifname || !list) return -1;
  ScanIoctls io = current_ioctls();

  // 1. The driver must know its range and speak Wireless Extensions 14+.
  struct iw_range range;
  std::memset(&range, 0, sizeof range);
  int has_range = io.get_range(skfd, ifname, &range) == 0 ? 1 : 0;
  if (!has_range || range.we_version_compiled < 14) {
    dprintf("%-8.16s  Interface doesn't support scanning: reason:%s\n", ifname,
            has_range ? "we_version_compiled < 14" : "not has range");
    return -1;
  }

  // 2. Trigger. A caller without the right to scan reads what is there.
  dprintf("Initiate Scanning\n");
  unsigned first_wait = LM_SCAN_FIRST_WAIT_MS;
  if (io.trigger(skfd, ifname) != 0) {
    int err = errno;
    if (err != EPERM) {
      dprintf("%-8.16s  Interface doesn't support scanning : %s", ifname, strerror(err));
      return -1;
    }
    first_wait = 0;
  }

  // 3. Wait, then read until the results are there or the budget is spent.
  int remaining = static_cast<int>(LM_SCAN_BUDGET_MS - first_wait);
  if (first_wait && !lm_sleep_ms(first_wait)) {
    dprintf("%-8.16s  scan wait stopped\n", ifname);
    return -2;
  }
  size_t buflen = LM_SCAN_FIRST_BUFFER;
  std::unique_ptr<char[]> buffer;
  size_t allocated = 0;
  for (;;) {
    if (allocated != buflen) {
      // Zeroed, with a little room behind: libiw may look a few bytes past
      // the end of a malformed last event.
      buffer.reset(new (std::nothrow) char[buflen + LM_SCAN_BUFFER_SLACK]());
      if (!buffer) {
        dprintf("%s: Allocation failed\n", "print_scanning_info");
        return -1;
      }
      allocated = buflen;
    }
    uint16_t len = static_cast<uint16_t>(buflen);
    if (io.read(skfd, ifname, buffer.get(), &len) == 0) {
      int got = static_cast<int>(std::min<size_t>(len, buflen));
      return lm_decode_scan_results(buffer.get(), got, &range, has_range, list);
    }
    int err = errno;
    // Results larger than the buffer: grow to what the driver asks for, or
    // double, up to the largest size a request can carry.
    if (err == E2BIG && range.we_version_compiled > 16 && buflen < LM_SCAN_MAX_BUFFER) {
      buflen = len > buflen ? len : buflen * 2;
      buflen = std::min(buflen, LM_SCAN_MAX_BUFFER);
      continue;
    }
    if (err == EAGAIN) {
      remaining -= static_cast<int>(LM_SCAN_POLL_MS);
      if (remaining > 0) {
        if (!lm_sleep_ms(LM_SCAN_POLL_MS)) {
          dprintf("%-8.16s  scan wait stopped\n", ifname);
          return -2;
        }
        continue;
      }
    }
    dprintf("%-8.16s  Failed to read scan data : %s\n\n", ifname, strerror(err));
    return -2;
  }
}

// ---------------------------------------------------------------- entry point

int lm_get_ap_info(AccessPointList *list) {
  const char *ifname = wl_id();
  if (!ifname) ifname = "";
  dprintf("lm_get_ap_info dev:%s\n", ifname);
  if (!list) return -1;
  int fd = iw_sockets_open();
  if (fd < 0) {
    dprintf("open socket err\n");
    return -1;
  }
  // libiw opens without close-on-exec; the daemon runs commands meanwhile.
  (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  lm_scan_socket_take(fd);
  int rc = print_scanning_info(fd, ifname, list);
  lm_scan_socket_give_back(fd);
  return rc;
}
