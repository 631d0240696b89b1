// lm's refresh service: the bridge between the bus callback, which runs on a
// bus thread, and the main window, which only the main thread may touch.
//
// OnBusNotification takes a full status (code 256) only after the previous
// redraw has finished ("finished a request"), hands it to the main window's
// accept function (which keeps it for the next redraw when it is about the
// profile on display) and then wakes the TMainUIService thread ("coming a
// new request"), which runs the redraw in the main thread and signals
// "finished a request" again. So the hand-over never overlaps a redraw and
// the bus thread posts one redraw at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/records.h"

// An automatic-reset event; Close makes every present and later wait fail.
class TAutoResetEvent {
public:
  explicit TAutoResetEvent(bool signalled) : m_signalled(signalled) {}
  // false when the event was closed.
  bool Wait();
  void Set();
  void Close();

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
  bool m_closed = false;
};

class TMainUIService {
public:
  TMainUIService();
  ~TMainUIService();
  void Terminate();
  void Execute();

private:
  std::thread m_thread;
};

// What the service talks to: the main window (its thread runs the redraw).
struct RefreshTarget {
  QPointer<QObject> Context;                         // lives in the main thread
  std::function<bool(const ProfileStatus &)> Accept; // any thread
  std::function<void()> Refresh;                     // main thread
};

// Creates both events and starts the thread (before the bus registration).
void StartRefreshService();
// Ends the thread; waits in progress fail (before the bus is left).
void StopRefreshService();
void SetRefreshTarget(RefreshTarget target);

// The bus callback of lm.
void OnBusNotification(const char *data, int len);

// Tests: redraws the service has run.
int RefreshServiceRedraws();
