#include "TUIService.h"

#include <QMetaObject>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/proto.h"
#include "libnetq/seams.h"

namespace {

std::mutex g_mutex;                          // guards the pointers below and the target
std::shared_ptr<TAutoResetEvent> g_coming;   // "coming a new request"
std::shared_ptr<TAutoResetEvent> g_finished; // "finished a request"
std::unique_ptr<TMainUIService> g_service;
RefreshTarget g_target;
std::atomic<int> g_redraws{0};
std::atomic<bool> g_stopping{false};

struct Events {
  std::shared_ptr<TAutoResetEvent> coming, finished;
};

Events CurrentEvents() {
  std::lock_guard<std::mutex> l(g_mutex);
  return {g_coming, g_finished};
}

RefreshTarget CurrentTarget() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_target;
}

// Runs the redraw in the target's thread and waits for it, or until the
// service stops.
void RunRedraw() {
  RefreshTarget target = CurrentTarget();
  if (!target.Context || !target.Refresh) return;
  struct Call {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto call = std::make_shared<Call>();
  auto refresh = target.Refresh;
  bool posted = QMetaObject::invokeMethod(
      target.Context.data(),
      [call, refresh] {
        dprintf("TMainUIService.RefreshStatus\n");
        refresh();
        std::lock_guard<std::mutex> l(call->m);
        call->done = true;
        call->cv.notify_all();
      },
      Qt::QueuedConnection);
  if (!posted) return;
  std::unique_lock<std::mutex> l(call->m);
  // Checked every 100 ms: a window that is gone never runs the call.
  while (!call->done && !g_stopping && target.Context)
    call->cv.wait_for(l, std::chrono::milliseconds(100));
}

} // namespace

bool TAutoResetEvent::Wait() {
  std::unique_lock<std::mutex> l(m_mutex);
  m_cv.wait(l, [this] { return m_signalled || m_closed; });
  if (m_closed) return false;
  m_signalled = false;
  return true;
}

void TAutoResetEvent::Set() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_signalled = true;
  m_cv.notify_one();
}

void TAutoResetEvent::Close() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_closed = true;
  m_cv.notify_all();
}

TMainUIService::TMainUIService() {
  m_thread = std::thread([this] { Execute(); });
}

TMainUIService::~TMainUIService() {
  Terminate();
  if (m_thread.joinable()) m_thread.join();
}

void TMainUIService::Terminate() {
  Events ev = CurrentEvents();
  if (ev.coming) ev.coming->Close();
}

void TMainUIService::Execute() {
  Events ev = CurrentEvents();
  if (!ev.coming || !ev.finished) return;
  while (ev.coming->Wait()) {
    RunRedraw();
    g_redraws++;
    ev.finished->Set();
  }
}

void StartRefreshService() {
  std::lock_guard<std::mutex> l(g_mutex);
  if (g_service) return;
  g_stopping = false;
  g_coming = std::make_shared<TAutoResetEvent>(false);
  g_finished = std::make_shared<TAutoResetEvent>(true);
  g_service = std::make_unique<TMainUIService>();
}

void StopRefreshService() {
  std::unique_ptr<TMainUIService> service;
  Events ev;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    service = std::move(g_service);
    ev = {g_coming, g_finished};
  }
  g_stopping = true;
  if (ev.coming) ev.coming->Close();
  if (ev.finished) ev.finished->Close(); // a bus thread waiting in the callback returns
  service.reset();
}

void SetRefreshTarget(RefreshTarget target) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_target = std::move(target);
}

void OnBusNotification(const char *data, int len) {
  if (!data || len < static_cast<int>(sizeof(MsgFullStatus))) return;
  uint32_t code;
  std::memcpy(&code, data, 4);
  if (code != MSG_FULL_STATUS) return;
  Events ev = CurrentEvents();
  if (!ev.coming || !ev.finished) return;
  // The copy is handed over only when no redraw runs.
  if (!ev.finished->Wait()) return;
  auto status = std::make_unique<ProfileStatus>();
  std::memcpy(status.get(), data + 4, sizeof *status);
  RefreshTarget target = CurrentTarget();
  if (target.Accept && target.Accept(*status))
    ev.coming->Set();
  else
    ev.finished->Set(); // nothing to draw: the next notification may go on
}

int RefreshServiceRedraws() {
  return g_redraws;
}
