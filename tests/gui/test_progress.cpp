// lmback's progress window driven by real progress datagrams (code 257)
// sent by the test to its notification port: every display rule as a table
// of record sequences, the 5-second hide (the timer's state, then its
// timeout driven), the fixed position, the Fix button against the test
// daemon, the oversized datagram; and the radio switch watcher with the
// switch notice (radio state from files in a sandbox root, one tick at a
// time).
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "FDiagnose.h"
#include "FProgress.h"
#include "FSwitchStatus.h"
#include "LmbackWindows.h"
#include "TAnimate.h"
#include "TNotifySocket.h"
#include "TUIProxy.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

// One step of a record: slot -> (id, state).
struct Rec {
  // count becomes StepCount and current becomes CurrentStep; states[i] is slot i's state, and a
  // slot with no entry is sent as 0. The table reads 0 as in progress (prog_pro.png), 1 as done
  // (prog_suc.png) and -1 as failed (prog_fai.png).
  int count, current;
  std::vector<int> states; // per slot; ids come from the adapter kind
};

// Step ids for a four-step wired apply; kWlIds holds the six-step wireless order. Progress picks
// between them by step count.
const int kEthIds[] = {STEP_ENABLE_ADAPTER, STEP_APPLY_SETTINGS, STEP_BROWSER, STEP_WAIT_IP};
const int kWlIds[] = {STEP_RADIO_ON,    STEP_APPLY_SETTINGS, STEP_CONNECT_AP,
                      STEP_AUTHENTICATE, STEP_BROWSER,       STEP_WAIT_IP};

// Builds the record exactly as the daemon would send it, with every field the test does not set
// left at zero.
ApplyProgress Progress(const std::string &name, const Rec &r) {
  ApplyProgress p;
  // The struct goes out as raw bytes, so zeroing it first makes unused slots, the rest of the name
  // and any padding all zero.
  std::memset(&p, 0, sizeof p);
  lm_set_text(p.ProfileName, name);
  p.StepCount = static_cast<uint8_t>(r.count);
  p.CurrentStep = static_cast<uint8_t>(r.current);
  for (int i = 0; i < 6 && i < r.count; ++i) {
    // A count of 6 takes the wireless ids and any other count takes the wired ones wrapped by 4;
    // for example, count 5 gives slot 4 kEthIds[0]. With count 0 the loop writes no slot at all.
    p.Steps[i].id = static_cast<uint8_t>(r.count == 6 ? kWlIds[i] : kEthIds[i % 4]);
    p.Steps[i].state = i < static_cast<int>(r.states.size()) ? r.states[i] : 0;
  }
  return p;
}

// Compares only the file name of the animation image, so the directory the images are loaded from
// does not matter.
QString Pic(TAnimate *a) {
  return QFileInfo(a->FileName()).fileName();
}

} // namespace

// Registers the type so QTest can store a vector of Rec in a data column.
Q_DECLARE_METATYPE(std::vector<Rec>)

class ProgressTest : public QObject {
  Q_OBJECT
private slots:
  // Private ports keep the test off the live daemon's ports. The UI proxy runs once for the whole
  // test case.
  void initTestCase() {
    UsePrivatePorts();
    SetGuiProgram(GuiProgram::LmBack);
    StartUIProxy();
  }
  void cleanupTestCase() { StopUIProxy(); }
  void init();
  void cleanup();

  void displayRules_data();
  void displayRules();
  void successHidesAfterFiveSecondsAndTheNextApplyShowsAgain();
  void staysAtItsPlace();
  void progressIgnoredWithoutDisplayProcess();
  void oversizedDatagramIsReported();
  void fixOpensDiagnosticsOnTheCurrentProfile();
  void fixReportsFailedRequests_data();
  void fixReportsFailedRequests();
  void switchWatcher_data();
  void switchWatcher();
  void switchNoticeClosesTenSecondsAfterTheChange();
  void switchNoticeStopsThePopupQuietlyOffTheGuiThread_data();
  void switchNoticeStopsThePopupQuietlyOffTheGuiThread();

private:
  void Send(const ApplyProgress &p);
  void SendRaw(const QByteArray &bytes);
  void MakeWindows(bool displayProcess = true);

