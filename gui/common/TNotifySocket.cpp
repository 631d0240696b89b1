#include "TNotifySocket.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <cstring>
#include <vector>

#include "common/proto.h"
#include "courier/courier.h"
#include "courier/origin.h"

TNotifySocket::TNotifySocket(QObject *parent) : QObject(parent), m_socket(new QUdpSocket(this)) {
  m_socket->setObjectName(QStringLiteral("IdUDPServer"));
  connect(m_socket, &QUdpSocket::readyRead, this, &TNotifySocket::ReadPending);
}

bool TNotifySocket::Open(int port, int altPort) {
  if (m_port) return true;
  for (int base : {port, altPort}) {
    const int p = courier_port(base);
    if (m_socket->bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(p),
                       QAbstractSocket::DontShareAddress)) {
      m_port = p;
      m_socket->setReadBufferSize(0);
      return true;
    }
  }
  return false;
}

void TNotifySocket::Close() {
  m_socket->close();
  m_port = 0;
}

void TNotifySocket::ReadPending() {
  std::vector<char> buf(LM_UDP_MAX);
  while (m_socket->hasPendingDatagrams()) {
    const qint64 size = m_socket->pendingDatagramSize();
    QHostAddress from;
    quint16 fromPort = 0;
    const qint64 got = m_socket->readDatagram(buf.data(), LM_UDP_MAX, &from, &fromPort);
    bool v4 = false;
    const quint32 addr = from.toIPv4Address(&v4);
    if (!v4 || !courier_from_daemon(addr, fromPort)) {
      ++m_dropped;
      continue; // not the daemon's: nothing of it is looked at
    }
    if (size > LM_UDP_MAX) {
      emit Oversized();
      continue;
    }
    if (got < 4) continue;
    uint32_t code;
    std::memcpy(&code, buf.data(), 4);
    const uint32_t need = lm_message_length(code);
    if (need == 0 || static_cast<uint64_t>(got) < need) continue; // unknown or short
    emit Received(code, QByteArray(buf.data(), static_cast<int>(got)));
  }
}
