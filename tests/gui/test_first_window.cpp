// The first-run window in lm's running event loop against the test daemon
// with no profile: Next runs the wizard and brings the main window, Import
// reads an archive into the daemon and closes the window only when profiles
// arrived, Cancel ends lm.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <mutex>

#include "FProfileCreate.h"
#include "FProfileManager.h"
#include "FrameName.h"
#include "LmWindows.h"
#include "TExecService.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UHelp.h"
#include "UService.h"
#include "common/archive.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

LocationProfile Named(const std::string &name) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  return p;
}

} // namespace

class FirstWindowTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void textsAndHelp();
  void nextRunsTheWizardAndShowsTheMainWindow();
  void importBringsProfilesAndTheMainWindow();
  void importWithoutProfilesKeepsTheWindow();
  void cancelEndsLm();
  void escapeInTheWizardTakesCancelsPath();

private:
  // Runs lm's loop; a guard ends it with 99 if nothing else does.
  int RunLm() {
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return RunMainWindow(w->Main);
  }
  TForm_FirstWindow &F() { return w->FirstWindow; }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
  QStringList HelpLines() {
    std::lock_guard<std::mutex> lock(helpMutex);
    return helpLines;
  }
  std::mutex helpMutex;
  QStringList helpLines;
};

void FirstWindowTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  sandbox->Write("/home/.keep", "");
  msgs = std::make_unique<MessageRecorder>(QMessageBox::No);
  fake = std::make_unique<FakeDaemon>(); // no profile yet
  helpLines.clear();
  SetBackgroundRunner([this](const std::string &line) {
    // Runs on the background command's own thread.
    std::lock_guard<std::mutex> lock(helpMutex);
    helpLines << QString::fromStdString(line);
    return 0;
  });
  StartRefreshService();
  QVERIFY(fake->Start());
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
}

void FirstWindowTest::cleanup() {
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  SetBackgroundRunner({});
  msgs.reset();
  sandbox.reset();
}

void FirstWindowTest::textsAndHelp() {
  HelpPrograms browsers({"firefox"});
  WhenModal(&F(), [&] {
    QCOMPARE(F().windowTitle(), QString("Brelloc Lumetra"));
    QVERIFY(!w->Main.isVisible());
    QVERIFY(F().findChild<QLabel *>("Label_Welcome")->text() == "Welcome to Brelloc Lumetra!");
    QVERIFY(SaveScreenshot(&F(), "first_window"));
    QTest::mouseClick(F().fw_help, Qt::LeftButton);
    QTRY_COMPARE(HelpLines().size(), 1);
    QTRY_VERIFY(!BackgroundRunning());
    QTest::mouseClick(F().fw_help2, Qt::LeftButton);
    QTRY_COMPARE(HelpLines().size(), 2);
    QVERIFY(F().isVisible());
    QTest::mouseClick(F().fw_cancel, Qt::LeftButton);
  });
  QCOMPARE(RunLm(), 0);
  // Help: the window's own page; "Learn more": the index.
  QCOMPARE(HelpLines(),
           (QStringList{QString::fromStdString(ContextHelpCommand(HelpPage::FirstWindow)),
                        QString::fromStdString(ContextHelpCommand(HelpPage::Index))}));
}

void FirstWindowTest::nextRunsTheWizardAndShowsTheMainWindow() {
  int wizards = 0;
  TMainWindowLinks links = w->Main.Links();
  links.CreateProfile = [&] {
    // The wizard at its seam: it saves a profile and extends the main
    // window's list, as the real one does.
    ++wizards;
    QVERIFY(!F().isVisible());
    const LocationProfile p = Named("Office");
    QVERIFY(SaveProfileAndRemember(&p, true));
    QVERIFY(RequestProfileList(&w->Main.CurProfileList(), false));
    w->Main.FillProfileCombo();
  };
  w->Main.SetLinks(links);
  WhenModal(&F(), [&] {
    QTest::mouseClick(F().fw_next, Qt::LeftButton);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  });
  QCOMPARE(RunLm(), 0);
  QCOMPARE(wizards, 1);
  QVERIFY(!F().isVisible());
  QVERIFY(w->Main.isVisible()); // lm goes on with its main window
  QCOMPARE(w->Main.CmbBx_Selection->count(), 1);
}