  // Every test gets a fresh set of these from init; cleanup destroys them.
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
  // Holds the windows under test, built per test by MakeWindows.
  std::unique_ptr<TLmbackWindows> w;
  // Written by the root runner, which may run on a worker thread.
  QStringList RootLines() {
    // Waits for pool workers before taking the lock, so a root command still running on a worker
    // is already recorded in the copy.
    QThreadPool::globalInstance()->waitForDone();
    std::lock_guard<std::mutex> l(rootMutex);
    return rootLines;
  }
  std::mutex rootMutex;
  QStringList rootLines;
  // Counts root runner calls made on the GUI thread. The notice tests expect 0, meaning the
  // command always runs on a worker.
  int rootOnGuiThread = 0;
  // Bumped by both socket signals; SendRaw waits for it to grow.
  int received = 0;
};

// Each test starts as root with a recording root runner that returns 0 and runs nothing. The fake
// daemon knows one wired profile, "Office", which is also its current profile.
void ProgressTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  rootLines.clear();
  SetRunningAsRootOverride(true);
  rootOnGuiThread = 0;
  SetRootRunner([this](const std::string &line) {
    std::lock_guard<std::mutex> l(rootMutex);
    // Stores the command with lm_strip_root applied, which is the form the tests compare against.
    rootLines << QString::fromStdString(lm_strip_root(line));
    if (QThread::currentThread() == qApp->thread()) ++rootOnGuiThread;
    return 0;
  });
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->SetCurrent("Office");
  auto st = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  fake->SetStatus(*st);
  QVERIFY(fake->Start());
}

// Waits for pool workers first, because they may still call the root runner or touch the windows.
// Then it destroys the windows before the daemon they talk to, and only then clears the global
// overrides.
void ProgressTest::cleanup() {
  QThreadPool::globalInstance()->waitForDone();
  w.reset();
  fake.reset();
  SetRootRunner({});
  SetRunningAsRootOverride(std::nullopt);
  msgs.reset();
  sandbox.reset();
}

// The settings file is written before the window is built, and ShowProgress follows it, as
// progressIgnoredWithoutDisplayProcess checks.
void ProgressTest::MakeWindows(bool displayProcess) {
  sandbox->Write("/opt/orvex/lm/cfg/setting.conf",
                 std::string("displayProcess=") + (displayProcess ? "true" : "false") + "\n");
  w = std::make_unique<TLmbackWindows>();
  // The watcher is driven tick by tick where it is tested.
  w->Progress.Timer_SwitchStatus->stop();
  // A nonzero port shows the notification socket is bound before anything is sent.
  QVERIFY(w->Progress.IdUDPServer->Port() > 0);
  received = 0;
  connect(w->Progress.IdUDPServer, &TNotifySocket::Received, this, [this] { ++received; });
  // Oversized datagrams count too, so SendRaw also returns for a datagram the socket rejects.
  connect(w->Progress.IdUDPServer, &TNotifySocket::Oversized, this, [this] { ++received; });
}

// Sends to the window's own port and spins the event loop until the socket reports a new datagram.
// This way every check after a Send sees that record already handled.
void ProgressTest::SendRaw(const QByteArray &bytes) {
  const int before = received;
  QVERIFY(SendAsDaemon(w->Progress.IdUDPServer->Port(), bytes));
  QTRY_VERIFY(received > before);
}

void ProgressTest::Send(const ApplyProgress &p) {
  MsgApplyProgress m;
  m.code = MSG_APPLY_PROGRESS;
  m.progress = p;
  // The whole MsgApplyProgress struct, with its MSG_APPLY_PROGRESS code, goes out as one datagram.
  SendRaw(QByteArray(reinterpret_cast<const char *>(&m), sizeof m));
}

