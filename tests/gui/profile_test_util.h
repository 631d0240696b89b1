// Helpers of the wizard, editor and page tests: typing into address
// controls as a user does, answering the page dialogs, and a fixture that
// starts lm's windows against the test daemon.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "FrameIPControl.h"
#include "LmWindows.h"
#include "QIPMaskEdit.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

// Types the dotted address into the four octets (the focus moves through
// them as a user's would), then moves the focus to leaveTo.
inline void TypeAddress(TFrame_IPControl *address, const QString &dotted, QWidget *leaveTo) {
  // Focus changes reach only the active window.
  QWidget *window = address->window();
  if (!window->isActiveWindow()) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 2000)) QApplication::setActiveWindow(window);
  }
  QVERIFY(window->isActiveWindow());
  const QStringList parts = dotted.split('.');
  for (int i = 0; i < 4; ++i) {
    TIPMaskEdit *o = address->Octet(i);
    o->setFocus(Qt::TabFocusReason);
    o->selectAll();
    QTest::keyClick(o, Qt::Key_Delete);
    QTest::keyClicks(o, parts.value(i));
  }
  leaveTo->setFocus(Qt::TabFocusReason);
}

// Clicks a button as a user does: check boxes and radio buttons on their
// indicator (a stretched one's centre may lie beyond its text).
inline void Click(QAbstractButton *b) {
  if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  else
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs fn on the next modal window of type T (polled from the event loop).
template <class T> void OnNextModal(std::function<void(T *)> fn) {
  auto *timer = new QTimer(qApp);
  timer->setInterval(20);
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, qApp, [timer, fn, polls] {
    auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    // Give the window a moment to become active (focus changes need it).
    if (!w->isActiveWindow() && ++*polls < 100) return;
    timer->stop();
    timer->deleteLater();
    fn(w);
  });
  timer->start();
}

// Answers message boxes: Yes/No questions with `yes`, notices with OK;
// records every text.
struct Boxes {
  bool yes = false;
  QStringList texts;
  Boxes() {
    SetMessageResponder([this](const QString &text, MsgKind, QMessageBox::StandardButtons buttons) {
      texts << text;
      if (buttons & QMessageBox::Yes) return yes ? QMessageBox::Yes : QMessageBox::No;
      return QMessageBox::Ok;
    });
  }
  ~Boxes() { SetMessageResponder({}); }
};

// lm's windows against the test daemon.
struct LmFixture {
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
  int firstRuns = 0;

  LmFixture() {
    sandbox = std::make_unique<TestSandbox>(true);
    sandbox->SetRfKill(""); // no wireless radio
    fake = std::make_unique<FakeDaemon>();
    fake->AddProfile("Office", LINK_ETHERNET);
    fake->AddProfile("Home", LINK_AUTO);
    fake->SetCurrent("Office");
    StartRefreshService();
  }
  ~LmFixture() {
    SetRefreshTarget({});
    w.reset();
    StopRefreshService();
    fake.reset();
    Com_Finalize();
    sandbox.reset();
  }
  bool Start() {
    if (!fake->Start()) return false;
    Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
    w = std::make_unique<TLmWindows>();
    LinkMainWindow(*w);
    TMainWindowLinks links = w->Main.Links();
    links.FirstRun = [this] { ++firstRuns; };
    w->Main.SetLinks(links);
    return w->Main.Start();
  }
  // Requests of one command received since the last ClearRequests.
  int Count(uint32_t code) {
    int n = 0;
    for (uint32_t c : fake->Codes())
      n += c == code;
    return n;
  }
};
