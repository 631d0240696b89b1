// The bus's callback client: one connection kept open to the server, on
// which the messages posted for lm arrive; lost, it is made again.
#include <poll.h>

#include "common/proto.h"
#include "internal.h"

namespace courier_internal {

namespace {
constexpr int kSubAckMs = 1000;     // time for the server to confirm a subscription
constexpr int kResubscribeMs = 500; // pause before a lost subscription is retried
} // namespace

Subscriber &g_cli = *new Subscriber;

Fd subscribe(const std::string &lockpath) {
  Clock::time_point dl = after_ms(kSubAckMs);
  Fd s = connect_bus(lockpath, dl);
  FrameHeader h{kMagic, kKindSubscribe, 0};
  uint32_t ack = 0;
  if (s.fd < 0 || !send_all(s.fd, &h, sizeof h, dl) || !recv_all(s.fd, &ack, sizeof ack, dl) ||
      ack != kSubAck)
    return Fd();
  return s;
}

void subscriber_main(Fd conn) {
  std::vector<char> buf(LM_UDP_MAX);
  const int wake = g_cli.wake.fd;
  for (;;) {
    if (conn.fd < 0) {
      pollfd p{wake, POLLIN, 0};
      if (poll(&p, 1, kResubscribeMs) > 0) return; // stop
      conn = subscribe(g_cli.lockpath);
      continue;
    }
    uint32_t len = 0;
    if (!recv_all(conn.fd, &len, sizeof len, kForever, wake) || len > buf.size() ||
        !recv_all(conn.fd, buf.data(), len, after_ms(kReplyWriteMs), wake)) {
      conn.reset(); // lost (or stopping: the poll above sees the wake-up)
      continue;
    }
    g_cli.cb(buf.data(), static_cast<int>(len));
  }
}

void subscriber_stop() {
  if (!g_cli.running) return;
  wake_up(g_cli.wake);
  g_cli.th.join();
  g_cli.wake.reset();
  g_cli.running = false;
}

} // namespace courier_internal
