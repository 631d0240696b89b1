// What a user who is not a manager sees: lm opens read-only with a line
// saying why, a refused request shows the refusal, and RunAsRoot of a
// program that is not root asks the daemon for the fixed root action
// (against the fake daemon on the real bus).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <memory>

#include "FMain.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URadio.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/rights.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

const QString kShots = QStringLiteral(LM_BINARY_DIR "/screenshots");

void Save(QWidget *w, const QString &name) {
  QDir().mkpath(kShots);
  QVERIFY(w->grab().save(kShots + "/" + name + ".png"));
}

// Every window the main window opens, linked to nothing but a counter.
TMainWindowLinks AllLinks(int *opened) {
  TMainWindowLinks l;
  l.ManageProfiles = [opened] { ++*opened; };
  l.CreateProfile = [opened] { ++*opened; };
  l.AutoSwitch = [opened] { ++*opened; };
  l.GlobalSettings = [opened] { ++*opened; };
  l.About = [opened] { ++*opened; };
  l.ExportProfiles = [opened] { ++*opened; };
  l.ImportProfiles = [opened](const QString &) {
    ++*opened;
    return true;
  };
  return l;
}

} // namespace

class RightsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void readOnlyStartForOthers_data();
  void readOnlyStartForOthers();
  void refusedConnectSaysWhy();
  void busyConnectSaysWhenToTryAgain();
  void rootActionsGoThroughTheDaemonWhenNotRoot();

private:
  bool StartWindow(const TMainWindowLinks &links);

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TForm_Main> w;
  std::unique_ptr<MessageRecorder> msgs;
};

void RightsTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Cafe", LINK_AUTO);
  fake->SetCurrent("Office");
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  fake->SetStatus(*MakeStatus("Cafe", LINK_AUTO, 0, 1, 100));
  StartRefreshService();
}

void RightsTest::cleanup() {
  SetManagerOverride(std::nullopt);
  SetRunningAsRootOverride(std::nullopt);
  SetRootRunner({});
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  msgs.reset();
  sandbox.reset();
}

bool RightsTest::StartWindow(const TMainWindowLinks &links) {
  if (!fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TForm_Main>();
  TForm_Main *win = w.get();
  SetRefreshTarget({win, [win](const ProfileStatus &s) { return win->AcceptStatus(s); },
                    [win] { win->RefreshStatus(); }});
  w->SetLinks(links);
  return w->Start();
}

void RightsTest::readOnlyStartForOthers_data() {
  QTest::addColumn<bool>("manager");
  QTest::newRow("manager") << true;
  QTest::newRow("other user") << false;
}

void RightsTest::readOnlyStartForOthers() {
  QFETCH(bool, manager);
  SetManagerOverride(manager);
  int opened = 0;
  QVERIFY(StartWindow(AllLinks(&opened)));
  QCOMPARE(w->ReadOnly(), !manager);
  QCOMPARE(w->Label_ReadOnly->isVisible(), !manager);
  QCOMPARE(w->Label_ReadOnly->text(),
           QString("Read-only: only members of the group lumetra may change location profiles "
                   "and settings."));
  // The actions that change profiles, lists or the radio.
  for (QAction *a : {w->Action_CreateProfile, w->Action_ImportProfiles,
                     w->Action_AutoSwitchProfiles, w->Action_EnableWireless,
                     w->Action_DisableWireless})
    if (!manager) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
  for (QAction *a : {w->Action_CreateProfile, w->Action_ImportProfiles,
                     w->Action_AutoSwitchProfiles})
    if (manager) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
  // Reading stays: the list, the status, the About box, Connect, and the
  // profile manager (read-only for others, test_profile_manager.cpp).
  QVERIFY(w->Action_ManageProfiles->isEnabled());
  QVERIFY(w->Button_ManageProfile->isEnabled());
  QCOMPARE(w->CmbBx_Selection->count(), 2);
  QVERIFY(w->Action_About->isEnabled());
  QVERIFY(w->Action_GlobalSettings->isEnabled()); // the dialog itself is read-only for others
  // Re-enabling after a request does not give the write actions back.
  w->EnableMainControls(false);
  w->EnableMainControls(true);
  QCOMPARE(w->Action_CreateProfile->isEnabled(), manager);
  QCOMPARE(w->Action_ImportProfiles->isEnabled(), manager);
  QVERIFY(w->Button_ManageProfile->isEnabled());
  QTest::mouseClick(w->Button_ManageProfile, Qt::LeftButton);
  QCOMPARE(opened, 1);
  Save(w.get(), manager ? "main_manager" : "main_read_only");
}

void RightsTest::refusedConnectSaysWhy() {
  SetManagerOverride(false);
  fake->custom = [](uint32_t code, const char *, int, char *reply, int *size) {
    if (code != CMD_APPLYPFILE && code != CMD_STOPPFILE) return false;
    uint32_t st = ST_NOT_ALLOWED;
    std::memcpy(reply, &st, 4);
    *size = RS_STATUS;
    return true;
  };
  QVERIFY(StartWindow({}));
  w->CmbBx_Selection->setCurrentIndex(1); // Cafe, not connected
  w->CmbBx_SelectionClick(1);
  QVERIFY(w->Action_Connect->isEnabled());

  // The real message box, once, for a person to look at.
  msgs.reset();
  QString shown;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    shown = box->text();
    Save(box, "refusal_message");
    box->accept();
  });
  poll.start();
  QTest::mouseClick(w->Button_Connect, Qt::LeftButton);
  poll.stop();
  QCOMPARE(shown, QString("Only members of the group lumetra may change location profiles"));
  QCOMPARE(LastApplyStatus, uint32_t(ST_NOT_ALLOWED));
  QVERIFY(w->MainControlsEnabled());

  // Disconnect (the applied profile) is refused the same way.
  msgs = std::make_unique<MessageRecorder>();
  w->CmbBx_Selection->setCurrentIndex(0);
  w->CmbBx_SelectionClick(0);
  w->Action_DisconnectExecute();
  QCOMPARE(msgs->texts,
           QStringList{"Only members of the group lumetra may change location profiles"});
}

