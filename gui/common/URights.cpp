/*
 * Answers whether the user may change profiles and settings, and turns a refused or throttled
 * request into a message box. IsManager lets a test override, guarded by a mutex, win over the
 * real check. ShowIfNotAllowed reads the status of the last request, so it must run right after
 * that request.
 */
#include "URights.h"

#include <mutex>

#include "UComMethods.h"
#include "UMessage.h"
#include "common/proto.h"
#include "common/rights.h"

namespace {
std::mutex g_mutex;
std::optional<bool> g_override;
} // namespace

bool IsManager() {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // The lock covers only the override; the real check runs after it is released.
    if (g_override) return *g_override;
  }
  return lm_self_is_manager();
}

void SetManagerOverride(std::optional<bool> manager) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_override = manager;
}

QString NotAllowedMessage() {
  return QStringLiteral(LM_NOT_ALLOWED_TEXT);
}

QString ReadOnlyNote() {
  return QStringLiteral("Read-only: only members of the group lumetra may change location "
                        "profiles and settings.");
}

QString BusyMessage(uint32_t seconds) {
  return QString::fromStdString(lm_busy_text(seconds));
}

bool ShowIfNotAllowed() {
  if (LastRequestStatus == ST_BUSY) {
    ShowMessage(BusyMessage(LastRequestBusySeconds), MsgKind::Information);
    return true;
  }
  if (LastRequestStatus != ST_NOT_ALLOWED) return false;
  ShowMessage(NotAllowedMessage(), MsgKind::Warning);
  return true;
}
