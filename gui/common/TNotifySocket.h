// The notification socket of a desktop program: the daemon's notifications
// arrive as UDP datagrams on 127.0.0.1, on the program's port or, when that
// is taken, its second port (lm 8982/8983, lmback 8980/8981; both moved by
// LUMETRA_PORT_OFFSET). Only the daemon's datagrams count: one that does
// not come from 127.0.0.1 on a privileged port (courier/origin.h) is
// dropped unread, whatever it holds. Each datagram is handed over in the
// main thread as one whole notification record. A datagram shorter than 4 bytes, of a code
// the protocol does not know, or shorter than its code's record is dropped;
// one longer than the receive buffer (20480 bytes) is reported with
// Oversized and dropped.
//
// A plain non-blocking UDP socket read through a QSocketNotifier: the
// programs do not load Qt Network for it (a fifth of lm's start-up).
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>

class QSocketNotifier;

class TNotifySocket : public QObject {
  Q_OBJECT
public:
  explicit TNotifySocket(QObject *parent = nullptr);
  ~TNotifySocket() override;

  // Binds exclusively (no address reuse) to 127.0.0.1 on courier_port(port),
  // else on courier_port(altPort). false (and no notifications) when both
  // are taken.
  bool Open(int port, int altPort);
  void Close();
  // The port in use, 0 when closed.
  int Port() const { return m_port; }
  // Datagrams dropped because they were not the daemon's.
  int Dropped() const { return m_dropped; }

signals:
  // One well-formed notification: its code and the whole datagram (code
  // included), at least as long as the code's record.
  void Received(uint32_t code, const QByteArray &datagram);
  // A datagram longer than the receive buffer arrived (it was dropped).
  void Oversized();

private:
  void ReadPending();

  int m_fd = -1;
  QSocketNotifier *m_notifier = nullptr;
  int m_port = 0;
  int m_dropped = 0;
};
