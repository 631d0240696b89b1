/*
 * Builds the apply tests' fixture: it binds two loopback UDP receivers, swaps the daemon's sleeper
 * and its link, quality and probe readers for scripted ones, and resets the daemon's shared state
 * under its mutexes. SetUp must run before received() or sleeps() is used. TearDown stops the
 * status thread and unhooks the readers before closing the sockets. received() gathers datagrams
 * until a quiet spell, and add() saves a profile, then discards whatever the save sent out.
 */
#include "apply_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "support/udp.h"

std::atomic<int> ApplyTest::link{0};
std::atomic<int> ApplyTest::quality{0};
std::atomic<int> ApplyTest::quality_reads{0};
std::string ApplyTest::probe_mac;
std::atomic<int> ApplyTest::probe_calls{0};

uint32_t Datagram::code() const {
  uint32_t c = 0;
  // A datagram shorter than four bytes yields code 0; the bytes are copied as they are, in host
  // order.
  if (bytes.size() >= 4) memcpy(&c, bytes.data(), 4);
  return c;
}

void ApplyTest::SetUp() {
  DaemonTest::SetUp();
  // A port offset of this process's own, so that test programs running
  // side by side do not hear each other.
  const std::vector<int> fds = bind_loopback_udp_offset({LM_PORT_LM, LM_PORT_LMBACK}, 21000);
  ASSERT_EQ(fds.size(), 2u) << "no free pair of loopback ports";
  lm_fd = fds[0];
  back_fd = fds[1];
  clear_sleeps();
  // Threads other than the monitor return at once and only record the requested milliseconds, so
  // tests can compare exact sleep lists.
  lm_set_sleeper([this](unsigned ms) {
    if (StopSignal *s = lm_thread_stop()) {
      // The monitor thread: really wait, so that it makes one pass only.
      std::unique_lock<std::mutex> l(s->m);
      // Returns false when the stop flag is set during the wait, which ends the monitor's loop.
      return !s->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return s->stop; });
    }
    std::lock_guard<std::mutex> g(sleep_mutex);
    slept.push_back(ms);
    return true;
  });
  // A name no host interface has: every kernel query about it fails.
  strcpy(eth_id, "lmtest0");
  link = 0;
  quality = 0;
  quality_reads = 0;
  probe_mac.clear();
  probe_calls = 0;
  lm_set_link_reader([](const char *) { return link.load(); });
  lm_set_quality_reader([](const char *) {
    ++quality_reads;
    return quality.load();
  });
  lm_set_probe_reader([](char *dst, const char *) {
    ++probe_calls;
    if (probe_mac.empty()) return -1;
    strcpy(dst, probe_mac.c_str());
    return 0;
  });
  m_init = 0;
  m_quality = 0;
  s_link_eth = 7;
  s_link_wl = 7;
  s_link = 7;
  {
    std::lock_guard<std::mutex> l(mutex_event);
    eth_os = 0;
    wl_os = 1;
    eth_event = wl_event = 2;
  }
  {
    std::lock_guard<std::mutex> l(mutex_wl);
    wl_info.flag = 1;
  }
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    memset(&pstatus, 0, sizeof pstatus);
    pstatus.AdapterCount = 2;
  }
  set_flag_autoswitch(0);
  // The empty curProfile lets tests see whether an apply or stop wrote the name.
  sb->write("/opt/orvex/lm/cfg/setting.conf", "curProfile=\nrf=0\n", 0666);
}

void ApplyTest::TearDown() {
  // The status thread is stopped before the readers are unhooked, so it cannot call a reader after
  // it is cleared.
  stopStatusThread();
  lm_set_link_reader(nullptr);
  lm_set_quality_reader(nullptr);
  lm_set_probe_reader(nullptr);
  if (lm_fd >= 0) close(lm_fd);
  if (back_fd >= 0) close(back_fd);
  m_init = 1;
  DaemonTest::TearDown();
}

std::vector<Datagram> ApplyTest::received(int quiet_ms) {
  std::vector<Datagram> out;
  for (;;) {
    pollfd fds[2] = {{lm_fd, POLLIN, 0}, {back_fd, POLLIN, 0}};
    // A timeout or poll error ends collection, so each call takes at least quiet_ms.
    if (poll(fds, 2, quiet_ms) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      Datagram d;
      d.port_kind = i == 0 ? 1 : 2;
      d.bytes.resize(LM_UDP_MAX);
      ssize_t n = recv(fds[i].fd, d.bytes.data(), d.bytes.size(), 0);
      // A failed read is dropped and polling goes on.
      if (n < 0) continue;
      d.bytes.resize(static_cast<size_t>(n));
      out.push_back(std::move(d));
    }
  }
  return out;
}

std::vector<Datagram> ApplyTest::received(uint32_t code, int quiet_ms) {
  std::vector<Datagram> out;
  for (auto &d : received(quiet_ms))
    if (d.code() == code) out.push_back(std::move(d));
  return out;
}

std::vector<unsigned> ApplyTest::sleeps() {
  std::lock_guard<std::mutex> g(sleep_mutex);
  return slept;
}

void ApplyTest::clear_sleeps() {
  std::lock_guard<std::mutex> g(sleep_mutex);
  slept.clear();
}

void ApplyTest::add(const LocationProfile &p) {
  Reply r = save(p);
  ASSERT_EQ(r.status(), 0u);
  drain();
}
