// Screenshots of lm's main window in each state and of the shared dialogs,
// saved as PNG files in <build>/screenshots/ for a person to look at.
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>

#include "FAbout.h"
#include "FDlgRadioControl.h"
#include "FMain.h"
#include "FMultiProfiles.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {
// Returns SaveScreenshot's result so that each test can wrap the save in QVERIFY and fail when no
// PNG was written.
bool Save(QWidget *w, const QString &name) {
  return SaveScreenshot(w, name);
}
} // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  // Each test gets a fresh sandbox, message recorder and fake daemon. The refresh service is
  // started before any window exists, and StartWindow later points it at the window.
  void init() {
    sandbox = std::make_unique<TestSandbox>(true);
    msgs = std::make_unique<MessageRecorder>();
    fake = std::make_unique<FakeDaemon>();
    StartRefreshService();
  }
  void cleanup() {
    // The refresh target's callbacks capture the raw window pointer. Clearing the target before
    // w.reset() means no status can be handed to a destroyed TForm_Main. The service, daemon and
    // bus session are then torn down in the reverse order of their set-up.
    SetRefreshTarget({});
    w.reset();
    StopRefreshService();
    fake.reset();
    Com_Finalize();
    msgs.reset();
    sandbox.reset();
  }
  void cleanupTestCase() { StopUIProxy(); }

  void noProfile();
  void disconnected();
  void ethernetConnected();
  void wirelessConnected();
  void applyInProgress();
  void dialogs();
  void pictures();

private:
  void Profiles() {
    fake->AddProfile("Office", LINK_ETHERNET);
    fake->AddProfile("Home", LINK_WIRELESS);
    fake->AddProfile("Airport lounge", LINK_AUTO);
  }
  // The fake daemon must be listening before Com_Initialize and before the window starts. The
  // target is set before w->Start(), so status notifications arriving while Start() runs already
  // reach the window. Returns false at the first step that fails.
  bool StartWindow() {
    if (!fake->Start()) return false;
    Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
    w = std::make_unique<TForm_Main>();
    TForm_Main *win = w.get();
    SetRefreshTarget({win, [win](const ProfileStatus &s) { return win->AcceptStatus(s); },
                      [win] { win->RefreshStatus(); }});
    if (!w->Start()) return false;
    return QTest::qWaitForWindowExposed(w.get());
  }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TForm_Main> w;
  std::unique_ptr<MessageRecorder> msgs;
};

void ScreenshotsTest::noProfile() {
  QVERIFY(StartWindow());
  QVERIFY(!w->GrpBx_Status->isVisible());
  QCOMPARE(w->CmbBx_Selection->count(), 0);
  QVERIFY(Save(w.get(), "main_no_profile"));
}

void ScreenshotsTest::disconnected() {
  Profiles();
  fake->SetCurrent("Office");
  // Differs from the connected states only in MakeStatus's fourth argument: 1 here gives
  // "Disconnected", while 2 in the next tests gives "Operational".
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 1, 100));
  QVERIFY(StartWindow());
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected"));
  QVERIFY(Save(w.get(), "main_disconnected"));
}

void ScreenshotsTest::ethernetConnected() {
  Profiles();
  fake->SetCurrent("Office");
  auto st = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  st->profile.FirewallEnabled = 1;
  fake->SetStatus(*st);
  QVERIFY(StartWindow());
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Operational"));
  QTest::qWait(300); // let the pictures move a little
  QVERIFY(Save(w.get(), "main_ethernet_connected"));
}

void ScreenshotsTest::wirelessConnected() {
  Profiles();
  fake->SetCurrent("Home");
  auto st = MakeStatus("Home", LINK_WIRELESS, 1, 2, 72);
  st->profile.DataEncryption = ENC_WEP;
  st->profile.VpnEnabled = 1;
  fake->SetStatus(*st);
  // "0" gives the sandbox a radio driver reporting the wireless radio on, which the signal
  // progress bar needs to be visible.
  sandbox->SetRfKill("0");
  QVERIFY(StartWindow());
  QVERIFY(w->ProgressBar->isVisible());
  QVERIFY(Save(w.get(), "main_wireless_connected"));
}

