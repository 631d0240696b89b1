// Start-up of the three desktop programs: every window created hidden in
// the fixed order, lm's start-up running inside its event loop (so the
// first-run window can end lm, and can be shown again from the wizard it
// started), and the programs themselves starting against the test daemon.
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "FDiagnose.h"
#include "FFindWireless.h"
#include "FProgress.h"
#include "LmWindows.h"
#include "LmbackWindows.h"
#include "LocpopWindows.h"
#include "TUIProxy.h"
#include "UService.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

QStringList Names(const std::vector<QWidget *> &windows) {
  QStringList names;
  for (QWidget *w : windows)
    names << w->objectName();
  return names;
}

bool AllHidden(const std::vector<QWidget *> &windows) {
  for (QWidget *w : windows)
    if (w->isVisible()) return false;
  return true;
}

// Warnings Qt prints meanwhile (a nested modal loop reports "QDialog::exec:
// Recursive call detected").
QStringList g_warnings;
void RecordWarnings(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << text;
}

// Runs lm's event loop; a guard ends it with 99 if nothing else does.
int RunLm(TLmWindows &w) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(20000);
  return RunMainWindow(w.Main);
}

// Clicks a button of a window each time the window is shown.
class Clicker : public QObject {
public:
  Clicker(QWidget *window, std::function<QPushButton *(int shown)> pick)
      : m_pick(std::move(pick)) {
    window->installEventFilter(this);
  }
  int shown = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      ++shown;
      if (QPushButton *b = m_pick(shown)) QTimer::singleShot(50, b, &QPushButton::click);
    }
    return false;
  }

private:
  std::function<QPushButton *(int)> m_pick;
};

} // namespace

class StartupTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init() {
    sandbox = std::make_unique<TestSandbox>(true);
    msgs = std::make_unique<MessageRecorder>();
    fake = std::make_unique<FakeDaemon>();
  }
  void cleanup() {
    fake.reset();
    Com_Finalize();
    msgs.reset();
    sandbox.reset();
  }
  void cleanupTestCase() { StopUIProxy(); }

  void lmWindowsAreCreatedHiddenInOrder();
  void lmbackAndLocpopWindowsAreCreatedInOrder();
  void firstRunCancelEndsLm();
  void wizardCancelShowsFirstRunAgainWithoutNesting();
  void programsStart();

private:
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<MessageRecorder> msgs;
};

void StartupTest::lmWindowsAreCreatedHiddenInOrder() {
  TLmWindows w;
  QCOMPARE(Names(w.All()),
           (QStringList{"Form_Main", "Form_ProfileManager", "Form_ProfileCreate",
                        "Form_ProfileEdit", "Form_AutoSwitch", "Form_Export", "Form_FindWireless",
                        "Form_Diagnose", "Form_MacDetail", "Form_Import", "Form_FirstWindow",
                        "Form_AboutDlg", "Form_MultiProfiles", "Form_CopyWireless",
                        "Form_GlobalSettings", "Form_UserCredentials", "Form_SelectCertificate",
                        "Form_WEP", "Form_WPA", "Form_80211", "Form_RadioControl"}));
  QVERIFY(AllHidden(w.All()));
  // The program-wide pointers name these instances.
  QCOMPARE(Form_Main, &w.Main);
  QCOMPARE(Form_ProfileEdit, &w.ProfileEdit);
  QCOMPARE(Form_FirstWindow, &w.FirstWindow);
  QCOMPARE(Form_FindWireless, &w.FindWireless);
  QCOMPARE(Form_Diagnose, &w.Diagnose);
  QCOMPARE(Form_MultiProfiles, &w.MultiProfiles);
}

void StartupTest::lmbackAndLocpopWindowsAreCreatedInOrder() {
  {
    TLmbackWindows w;
    QCOMPARE(Names(w.All()),
             (QStringList{"Form_Progress", "Form_SaveMac", "Form_DlgBase", "Form_Diagnose",
                          "Form_MultiProfiles", "Form_RadioControl", "Form_SwitchStatus"}));
    QVERIFY(AllHidden(w.All()));
  }
  TLocpopWindows w;
  QCOMPARE(Names(w.All()), (QStringList{"Form_FnBase", "Form_MultiProfiles", "Form_DlgBase",
                                        "Form_FindWireless", "Form_RadioControl"}));
  QVERIFY(AllHidden(w.All()));
}

// With no profile, lm's start-up shows the first-run window; its Cancel
// closes the main window, which must end lm. (Started before the event loop,
// the quit was lost and lm went on with an empty main window.)
void StartupTest::firstRunCancelEndsLm() {
  QVERIFY(fake->Start());
  TLmWindows w;
  LinkMainWindow(w);
  Clicker cancel(&w.FirstWindow, [&](int) { return w.FirstWindow.fw_cancel; });
  const int rc = RunLm(w);
  QCOMPARE(rc, 0);
  QCOMPARE(cancel.shown, 1);
  QVERIFY(w.Main.IsClosed());
  QVERIFY(!w.Main.isVisible());
  QVERIFY(!w.FirstWindow.isVisible());
}

// The wizard's Cancel with no profile reloads the main window, which shows
// the first-run window again while the first-run window's own modal loop
// (which started the wizard) is still running: it must come back once, with
// no nested modal loop, and its Cancel must still end lm.
void StartupTest::wizardCancelShowsFirstRunAgainWithoutNesting() {
  QVERIFY(fake->Start());
  TLmWindows w;
  LinkMainWindow(w);
  TMainWindowLinks links = w.Main.Links();
  int wizardRuns = 0;
  links.CreateProfile = [&] {
    ++wizardRuns;
    // The wizard's Cancel: hide, and reload keeping the cached list.
    if (w.Main.CmbBx_Selection->count() == 0) w.Main.LoadProfiles(true);
  };
  w.Main.SetLinks(links);
  Clicker clicker(&w.FirstWindow, [&](int shown) {
    return shown == 1 ? w.FirstWindow.fw_next : w.FirstWindow.fw_cancel;
  });
  g_warnings.clear();
  QtMessageHandler old = qInstallMessageHandler(RecordWarnings);
  const int rc = RunLm(w);
  qInstallMessageHandler(old);
  QCOMPARE(rc, 0);
  QCOMPARE(wizardRuns, 1);
  QCOMPARE(clicker.shown, 2);
  QVERIFY2(g_warnings.filter("Recursive").isEmpty(), qPrintable(g_warnings.join('\n')));
  QVERIFY(w.Main.IsClosed());
  QVERIFY(!w.FirstWindow.Running());
}

// The programs themselves start against the test daemon ("-d" traces when
// they are up) and, for lm, its main window paints.
void StartupTest::programsStart() {
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->SetCurrent("Office");
  QVERIFY(fake->Start());
  const struct {
    const char *program;
    const char *trace;
  } cases[] = {{LM_PROGRAM, "lm: main window shown"},
               {LMBACK_PROGRAM, "lmback: started"},
               {LOCPOP_PROGRAM, "locpop: started"}};
  for (const auto &c : cases) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString::fromLatin1(c.program), {"-d"});
    QVERIFY2(p.waitForStarted(), c.program);
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += p.readAll()).contains(c.trace), out.constData(), 20000);
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
  }
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