void ProgressTest::displayRules_data() {
  QTest::addColumn<std::vector<Rec>>("records");
  QTest::addColumn<bool>("visible");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<QString>("line1");
  QTest::addColumn<QString>("pic1");
  QTest::addColumn<QString>("line2"); // "" = hidden
  QTest::addColumn<QString>("pic2");
  QTest::addColumn<bool>("fix");
  // Expected progress bar value and maximum after the last record.
  QTest::addColumn<int>("bar");
  QTest::addColumn<int>("barMax");
  QTest::addColumn<bool>("timer");

  const QString attempting = "Attempting connection with profile:";
  // Start of a wired apply: 4 steps, step 0 in progress.
  const Rec first{4, 0, {0}};
  QTest::newRow("first record") << std::vector<Rec>{first} << true << attempting << false
                                << "Enabling the network adapter ..." << "prog_pro.png" << ""
                                << "" << false << 0 << 4 << false;
  QTest::newRow("first record, wireless")
      << std::vector<Rec>{{6, 0, {0}}} << true << attempting << false
      << "Enabling the network adapter ..." << "prog_pro.png" << "" << "" << false << 0 << 6
      << false;
  // Step 0 is done and step 1 has just started: only step 0 is listed, now with the done picture,
  // and the bar reads 1.
  QTest::newRow("c = 1: only the first line, step 0")
      << std::vector<Rec>{first, {4, 1, {1, 0}}} << true << attempting << false
      << "Enabling the network adapter ..." << "prog_suc.png" << "" << "" << false << 1 << 4
      << false;
  // With current step 2 of a wired apply, slot 1 (settings) shows above as done and slot 2
  // (browser) below as in progress.
  QTest::newRow("c = 2: previous step above, current below")
      << std::vector<Rec>{first, {4, 1, {1, 0}}, {4, 2, {1, 1, 0}}} << true << attempting << false
      << "Applying locaion profile settings ..." << "prog_suc.png"
      << "Applying browser settings ..." << "prog_pro.png" << false << 2 << 4 << false;
  // The same position in a wireless apply takes its texts from kWlIds, so slot 2 is the access
  // point step.
  QTest::newRow("c = 2 of a wireless apply")
      << std::vector<Rec>{{6, 0, {0}}, {6, 2, {1, 1, 0}}} << true << attempting << false
      << "Applying locaion profile settings ..." << "prog_suc.png"
      << "Connecting to wireless access point ..." << "prog_pro.png" << false << 2 << 6
      << false;
  QTest::newRow("failure of step 0")
      << std::vector<Rec>{first, {4, 0, {-1}}} << true << "Connection Failed." << true
      << "Enabling the network adapter ..." << "prog_fai.png" << "" << "" << true << 0 << 4
      << false;
  // Current step 3 failed: step 2 stays above as done, the failed step 3 goes below, and the Fix
  // button appears.
  QTest::newRow("failure of a later step")
      << std::vector<Rec>{first, {4, 3, {1, 1, 1, -1}}} << true << "Connection Failed." << true
      << "Applying browser settings ..." << "prog_suc.png" << "Waiting for IP configuration ..."
      << "prog_fai.png" << true << 3 << 4 << false;
  // All four steps are done at the last step, so the bar reaches its maximum of 4 and the hide
  // timer starts.
  QTest::newRow("success of the last step")
      << std::vector<Rec>{first, {4, 1, {1, 0}}, {4, 2, {1, 1, 0}}, {4, 3, {1, 1, 1, 0}},
                          {4, 3, {1, 1, 1, 1}}}
      << true << "Connection Successful." << true << "Applying browser settings ..."
      << "prog_suc.png" << "Waiting for IP configuration ..." << "prog_suc.png" << false << 4
      << 4 << true;
  // Step 2 is reported done while it is not the last step. The title turns to success and the bar
  // reads 3, but no hide is scheduled.
  QTest::newRow("a done step before the last starts no timer")
      << std::vector<Rec>{first, {4, 2, {1, 1, 1}}} << true << "Connection Successful." << true
      << "Applying locaion profile settings ..." << "prog_suc.png"
      << "Applying browser settings ..." << "prog_suc.png" << false << 3 << 4 << false;
  // A new first record after a failure resets the title, the lines and the Fix button.
  QTest::newRow("a failure, then a new apply starts")
      << std::vector<Rec>{first, {4, 0, {-1}}, first} << true << attempting << false
      << "Enabling the network adapter ..." << "prog_pro.png" << "" << "" << false << 0 << 4
      << false;
  // A record with StepCount 0 leaves the window hidden, with its initial title and a bar maximum
  // of 1.
  QTest::newRow("StepCount 0 changes nothing")
      << std::vector<Rec>{{0, 0, {0}}} << false << "trying location profile:" << false << ""
      << "" << "" << "" << false << 0 << 1 << false;
  // CurrentStep 4 of 4 points past the last slot, so the display stays as the first record left
  // it.
  QTest::newRow("CurrentStep beyond the steps changes nothing")
      << std::vector<Rec>{first, {4, 4, {1, 1, 1, -1}}} << true << attempting << false
      << "Enabling the network adapter ..." << "prog_pro.png" << "" << "" << false << 0 << 4
      << false;
  // While hidden, a record past step 0 does not show the window, yet the bar still takes its value
  // and maximum.
  QTest::newRow("hidden: a record with c > 0 shows nothing")
      << std::vector<Rec>{{4, 2, {1, 1, -1}}} << false << "trying location profile:" << false
      << "" << "" << "" << "" << false << 2 << 4 << false;
}