void FirstWindowTest::importBringsProfilesAndTheMainWindow() {
  const std::string file = sandbox->Path("/home/office.kqz");
  QCOMPARE(lm_archive_write(file, {Named("Office"), Named("Home")}), std::string());
  WhenModal(&F(), [&] {
    ChooseFile(w->Main.OpenDialog(), QString::fromStdString(file));
    WhenModal(&w->Import, [&] {
      QCOMPARE(w->Import.CLBox_Profiles->count(), 2);
      QTest::mouseClick(w->Import.Button_OK, Qt::LeftButton);
    });
    QTest::mouseClick(F().fw_Import, Qt::LeftButton);
    QVERIFY(!F().isVisible());
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  });
  QCOMPARE(RunLm(), 0);
  QVERIFY(fake->HasProfile("Office"));
  QVERIFY(fake->HasProfile("Home"));
  QVERIFY(w->Main.isVisible());
  QCOMPARE(w->Main.CmbBx_Selection->count(), 2);
  QVERIFY(msgs->texts.isEmpty());
}

void FirstWindowTest::importWithoutProfilesKeepsTheWindow() {
  const std::string file = sandbox->Path("/home/empty.kqz");
  QCOMPARE(lm_archive_write(file, {}), std::string());
  int shown = 0;
  WhenModal(&F(), [&] {
    ++shown;
    ChooseFile(w->Main.OpenDialog(), QString::fromStdString(file));
    // An empty archive: nothing to check, OK stays disabled; Cancel.
    WhenModal(&w->Import, [&] {
      QVERIFY(!w->Import.Button_OK->isEnabled());
      QTest::mouseClick(w->Import.Button_Cancel, Qt::LeftButton);
    });
    QTest::mouseClick(F().fw_Import, Qt::LeftButton);
    QVERIFY(F().isVisible());
    QVERIFY(F().isEnabled());
    QTest::mouseClick(F().fw_cancel, Qt::LeftButton);
  });
  QCOMPARE(RunLm(), 0);
  QCOMPARE(shown, 1);
  QVERIFY(w->Main.IsClosed());
}

void FirstWindowTest::cancelEndsLm() {
  QSignalSpy closed(&w->Main, &TForm_Main::Closed);
  WhenModal(&F(), [&] { QTest::mouseClick(F().fw_cancel, Qt::LeftButton); });
  QCOMPARE(RunLm(), 0); // not the guard's 99
  QCOMPARE(closed.count(), 1);
  QVERIFY(!F().isVisible());
  QVERIFY(!w->Main.isVisible());
}

// Escape in the wizard is its Cancel: after the last profile was deleted in
// the profile manager, first-run -> Next -> Escape brings the first-run
// window back (the daemon holds no profile), not the main window still
// offering the deleted one.
void FirstWindowTest::escapeInTheWizardTakesCancelsPath() {
  fake->PutProfile(Named("Office"));
  msgs->answer = QMessageBox::Yes; // "Do you want to delete the profile"
  int firstRuns = 0;
  TForm_ProfileManager &manager = w->ProfileManager;
  TForm_ProfileCreate &wizard = w->ProfileCreate;
  std::function<void()> onFirstRun = [&] {
    ++firstRuns;
    if (firstRuns == 1) {
      WhenModal(&wizard, [&] {
        QTest::keyClicks(wizard.Frame_Name->Edit_ProfileName, "Dropped");
        QTest::keyClick(wizard.Frame_Name->Edit_ProfileName, Qt::Key_Escape);
      });
      QTest::mouseClick(F().fw_next, Qt::LeftButton);
      return;
    }
    // Back again: no profile is offered, and lm ends with Cancel.
    const int offered = w->Main.CmbBx_Selection->count();
    QVERIFY(SaveScreenshot(&F(), "first_window_after_wizard_escape"));
    QTest::mouseClick(F().fw_cancel, Qt::LeftButton);
    QCOMPARE(offered, 0);
  };
  std::function<void()> watch = [&] {
    WhenModal(&F(), [&] {
      onFirstRun();
      if (firstRuns == 1) watch();
    });
  };
  watch();
  WhenModal(&manager, [&] {
    QListWidget *list = manager.ListView_Profiles;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(manager.Button_Delete, Qt::LeftButton);
  });
  // Once the main window shows its profile: Manage Profiles.
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, [&] {
    if (!w->Main.isVisible()) return;
    poll.stop();
    QTest::mouseClick(w->Main.Button_ManageProfile, Qt::LeftButton);
  });
  poll.start();
  QCOMPARE(RunLm(), 0); // not the guard's 99
  QCOMPARE(firstRuns, 2);
  QVERIFY(fake->ProfileNames().empty());
  QVERIFY(!wizard.isVisible());
}

QTEST_MAIN(FirstWindowTest)
#include "test_first_window.moc"
