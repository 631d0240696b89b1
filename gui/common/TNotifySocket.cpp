#include "TNotifySocket.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/proto.h"
#include "courier/courier.h"
#include "courier/origin.h"

TNotifySocket::TNotifySocket(QObject *parent) : QObject(parent) {
  setObjectName(QStringLiteral("IdUDPServer"));
}

TNotifySocket::~TNotifySocket() {
  Close();
}

namespace {

// A non-blocking UDP socket bound to 127.0.0.1:port without address reuse,
// or -1.
int BindLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

} // namespace

bool TNotifySocket::Open(int port, int altPort) {
  if (m_port) return true;
  for (int base : {port, altPort}) {
    const int p = courier_port(base);
    if (p <= 0 || p > 65535) continue;
    const int fd = BindLoopback(p);
    if (fd < 0) continue;
    m_fd = fd;
    m_port = p;
    m_notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TNotifySocket::ReadPending);
    return true;
  }
  return false;
}

void TNotifySocket::Close() {
  if (m_notifier) {
    // Close may be called from a slot of Received, inside the notifier's
    // own signal.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
  }
  if (m_fd >= 0) (void)close(m_fd);
  m_fd = -1;
  m_port = 0;
}

void TNotifySocket::ReadPending() {
  std::vector<char> buf(LM_UDP_MAX);
  // Bounded, so a flood cannot hold the event loop; the notifier fires
  // again for what is left.
  for (int i = 0; i < 256 && m_fd >= 0; ++i) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC: the datagram's real size even when it did not fit.
    const ssize_t size = recvfrom(m_fd, buf.data(), buf.size(), MSG_TRUNC,
                                  reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (size < 0) {
      if (errno == EINTR) continue;
      return; // EAGAIN: nothing more pending
    }
    if (fromLen < sizeof from || from.sin_family != AF_INET ||
        !courier_from_daemon(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port))) {
      ++m_dropped;
      continue; // not the daemon's: nothing of it is looked at
    }
    if (size > static_cast<ssize_t>(LM_UDP_MAX)) {
      emit Oversized();
      continue;
    }
    if (size < 4) continue;
    uint32_t code;
    std::memcpy(&code, buf.data(), 4);
    const uint32_t need = lm_message_length(code);
    if (need == 0 || static_cast<uint64_t>(size) < need) continue; // unknown or short
    emit Received(code, QByteArray(buf.data(), static_cast<int>(size)));
  }
}