// Sends every record of the row in order, each one awaited, then checks the final state once.
void ProgressTest::displayRules() {
  QFETCH(std::vector<Rec>, records);
  MakeWindows();
  TForm_Progress &p = w->Progress;
  QVERIFY(!p.isVisible());
  for (const Rec &r : records) Send(Progress("Office", r));
  QFETCH(bool, visible);
  QCOMPARE(p.isVisible(), visible);
  QTEST(p.Label_Title->text(), "title");
  QTEST(p.Label_Title->font().bold(), "bold");
  QTEST(p.Label_StageInfo1->text(), "line1");
  QTEST(Pic(p.Animate1), "pic1");
  QFETCH(QString, line2);
  // isVisible is false for every child of a hidden window, so line two is expected visible only
  // when the window itself is visible.
  QCOMPARE(p.Label_StageInfo2->isVisible(), visible && !line2.isEmpty());
  QCOMPARE(p.Animate2->isVisible(), visible && !line2.isEmpty());
  if (!line2.isEmpty()) {
    QCOMPARE(p.Label_StageInfo2->text(), line2);
    QTEST(Pic(p.Animate2), "pic2");
  }
  QFETCH(bool, fix);
  QCOMPARE(p.Button_Fix->isVisible(), visible && fix);
  QTEST(p.ProgressBar->value(), "bar");
  QTEST(p.ProgressBar->maximum(), "barMax");
  QTEST(p.Timer->isActive(), "timer");
  if (visible) {
    QCOMPARE(p.Label_ProfileName->text(), QString("Office"));
    // The data tag becomes a file name: lower case, with each run of other characters replaced by
    // "_". For example, "c = 1: only the first line, step 0" becomes
    // "c_1_only_the_first_line_step_0".
    QString tag = QString(QTest::currentDataTag()).toLower();
    tag.replace(QRegularExpression("[^a-z0-9]+"), "_");
    QVERIFY(SaveScreenshot(&p, "progress_" + tag));
  }
}

void ProgressTest::successHidesAfterFiveSecondsAndTheNextApplyShowsAgain() {
  MakeWindows();
  TForm_Progress &p = w->Progress;
  // Step 0 starts, then all four steps are done at the last step, which schedules the hide.
  for (const Rec &r : {Rec{4, 0, {0}}, Rec{4, 3, {1, 1, 1, 1}}}) Send(Progress("Office", r));
  QVERIFY(p.isVisible());
  QVERIFY(p.Timer->isActive());
  QCOMPARE(p.Timer->interval(), 5000);
  // The timer's time is up (its handler runs): it stops and the window
  // hides; lmback goes on.
  p.TimerTimer();
  QVERIFY(!p.Timer->isActive());
  QVERIFY(!p.isVisible());
  // The first record of the next apply shows it again.
  Send(Progress("Home", {4, 0, {0}}));
  QVERIFY(p.isVisible());
  QCOMPARE(p.Label_ProfileName->text(), QString("Home"));
  // A new apply stops a pending hide.
  Send(Progress("Home", {4, 3, {1, 1, 1, 1}}));
  QVERIFY(p.Timer->isActive());
  // A first record while a hide is pending stops the timer, so the new apply is not hidden under
  // it.
  Send(Progress("Office", {4, 0, {0}}));
  QVERIFY(!p.Timer->isActive());
  // Close hides at once.
  QTest::mouseClick(p.Button_Close, Qt::LeftButton);
  QVERIFY(!p.isVisible());
}

