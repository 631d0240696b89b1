// The request proxy: a thread that carries one bus request at a time while
// the calling (GUI) thread keeps processing its events.
//
// While a proxied request waits, user input to every window that was open
// when the request started is dropped (mouse buttons, wheel, keys,
// shortcuts, close requests), so no second proxied request can be started
// from that thread by the user; painting, timers and sockets go on. A
// proxied request started anyway during the wait (from a timer or socket
// handler) is sent directly on the calling thread instead of waiting for the
// proxy (which could never become free). Windows opened during the wait (a
// message box) take input normally. See docs/gui.md.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class QEventLoop;

class TMainUIProxy {
public:
  TMainUIProxy();
  ~TMainUIProxy();
  TMainUIProxy(const TMainUIProxy &) = delete;
  TMainUIProxy &operator=(const TMainUIProxy &) = delete;

  // SendThroughProxy on this proxy; the arguments are those of
  // SendandRetriveMsg, and so is the result.
  int Send(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen, void *recvbuf);
  // Ends the thread after the request it carries (if any).
  void Terminate();
  bool Busy();

private:
  void Execute();

  std::mutex m_cs;                    // the critical section
  std::condition_variable m_wake;     // "a new request to sendandretrievemsg" (auto-reset)
  std::condition_variable m_finished; // the proxy thread has finished the bus call
  bool m_signalled = false;
  bool m_terminated = false;
  bool m_busy = false;
  bool m_done = false;
  // The pending call and its result.
  int m_target = 0, m_wait = 0, m_sendlen = 0, m_recvlen = 0;
  const void *m_sendbuf = nullptr;
  void *m_recvbuf = nullptr;
  int m_result = 0;
  QEventLoop *m_waiter = nullptr; // the caller's wait, ended when the call is done
  std::thread m_thread;
};

// The process-wide proxy: created by StartUIProxy (or at the first proxied
// request) and ended by StopUIProxy before the program ends.
void StartUIProxy();
void StopUIProxy();

// Sends a request through the proxy (see the header comment). From a thread
// other than the application's main thread, or without an application
// object, the request is sent directly.
int SendThroughProxy(int target, int wait_sec, int sendlen, const void *sendbuf, int recvlen,
                     void *recvbuf);

// Tests: how many proxied requests are waiting on the calling thread now.
int ProxyWaitDepth();
