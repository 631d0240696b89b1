#include "TUIProxy.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <memory>
#include <vector>

#include "courier/courier.h"

namespace {

std::mutex g_instance_mutex;
std::unique_ptr<TMainUIProxy> g_proxy;
int g_wait_depth = 0; // proxied requests waiting on the main thread

// Drops user input to the windows that were open when a proxied request
// started, for as long as it waits.
class InputBlocker : public QObject {
public:
  InputBlocker() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) m_windows.emplace_back(w);
      app->installEventFilter(this);
    }
  }
  ~InputBlocker() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject *obj, QEvent *ev) override {
    // Only what the user does is dropped: input and close requests from the
    // window system are spontaneous; a close() or an event the program
    // sends itself is not. (Shortcut events are never spontaneous: the
    // shortcut map sends them for a key press.)
    if (!ev->spontaneous() && ev->type() != QEvent::Shortcut) return false;
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      return obj->isWidgetType() && Blocked(static_cast<QWidget *>(obj)->window());
    case QEvent::Shortcut:
      // Delivered to actions and shortcut objects: judge by the active window.
      return QApplication::activeWindow() == nullptr || Blocked(QApplication::activeWindow());
    default:
      return false;
    }
  }

private:
  bool Blocked(const QWidget *window) const {
    for (const auto &w : m_windows)
      if (w == window) return true;
    return false;
  }
  std::vector<QPointer<QWidget>> m_windows;
};

TMainUIProxy &Proxy() {
  std::lock_guard<std::mutex> l(g_instance_mutex);
  if (!g_proxy) g_proxy = std::make_unique<TMainUIProxy>();
  return *g_proxy;
}

bool OnMainThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

} // namespace

TMainUIProxy::TMainUIProxy() {
  m_thread = std::thread([this] { Execute(); });
}

TMainUIProxy::~TMainUIProxy() {
  Terminate();
  if (m_thread.joinable()) m_thread.join();
}

void TMainUIProxy::Terminate() {
  std::lock_guard<std::mutex> l(m_cs);
  m_terminated = true;
  m_wake.notify_all();
}

bool TMainUIProxy::Busy() {
  std::lock_guard<std::mutex> l(m_cs);
  return m_busy;
}

void TMainUIProxy::Execute() {
  for (;;) {
    int target, wait, sendlen, recvlen;
    const void *sendbuf;
    void *recvbuf;
    {
      std::unique_lock<std::mutex> l(m_cs);
      m_wake.wait(l, [this] { return m_signalled || m_terminated; });
      if (!m_signalled) return; // terminated with no call pending
      m_signalled = false;      // automatic reset
      target = m_target;
      wait = m_wait;
      sendlen = m_sendlen;
      sendbuf = m_sendbuf;
      recvlen = m_recvlen;
      recvbuf = m_recvbuf;
    }
    int result = SendandRetriveMsg(target, wait, sendlen, sendbuf, recvlen, recvbuf);
    std::lock_guard<std::mutex> l(m_cs);
    m_result = result;
    m_done = true;
    m_finished.notify_all();
    if (m_waiter) QMetaObject::invokeMethod(m_waiter, "quit", Qt::QueuedConnection);
  }
}

int TMainUIProxy::Send(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen,
                       void *recvbuf) {
  // 1. Hand the call over once the proxy is free.
  for (;;) {
    std::unique_lock<std::mutex> l(m_cs);
    if (m_busy) {
      l.unlock();
      std::this_thread::yield();
      continue;
    }
    m_done = false;
    m_target = target;
    m_wait = wait_sec;
    m_sendlen = sendlen;
    m_sendbuf = sendbuf;
    m_recvlen = recvlen;
    m_recvbuf = recvbuf;
    m_result = 0;
    m_signalled = true;
    m_wake.notify_all();
    m_busy = true;
    break;
  }
  // 2. Keep the events flowing until the proxy is done.
  {
    InputBlocker blocker;
    QEventLoop loop;
    bool done;
    {
      std::lock_guard<std::mutex> l(m_cs);
      done = m_done;
      if (!done) m_waiter = &loop;
    }
    if (!done) {
      ++g_wait_depth;
      loop.exec();
      --g_wait_depth;
    }
    std::unique_lock<std::mutex> l(m_cs);
    m_waiter = nullptr;
    // The loop also ends when the application quits: the call still writes
    // into the caller's buffer, so wait for it (bounded by its time limit).
    m_finished.wait(l, [this] { return m_done; });
  }
  // 3. Collect the result.
  std::lock_guard<std::mutex> l(m_cs);
  m_busy = false;
  return m_result;
}

void StartUIProxy() {
  (void)Proxy();
}

void StopUIProxy() {
  std::unique_ptr<TMainUIProxy> p;
  {
    std::lock_guard<std::mutex> l(g_instance_mutex);
    p = std::move(g_proxy);
  }
  p.reset(); // joins the thread
}

int SendThroughProxy(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen,
                     void *recvbuf) {
  if (!OnMainThread())
    return SendandRetriveMsg(target, wait_sec, sendlen, sendbuf, recvlen, recvbuf);
  if (g_wait_depth > 0) {
    // Started by a handler while a proxied request waits on this thread:
    // the proxy stays busy until that wait ends, so send it here.
    dprintf("SendThroughProxy: nested request sent directly\n");
    return SendandRetriveMsg(target, wait_sec, sendlen, sendbuf, recvlen, recvbuf);
  }
  return Proxy().Send(target, wait_sec, sendlen, sendbuf, recvlen, recvbuf);
}

int ProxyWaitDepth() {
  return g_wait_depth;
}