void ProgressTest::staysAtItsPlace() {
  MakeWindows();
  TForm_Progress &p = w->Progress;
  Send(Progress("Office", {4, 0, {0}}));
  // The window shows at (50, 50), stays on top and has a fixed size.
  QCOMPARE(p.pos(), QPoint(50, 50));
  QVERIFY(p.windowFlags() & Qt::WindowStaysOnTopHint);
  QCOMPARE(p.size(), QSize(280, 150));
  p.hide();
  // Moved while hidden, it goes back to (50, 50) when the next record shows it.
  p.move(400, 300);
  Send(Progress("Office", {4, 0, {0}}));
  QCOMPARE(p.pos(), QPoint(50, 50));
}

void ProgressTest::progressIgnoredWithoutDisplayProcess() {
  MakeWindows(false);
  QCOMPARE(w->Progress.ShowProgress, uint8_t(0));
  Send(Progress("Office", {4, 0, {0}}));
  QVERIFY(!w->Progress.isVisible());
  // The record is not even kept: CurProgress still has a blank profile name.
  QCOMPARE(lm_get_text(w->Progress.CurProgress().ProfileName), std::string());
}

void ProgressTest::oversizedDatagramIsReported() {
  MakeWindows();
  // One byte over LM_UDP_MAX raises Oversized and exactly one message box.
  SendRaw(QByteArray(LM_UDP_MAX + 1, '\x01'));
  QCOMPARE(msgs->texts, QStringList{"message buf is too big!"});
  // A short or unknown datagram is dropped without a word.
  QVERIFY(SendAsDaemon(w->Progress.IdUDPServer->Port(), QByteArray("\x01\x01", 2)));
  Send(Progress("Office", {4, 0, {0}}));
  QCOMPARE(msgs->texts.size(), 1);
}

void ProgressTest::fixOpensDiagnosticsOnTheCurrentProfile() {
  MakeWindows();
  TForm_Progress &p = w->Progress;
  Send(Progress("Office", {4, 0, {0}}));
  // Step 0 fails, and the failure brings up the Fix button.
  Send(Progress("Office", {4, 0, {-1}}));
  QVERIFY(SaveScreenshot(&p, "progress_failed"));
  QVERIFY(p.Button_Fix->isVisible());
  bool shown = false;
  // Runs while the diagnostics dialog is modal. reject closes it, so the click below returns.
  WhenModal(&w->Diagnose, [&] {
    shown = true;
    QVERIFY(!p.isVisible());
    QVERIFY(w->Diagnose.Details);
    QCOMPARE(lm_get_text(w->Diagnose.CurProfileList().CurrentProfile), std::string("Office"));
    QCOMPARE(w->Diagnose.Label_ProfileName->text(), QString("Office"));
    QCOMPARE(w->Diagnose.Label_Status->text(), QString("Operational"));
    QVERIFY(SaveScreenshot(&w->Diagnose, "progress_fix_diagnostics"));
    w->Diagnose.reject();
  });
  QTest::mouseClick(p.Button_Fix, Qt::LeftButton);
  QVERIFY(shown);
  // Fix asks the daemon for the profile list and then for the status of the current profile, in
  // that order. The second request carries "Office".
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_GETPLIST, CMD_GETPSTATUS}));
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[1]), std::string("Office"));
  QVERIFY(msgs->texts.isEmpty());
}

void ProgressTest::fixReportsFailedRequests_data() {
  QTest::addColumn<uint32_t>("failing");
  QTest::addColumn<QString>("message");
  QTest::newRow("list") << uint32_t(CMD_GETPLIST) << "Get Wireless Profile List Error!";
  QTest::newRow("status") << uint32_t(CMD_GETPSTATUS) << "Get Wireless Profile Status Error!";
}