void ScreenshotsTest::applyInProgress() {
  Profiles();
  fake->SetCurrent("Office");
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  // A second status record for the profile that the test selects below, so the window has data for
  // it once it switches.
  fake->SetStatus(*MakeStatus("Airport lounge", LINK_AUTO, 1, 1, 0));
  QVERIFY(StartWindow());
  std::atomic<bool> shot{false};
  // Runs when the window asks the daemon to apply a profile. It posts progress for step 2 of 6,
  // with steps 0 and 1 done, and then holds the apply open.
  fake->onApply = [&shot](const std::string &name) {
    ApplyProgress p{};
    lm_set_text(p.ProfileName, name);
    p.StepCount = 6;
    p.CurrentStep = 2;
    p.Steps[0].state = p.Steps[1].state = STEP_DONE;
    FakeDaemon::PostProgress(p);
    // The apply lasts until the picture is taken (at most 10 s).
    for (int i = 0; i < 1000 && !shot; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const int index = w->CmbBx_Selection->findText("Airport lounge");
  // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
  // signal is emitted by hand to run the window's selection handler.
  w->CmbBx_Selection->setCurrentIndex(index);
  emit w->CmbBx_Selection->activated(index);
  bool saved = false, waiting = false;
  // Action_ConnectExecute does not return while the apply is held open, so the shot is queued
  // before it. The timer fires inside that wait, records whether the proxy is waiting with the
  // controls disabled, saves the picture, and sets shot to release onApply.
  QTimer::singleShot(700, [&] {
    waiting = ProxyWaitDepth() > 0 && !w->MainControlsEnabled();
    saved = Save(w.get(), "main_apply_in_progress");
    shot = true;
  });
  w->Action_ConnectExecute();
  // QVERIFY cannot fail the test from inside the timer lambda, so the outcomes are kept in locals
  // and checked after the call returns.
  QVERIFY(waiting);
  QVERIFY(saved);
}

void ScreenshotsTest::dialogs() {
  TForm_MultiProfiles multi;
  MultiProfileList list;
  // Zeroing the list leaves every unused name empty and Count at zero before the three entries are
  // filled in.
  std::memset(&list, 0, sizeof list);
  list.Count = 3;
  std::strcpy(list.names[0], "Cafe downtown");
  std::strcpy(list.names[1], "Cafe station");
  std::strcpy(list.names[2], "Library");
  multi.Fill(list, "CityWiFi");
  multi.show();
  QVERIFY(QTest::qWaitForWindowExposed(&multi));
  QVERIFY(Save(&multi, "dialog_multiprofiles"));

  TForm_RadioControl radio;
  radio.show();
  QVERIFY(QTest::qWaitForWindowExposed(&radio));
  QVERIFY(Save(&radio, "dialog_radiocontrol"));

  TForm_AboutDlg about; // its picture is read when first painted
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QVERIFY(Save(&about, "dialog_about"));
}

// Every drawn picture on white and on black (locpop's background), twice
// their size, strips shown whole: one sheet to look at.
void ScreenshotsTest::pictures() {
  QDir dir(QStringLiteral(LM_SOURCE_DIR "/gui/lm/resources/gifs"));
  const QStringList files = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
  // Guards against an empty or wrong resource folder, which would otherwise produce a blank sheet
  // and still pass.
  QVERIFY(files.size() >= 35);
  QWidget sheet;
  auto *grid = new QGridLayout(&sheet);
  int row = 0;
  for (const QString &f : files) {
    if (f.contains(QStringLiteral("@2x"))) continue; // the same pictures, twice the size
    QPixmap pm(dir.filePath(f));
    QVERIFY2(!pm.isNull(), qPrintable(f));
    // Wide strips are shrunk to 300 pixels so that a whole strip fits, and small icons are
    // doubled. For example, a 16×16 icon becomes 32×32 and a 600-pixel strip becomes 300 wide.
    if (pm.width() > 300) pm = pm.scaledToWidth(300, Qt::SmoothTransformation);
    else if (pm.height() <= 32) pm = pm.scaled(pm.size() * 2);
    // Three pictures share a grid row, and each takes three columns: name, white, black. The fifth
    // picture (row 4) lands in grid row 1, columns 3, 4 and 5.
    grid->addWidget(new QLabel(f), row / 3, (row % 3) * 3);
    for (int bg = 0; bg < 2; ++bg) {
      auto *l = new QLabel;
      l->setPixmap(pm);
      l->setAutoFillBackground(true);
      l->setStyleSheet(bg ? "background: black;" : "background: white;");
      grid->addWidget(l, row / 3, (row % 3) * 3 + 1 + bg);
    }
    ++row;
  }
  sheet.show();
  QVERIFY(QTest::qWaitForWindowExposed(&sheet));
  QVERIFY(Save(&sheet, "pictures_sheet"));
}

QTEST_MAIN(ScreenshotsTest)
#include "test_screenshots.moc"
