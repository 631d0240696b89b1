/*
 * Every box is built here. A test responder set with SetMessageResponder answers in place of a
 * modal QMessageBox. The program title, kept under the same mutex as the responder, captions the
 * real boxes.
 */
#include "UMessage.h"

#include <QApplication>
#include <mutex>

namespace {
std::mutex g_mutex;
QString g_title;
MessageResponder g_responder;

QMessageBox::Icon IconOf(MsgKind kind) {
  switch (kind) {
  case MsgKind::Information:
    return QMessageBox::Information;
  case MsgKind::Warning:
    return QMessageBox::Warning;
  case MsgKind::Error:
    return QMessageBox::Critical;
  case MsgKind::Question:
    return QMessageBox::Question;
  }
  // Reached only for a value outside the enum.
  return QMessageBox::NoIcon;
}
} // namespace

void SetProgramTitle(const QString &title) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_title = title;
}

QString ProgramTitle() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_title;
}

void SetMessageResponder(MessageResponder responder) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_responder = std::move(responder);
}

QMessageBox::StandardButton LmMessageBox(const QString &text, MsgKind kind,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) {
  MessageResponder responder;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // Copied and the lock released before the responder or exec runs, so either may call
    // ProgramTitle, which takes the same non-recursive mutex, without deadlock.
    responder = g_responder;
  }
  if (responder) return responder(text, kind, buttons);
  // The active window, possibly null, is the parent, so the box sits over whatever window asked.
  QMessageBox box(IconOf(kind), ProgramTitle(), text, buttons, QApplication::activeWindow());
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowMessage(const QString &text, MsgKind kind) {
  LmMessageBox(text, kind, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNo(const QString &text, MsgKind kind) {
  return LmMessageBox(text, kind, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}