void ProgressTest::fixReportsFailedRequests() {
  QFETCH(uint32_t, failing);
  // Set before the windows exist, so the fake answers ST_FAILED to this command code from the
  // first request on.
  fake->failWith[failing] = ST_FAILED;
  MakeWindows();
  TForm_Progress &p = w->Progress;
  Send(Progress("Office", {4, 0, {0}}));
  Send(Progress("Office", {4, 0, {-1}}));
  QTest::mouseClick(p.Button_Fix, Qt::LeftButton);
  // Exactly one message is expected, so a failed list request stops Fix before it asks for the
  // status.
  QTEST(msgs->texts.join("|"), "message");
  QVERIFY(p.isVisible()); // stays as it was
  QVERIFY(!w->Diagnose.isVisible());
}

// Radio-kill states in sequence ("" = no wireless driver) and whether the
// notice shows after each reading (radios-on flag when it shows).
void ProgressTest::switchWatcher_data() {
  // The rows treat 0 and 1 as radios on and 2 and 3 as radios off. Only a reading that crosses
  // between these groups shows the notice.
  QTest::addColumn<QStringList>("states");
  QTest::addColumn<QStringList>("notice"); // per reading: "-", "on" or "off"
  QTest::newRow("first reading never shows") << QStringList{"2"} << QStringList{"-"};
  QTest::newRow("0 -> 2 shows, radios off") << QStringList{"0", "2"} << QStringList{"-", "off"};
  QTest::newRow("0 -> 1 (software) does not show") << QStringList{"0", "1"}
                                                   << QStringList{"-", "-"};
  QTest::newRow("1 -> 0 (software) does not show") << QStringList{"1", "0"}
                                                   << QStringList{"-", "-"};
  QTest::newRow("2 -> 0 shows, radios on") << QStringList{"2", "0"} << QStringList{"-", "on"};
  QTest::newRow("1 -> 3 shows, radios off") << QStringList{"1", "3"} << QStringList{"-", "off"};
  QTest::newRow("3 -> 1 shows, radios on") << QStringList{"3", "1"} << QStringList{"-", "on"};
  QTest::newRow("no change keeps it shown")
      << QStringList{"0", "2", "2"} << QStringList{"-", "off", "off"};
  QTest::newRow("no wireless: nothing") << QStringList{"", ""} << QStringList{"-", "-"};
}

// Writes one radio state per tick and checks the notice after each reading. init made the test
// root, so the popup stop command is expected in the recorded root lines.
void ProgressTest::switchWatcher() {
  QFETCH(QStringList, states);
  QFETCH(QStringList, notice);
  MakeWindows();
  TForm_SwitchStatus &n = w->SwitchStatus;
  for (int i = 0; i < states.size(); ++i) {
    sandbox->SetRfKill(states[i].toStdString());
    w->Progress.Timer_SwitchStatusTimer();
    const QString want = notice[i];
    // Earlier ticks do not count here: "no change keeps it shown" stays far below the 20 ticks
    // that close the notice.
    QCOMPARE(n.isVisible(), want != "-");
    if (want == "-") continue;
    QCOMPARE(n.RadiosOn, uint8_t(want == "on"));
    const QString text = n.Memo_tip->toPlainText();
    if (want == "on") {
      QCOMPARE(text.split('\n'),
               (QStringList{"The master control for all wireless radios is now",
                            "on.Each wireless radio has returned to the last",
                            "known power state.", "",
                            "To modify the power states of the wireless radios,",
                            "close this Window then press Fn + F5."}));
      QCOMPARE(Pic(n.Animate), QString("GWSW_on.png"));
    } else {
      QCOMPARE(text, QString("All wireless radios are now off."));
      QCOMPARE(Pic(n.Animate), QString("GWSW_off.png"));
    }
    QVERIFY(RootLines().contains("/opt/orvex/lm/bin/loccli stoplocpop &>/dev/null"));
    QVERIFY(SaveScreenshot(&n, "switch_notice_radios_" + want));
  }
  // LastRfKill keeps the last reading, and it is -1 when no wireless driver is present.
  QCOMPARE(w->Progress.LastRfKill, states.last().isEmpty() ? -1 : states.last().toInt());
}