// A manager over the daemon's per-user limit of applies is told to wait,
// with the seconds the daemon named, never that the group is missing.
void RightsTest::busyConnectSaysWhenToTryAgain() {
  SetManagerOverride(true);
  fake->custom = [](uint32_t code, const char *, int, char *reply, int *size) {
    if (code != CMD_APPLYPFILE && code != CMD_STOPPFILE) return false;
    const uint32_t words[2] = {ST_BUSY, 7};
    std::memcpy(reply, words, sizeof words);
    *size = RS_STATUS;
    return true;
  };
  QVERIFY(StartWindow({}));
  w->CmbBx_Selection->setCurrentIndex(1);
  w->CmbBx_SelectionClick(1);

  msgs.reset();
  QString shown;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    shown = box->text();
    Save(box, "busy_message");
    box->accept();
  });
  poll.start();
  QTest::mouseClick(w->Button_Connect, Qt::LeftButton);
  poll.stop();
  QCOMPARE(shown, QString("busy, try again in 7 s"));
  QCOMPARE(LastApplyStatus, uint32_t(ST_BUSY));
  QVERIFY(w->MainControlsEnabled());

  msgs = std::make_unique<MessageRecorder>();
  w->CmbBx_Selection->setCurrentIndex(0);
  w->CmbBx_SelectionClick(0);
  w->Action_DisconnectExecute();
  QCOMPARE(msgs->texts, QStringList{"busy, try again in 7 s"});
}

void RightsTest::rootActionsGoThroughTheDaemonWhenNotRoot() {
  QVERIFY(fake->Start());
  std::atomic<uint32_t> answer{ST_OK};
  fake->custom = [&answer](uint32_t code, const char *, int, char *reply, int *size) {
    if (code != CMD_ROOT_ACTION) return false;
    uint32_t st = answer;
    std::memcpy(reply, &st, 4);
    *size = RS_STATUS;
    return true;
  };
  QStringList ranLocally;
  SetRootRunner([&](const std::string &line) {
    ranLocally << QString::fromStdString(lm_strip_root(line));
    return 0;
  });
  auto sentActions = [&] {
    QList<uint32_t> out;
    for (const auto &r : fake->Requests()) {
      uint32_t code, action;
      std::memcpy(&code, r.data(), 4);
      if (code != CMD_ROOT_ACTION || r.size() < REQ_ROOT_ACTION) continue;
      std::memcpy(&action, r.data() + 4, 4);
      out << action;
    }
    return out;
  };

  // As root: the fixed line runs here, nothing goes to the daemon.
  SetRunningAsRootOverride(true);
  QVERIFY(RunAsRoot(RadioToolCommand("setradiooff")));
  QCOMPARE(ranLocally, QStringList{"/opt/orvex/lm/bin/loccli setradiooff &>/dev/null"});
  QVERIFY(sentActions().isEmpty());

  // Not root: each fixed line becomes its action number.
  SetRunningAsRootOverride(false);
  ranLocally.clear();
  struct Case {
    std::string line;
    uint32_t action;
  } cases[] = {
      {RadioToolCommand("setradioon"), RA_WIRELESS_ON},
      {RadioToolCommand("setradiooff"), RA_WIRELESS_OFF},
      {RadioToolCommand("setbluetoothon"), RA_BLUETOOTH_ON},
      {RadioToolCommand("setbluetoothoff"), RA_BLUETOOTH_OFF},
      {RadioToolCommand("stoplocpop"), RA_STOP_LOCPOP},
      {lm_path_word(LM_DIR "/inui.sh") + " restart", RA_RESTART_INUI},
  };
  for (const Case &k : cases) {
    fake->ClearRequests();
    QVERIFY2(RunAsRoot(k.line), k.line.c_str());
    QCOMPARE(sentActions(), QList<uint32_t>{k.action});
  }
  QVERIFY(ranLocally.isEmpty());
  QVERIFY(msgs->texts.isEmpty());

  // Any other line runs nowhere.
  fake->ClearRequests();
  QVERIFY(!RunAsRoot("rm -rf /"));
  QVERIFY(!RunAsRoot(RadioToolCommand("setradioon") + "; id"));
  QVERIFY(fake->Requests().empty());
  QVERIFY(ranLocally.isEmpty());

  // A refusal is shown in words and the radio state is not recorded.
  answer = ST_NOT_ALLOWED;
  sandbox->SetRfKill("0");
  sandbox->Write(LM_SETTING_FILE, "rf=0\n");
  QCOMPARE(SetWirelessRadioOff(), 0);
  QCOMPARE(msgs->texts,
           QStringList{"Only members of the group lumetra may change location profiles"});
  QCOMPARE(ReadSetting(SettingFilePath(), "rf="), std::string("0"));
  // A failure names the action.
  msgs->texts.clear();
  answer = ST_FAILED;
  QVERIFY(!RunAsRoot(RadioToolCommand("setbluetoothon")));
  QCOMPARE(msgs->texts, QStringList{"Could not run \"setbluetoothon\": failed"});
  // Done: the radio state is recorded.
  answer = ST_OK;
  QCOMPARE(SetWirelessRadioOff(), 1);
  QCOMPARE(ReadSetting(SettingFilePath(), "rf="), std::string("1"));
}

QTEST_MAIN(RightsTest)
#include "test_rights.moc"