void ProgressTest::switchNoticeClosesTenSecondsAfterTheChange() {
  MakeWindows();
  // Ticks are 500 ms apart, so 20 ticks are the ten seconds the notice stays up.
  QCOMPARE(w->Progress.Timer_SwitchStatus->interval(), 500);
  TForm_SwitchStatus &n = w->SwitchStatus;
  sandbox->SetRfKill("0");
  w->Progress.Timer_SwitchStatusTimer();
  sandbox->SetRfKill("2");
  // The tick that sees the change counts as tick 1 of the 20.
  w->Progress.Timer_SwitchStatusTimer(); // the change: tick 1
  QVERIFY(n.isVisible());
  for (int tick = 2; tick < 20; ++tick) w->Progress.Timer_SwitchStatusTimer();
  QVERIFY(n.isVisible()); // 19 ticks
  w->Progress.Timer_SwitchStatusTimer(); // tick 20: about 10 s
  QVERIFY(!n.isVisible());
  // "&OK" closes it at once.
  sandbox->SetRfKill("0");
  // A new crossing, from off back to on, shows the notice again.
  w->Progress.Timer_SwitchStatusTimer();
  QVERIFY(n.isVisible());
  QTest::mouseClick(n.Button_OK, Qt::LeftButton);
  QVERIFY(!n.isVisible());
}

// The notice shows at every switch change, for every user: stopping the
// popup never blocks the window, never asks the daemon for a user it would
// refuse, and never opens a box (not with the daemon down either).
void ProgressTest::switchNoticeStopsThePopupQuietlyOffTheGuiThread_data() {
  // root makes the process root, and manager marks the user as allowed to ask the daemon for root
  // actions. daemon says whether the fake is up.
  QTest::addColumn<bool>("root");
  QTest::addColumn<bool>("manager");
  QTest::addColumn<bool>("daemon");
  QTest::addColumn<int>("asked"); // root actions the daemon got
  // Root runs the stop command through the root runner and never asks the daemon.
  QTest::newRow("root runs it itself") << true << false << true << 0;
  QTest::newRow("a manager asks the daemon") << false << true << true << 1;
  QTest::newRow("a manager, the daemon down") << false << true << false << 0;
  // Another user makes no request at all and gets no message either.
  QTest::newRow("another user: not attempted") << false << false << true << 0;
}

void ProgressTest::switchNoticeStopsThePopupQuietlyOffTheGuiThread() {
  QFETCH(bool, root);
  QFETCH(bool, manager);
  QFETCH(bool, daemon);
  QFETCH(int, asked);
  std::atomic<int> actions{0}, blockedGui{0};
  // Only root action requests are handled here; returning false leaves every other command to the
  // fake.
  fake->custom = [&](uint32_t code, const char *, int, char *reply, int *size) {
    if (code != CMD_ROOT_ACTION) return false;
    ++actions;
    // Checks that the GUI thread still answers while the daemon holds the request open.
    if (!MainThreadAnswers(5000)) ++blockedGui;
    // What the daemon says to a user outside the group.
    const uint32_t st = manager ? ST_OK : ST_NOT_ALLOWED;
    // The reply is just a 4-byte status of size RS_STATUS, which is all a root action answer
    // carries.
    std::memcpy(reply, &st, 4);
    *size = RS_STATUS;
    return true;
  };
  // Stopped before the windows exist, so the daemon is down for the whole test.
  if (!daemon) fake->Stop();
  SetRunningAsRootOverride(root);
  SetManagerOverride(manager);
  MakeWindows();
  TForm_SwitchStatus &n = w->SwitchStatus;
  // Reading "0" first makes "2" a crossing, so the notice shows once.
  for (const char *state : {"0", "2"}) { // the change shows the notice once
    sandbox->SetRfKill(state);
    w->Progress.Timer_SwitchStatusTimer();
  }
  QVERIFY(n.isVisible());
  // The main thread keeps running its loop while the worker ends.
  QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
  const QStringList lines = RootLines();
  // cleanup resets only the root override, so the manager override is cleared here.
  SetManagerOverride(std::nullopt);
  QCOMPARE(msgs->texts, QStringList());
  QCOMPARE(actions.load(), asked);
  QCOMPARE(blockedGui.load(), 0);
  // Only root leaves a root line, and none of them was run on the GUI thread.
  QCOMPARE(lines.size(), root ? 1 : 0);
  QCOMPARE(rootOnGuiThread, 0);
}

QTEST_MAIN(ProgressTest)
#include "test_progress.moc"
