// The daemon client: request layouts, pre-set statuses when the daemon does
// not answer, the profile chooser path of connect_wireless, the request
// proxy and the background runner.
#include <QElapsedTimer>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "FMultiProfiles.h"
#include "TExecService.h"
#include "TNotifySocket.h"
#include "ULineRunner.h"
#include "common/fileutil.h"
#include "TUIProxy.h"
#include "UComMethods.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

class ClientTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init() {
    sandbox = std::make_unique<TestSandbox>();
    fake = std::make_unique<FakeDaemon>();
  }
  void cleanup() {
    fake.reset();
    Com_Finalize();
    sandbox.reset();
  }
  void cleanupTestCase() { StopUIProxy(); }

  void unansweredRequestsKeepPresetStatus_data();
  void unansweredRequestsKeepPresetStatus();
  void requestLayouts();
  void emptyNamesAreNotSent();
  void systemSettingsCopyOnlyTheirBlocks();
  void saveProfileAndRemember();
  void ethernetSwitchListFailureShowsMessage();
  void connectWirelessStatuses_data();
  void connectWirelessStatuses();
  void connectWirelessChooserCancelSendsNothingMore();
  void connectWirelessChooserAppliesChosenName();
  void proxyKeepsEventsFlowingAndDropsInput();
  void proxyNestedRequestFromTimerIsSentDirectly();
  void proxyLetsTheProgramCloseWindows();
  void backgroundRunnerOneCommandAtATime();
  void notifySocketPortsAndDatagrams();
  void notifySocketBackToBackDatagrams();
  void lineRunnerReadsLinesWhileEventsFlow();
  void lineRunnerStopLeavesCommandRunning();
  void lineRunnerScriptedSource();

private:
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
};

// ---------------------------------------------------------------- no answer

void ClientTest::unansweredRequestsKeepPresetStatus_data() {
  QTest::addColumn<bool>("daemonRuns"); // runs but writes nothing
  QTest::addColumn<bool>("responsive");
  QTest::newRow("no daemon, direct") << false << false;
  QTest::newRow("no daemon, through the proxy") << false << true;
  QTest::newRow("daemon writes nothing, direct") << true << false;
  QTest::newRow("daemon writes nothing, through the proxy") << true << true;
}

void ClientTest::unansweredRequestsKeepPresetStatus() {
  QFETCH(bool, daemonRuns);
  QFETCH(bool, responsive);
  if (daemonRuns) {
    fake->silent = {CMD_GETPLIST, CMD_FINDWL, CMD_APPLYPFILE, CMD_GETPFILE, CMD_STOPPFILE};
    QVERIFY(fake->Start());
  }

  // Scan: false, and the caller's list is left empty.
  auto aps = std::make_unique<AccessPointList>();
  std::memset(aps.get(), 0x5a, sizeof *aps);
  aps->Count = 7;
  QVERIFY(!RequestScanWireless(aps.get(), responsive));
  QCOMPARE(aps->Count, uint8_t(0));
  QCOMPARE(uint8_t(aps->entries[0].Essid[0]), uint8_t(0x5a)); // nothing copied

  // Apply: false, and the pre-set 1 stays the last apply status.
  LastApplyStatus = 0x1234;
  QVERIFY(!RequestApplyProfile("Office", responsive));
  QCOMPARE(LastApplyStatus, uint32_t(ST_FAILED));

  // Profile fetch: false, and the caller's record is untouched.
  LocationProfile p;
  std::memset(&p, 0x33, sizeof p);
  SetName(p.ProfileName, "Office");
  LocationProfile before;
  std::memcpy(&before, &p, sizeof p);
  QVERIFY(!RequestProfile(&p, responsive));
  QVERIFY(std::memcmp(&p, &before, sizeof p) == 0);

  auto list = std::make_unique<ProfileList>();
  QVERIFY(!RequestProfileList(list.get(), responsive));
  QVERIFY(!RequestStopProfile("Office", responsive));
  if (daemonRuns) QCOMPARE(fake->Codes().size(), size_t(5));
}

// ---------------------------------------------------------------- layouts

void ClientTest::requestLayouts() {
  fake->custom = [](uint32_t, const char *, int, char *reply, int *size) {
    std::memset(reply, 0, 4);
    *size = RS_STATUS;
    return true;
  };
  QVERIFY(fake->Start());

  const std::string longName(200, 'n');
  QVERIFY(RequestDeleteProfile(longName, false));
  auto mac = std::make_unique<MacInfo>();
  std::memset(mac.get(), 0, sizeof *mac);
  mac->MacCount = 2;
  lm_set_text(mac->MacEntries[1].Mac, "00163e112233");
  QVERIFY(RequestSaveMacInfo("Home", mac.get(), false));
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, "CoffeeNet");
  QVERIFY(RequestConnectWireless(&ap, false));
  auto wl = std::make_unique<WirelessSwitchList>();
  std::memset(wl.get(), 0, sizeof *wl);
  wl->Count = 3;
  QVERIFY(RequestSaveWirelessSwitchList(wl.get(), false));

  auto reqs = fake->Requests();
  QCOMPARE(reqs.size(), size_t(4));
  // delpfile: code + 128-byte name, cut to 127 characters.
  QCOMPARE(reqs[0].size(), size_t(REQ_NAME));
  QCOMPARE(FakeDaemon::NameOf(reqs[0]), std::string(127, 'n'));
  // save_mac_info: code + name + MacInfo + 3 pad.
  QCOMPARE(reqs[1].size(), size_t(5128));
  QCOMPARE(FakeDaemon::NameOf(reqs[1]), std::string("Home"));
  QCOMPARE(uint8_t(reqs[1][132]), uint8_t(2));
  QVERIFY(std::memcmp(reqs[1].data() + 132, mac.get(), sizeof *mac) == 0);
  // connect_wireless: code + access-point entry + 1 pad.
  QCOMPARE(reqs[2].size(), size_t(172));
  QCOMPARE(lm_get_text(reqs[2].data() + 4, 128), std::string("CoffeeNet"));
  // savewl_pswitch: code + list + 2 pad.
  QCOMPARE(reqs[3].size(), size_t(17480));
  QCOMPARE(uint8_t(reqs[3][5]), uint8_t(3));
}

void ClientTest::emptyNamesAreNotSent() {
  QVERIFY(fake->Start());
  MacInfo mac{};
  LocationProfile p{};
  QVERIFY(!RequestDeleteProfile("", false));
  QVERIFY(!RequestApplyProfile("", false));
  QVERIFY(!RequestStopProfile("", false));
  QVERIFY(!RequestMacInfo("", &mac, false));
  QVERIFY(!RequestSaveMacInfo("", &mac, false));
  QVERIFY(!RequestProfile(&p, false));
  QVERIFY(!RequestSaveProfile(&p, false));
  QVERIFY(fake->Codes().empty());
  // The status request sends the empty name: the applied profile.
  auto st = std::make_unique<ProfileStatus>();
  QVERIFY(RequestProfileStatus("", st.get()));
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_GETPSTATUS});
}

void ClientTest::systemSettingsCopyOnlyTheirBlocks() {
  fake->custom = [](uint32_t code, const char *req, int, char *reply, int *size) {
    if (code != CMD_GETSYSPFILE) return false;
    uint32_t ok = ST_OK;
    std::memcpy(reply, &ok, 4);
    std::memset(reply + 4, 0xee, sizeof(LocationProfile)); // every byte captured
    // Echo the adapter text in the name so the test can see what was asked.
    std::memcpy(reply + 4 + 4, req + 4, 8);
    *size = RS_PROFILE;
    return true;
  };
  QVERIFY(fake->Start());
  LocationProfile p;
  std::memset(&p, 0x11, sizeof p);
  QVERIFY(RequestSystemSettings(&p, false, "wl"));
  const auto *b = reinterpret_cast<const uint8_t *>(&p);
  for (size_t i = 0; i < sizeof p; ++i) {
    bool copied = (i >= 156 && i <= 5588) || (i >= 6332 && i <= 7219);
    QCOMPARE(b[i], uint8_t(copied ? 0xee : 0x11));
  }
  QCOMPARE(FakeDaemon::NameOf(fake->Requests().front()), std::string("wl"));
}

void ClientTest::saveProfileAndRemember() {
  uint32_t answer = ST_OK;
  fake->custom = [&answer](uint32_t, const char *, int, char *reply, int *size) {
    std::memcpy(reply, &answer, 4);
    *size = RS_STATUS;
    return true;
  };
  QVERIFY(fake->Start());
  LocationProfile p;
  lm_new_profile(p);
  SetName(p.ProfileName, "Airport");
  QVERIFY(SaveProfileAndRemember(&p, false));
  QCOMPARE(lm_get_text(LastSavedProfile.ProfileName), std::string("Airport"));
  QCOMPARE(fake->Requests().front().size(), size_t(REQ_SAVEPFILE));

  answer = ST_FAILED; // table full
  SetName(p.ProfileName, "Hotel");
  QVERIFY(!SaveProfileAndRemember(&p, false));
  QCOMPARE(lm_get_text(LastSavedProfile.ProfileName), std::string("Airport"));
}

void ClientTest::ethernetSwitchListFailureShowsMessage() {
  MessageRecorder msgs;
  auto list = std::make_unique<EthernetSwitchList>();
  QVERIFY(!RequestEthernetSwitchList(list.get(), false)); // no daemon
  QCOMPARE(msgs.texts, QStringList{"Get ethernet switch list err!"});
}

// ---------------------------------------------------------------- connect_wireless

namespace {
// Answers connect_wireless with the given status; 32 carries two names.
void AnswerConnect(FakeDaemon &fake, uint32_t status) {
  fake.custom = [status](uint32_t code, const char *, int, char *reply, int *size) {
    if (code != CMD_CONNECT_WIRELESS) return false;
    std::memcpy(reply, &status, 4);
    if (status == ST_MULTI_PROFILES) {
      auto multi = std::make_unique<MultiProfileList>();
      std::memset(multi.get(), 0, sizeof *multi);
      multi->Count = 2;
      std::strcpy(multi->names[0], "Cafe A");
      std::strcpy(multi->names[1], "Cafe B");
      std::memcpy(reply + 4, multi.get(), sizeof *multi);
      *size = RS_MULTI;
    } else {
      *size = RS_STATUS;
    }
    return true;
  };
}

// Answers the next modal chooser with Cancel or with the given row, as soon
// as it is shown (however long the request before it took).
void AnswerChooser(int row) {
  auto *timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [row, timer] {
    auto *dlg = qobject_cast<TForm_MultiProfiles *>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    if (row < 0) {
      dlg->Button_Cancel->click();
    } else {
      dlg->LstVw_Profiles->setCurrentItem(dlg->LstVw_Profiles->topLevelItem(row));
      dlg->Button_Conncet->click();
    }
  });
  timer->start();
}
} // namespace

void ClientTest::connectWirelessStatuses_data() {
  QTest::addColumn<uint>("status");
  QTest::addColumn<bool>("result");
  QTest::newRow("one profile applied") << uint(ST_OK) << true;
  QTest::newRow("new profile created") << uint(ST_CREATE_ERROR) << true;
  QTest::newRow("apply failed") << uint(ST_FAILED) << false;
  QTest::newRow("encrypted, no profile") << uint(ST_NO_AP) << false;
}

void ClientTest::connectWirelessStatuses() {
  QFETCH(uint, status);
  QFETCH(bool, result);
  AnswerConnect(*fake, status);
  QVERIFY(fake->Start());
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, "CoffeeNet");
  QCOMPARE(RequestConnectWireless(&ap, true), result);
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_CONNECT_WIRELESS});
}

void ClientTest::connectWirelessChooserCancelSendsNothingMore() {
  AnswerConnect(*fake, ST_MULTI_PROFILES);
  QVERIFY(fake->Start());
  TForm_MultiProfiles chooser;
  Form_MultiProfiles = &chooser;
  chooser.Chosen = 5;
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, "CoffeeNet");
  AnswerChooser(-1);
  QVERIFY(!RequestConnectWireless(&ap, true));
  Form_MultiProfiles = nullptr;
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_CONNECT_WIRELESS});
  QCOMPARE(chooser.Chosen, 5); // Cancel leaves it
  // The chooser showed both candidates with the network name.
  QCOMPARE(chooser.LstVw_Profiles->topLevelItemCount(), 2);
  QCOMPARE(chooser.LstVw_Profiles->topLevelItem(1)->text(1), QString("CoffeeNet"));
}

void ClientTest::connectWirelessChooserAppliesChosenName() {
  AnswerConnect(*fake, ST_MULTI_PROFILES);
  QVERIFY(fake->Start());
  AccessPointEntry ap{};
  lm_set_text(ap.Essid, "CoffeeNet");
  AnswerChooser(1); // no program-wide chooser: a temporary one is shown
  QVERIFY(RequestConnectWireless(&ap, true));
  auto reqs = fake->Requests();
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_CONNECT_WIRELESS, CMD_APPLYPFILE}));
  QCOMPARE(FakeDaemon::NameOf(reqs[1]), std::string("Cafe B"));
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
}

// ---------------------------------------------------------------- proxy

void ClientTest::proxyKeepsEventsFlowingAndDropsInput() {
  fake->applyDelayMs = 1500;
  std::atomic<bool> mainThreadFree{false};
  fake->onApply = [&](const std::string &) { mainThreadFree = MainThreadAnswers(10000); };
  QVERIFY(fake->Start());
  QWidget window;
  auto *button = new QPushButton("Connect", &window);
  int clicks = 0;
  connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QElapsedTimer clock;
  StallMeter stalls;
  int ticks = 0;
  bool clickedDuringWait = false;
  QTimer timer;
  timer.setInterval(10);
  connect(&timer, &QTimer::timeout, [&] {
    stalls.Tick();
    if (++ticks == 5) {
      QTest::mouseClick(button, Qt::LeftButton); // the user tries a second request
      clickedDuringWait = ProxyWaitDepth() > 0;
    }
  });
  clock.start();
  stalls.Start();
  timer.start();
  QVERIFY(RequestApplyProfile("Office", true));
  timer.stop();
  QVERIFY(clock.elapsed() >= 1400);
  QVERIFY(mainThreadFree); // the bus call was not made on this thread
  qInfo("event loop held up at most %lld ms (a figure, not checked)", stalls.WorstMs());
  QVERIFY(clickedDuringWait);
  QCOMPARE(clicks, 0);
  // Afterwards input reaches the window again.
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(clicks, 1);
}

// Holds the test daemon's apply until the flag is set (at most 10 s), so
// that what a test does "during the wait" happens during it however busy
// the machine is.
void HoldApplyUntil(FakeDaemon &fake, std::atomic<bool> &flag) {
  fake.onApply = [&flag](const std::string &) {
    for (int i = 0; i < 1000 && !flag; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

void ClientTest::proxyNestedRequestFromTimerIsSentDirectly() {
  std::atomic<bool> started{false};
  HoldApplyUntil(*fake, started);
  QVERIFY(fake->Start());
  bool nestedOk = false;
  QTimer::singleShot(100, [&] {
    // A handler starts another proxied request while the first one waits.
    started = true;
    nestedOk = RequestStopProfile("Office", true);
  });
  QVERIFY(RequestApplyProfile("Office", true));
  QVERIFY(nestedOk);
  // The daemon takes one request at a time: the stop came after the apply.
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_APPLYPFILE, CMD_STOPPFILE}));
}

// The input blocker drops what the user does, not what the program does: a
// window the program closes during the wait closes (a notification handler
// or the first-run window's Cancel ends lm this way).
void ClientTest::proxyLetsTheProgramCloseWindows() {
  std::atomic<bool> done{false};
  HoldApplyUntil(*fake, done);
  QVERIFY(fake->Start());
  QDialog window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  bool waiting = false, closed = false;
  QTimer::singleShot(200, [&] {
    waiting = ProxyWaitDepth() > 0;
    closed = window.close();
    done = true;
  });
  QVERIFY(RequestApplyProfile("Office", true));
  QVERIFY(waiting);
  QVERIFY(closed);
  QVERIFY(!window.isVisible());
}

// ---------------------------------------------------------------- background runner

void ClientTest::backgroundRunnerOneCommandAtATime() {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> ran;
  SetBackgroundRunner([&](const std::string &cmd) {
    std::unique_lock<std::mutex> l(m);
    ran.push_back(cmd);
    cv.wait(l, [&] { return release; });
    return 0;
  });
  RunInBackground("first");
  QTRY_VERIFY(BackgroundRunning());
  RunInBackground("second"); // dropped: the first still runs
  StopBackgroundCommand();   // marks it, does not interrupt it
  QVERIFY(BackgroundRunning());
  {
    std::lock_guard<std::mutex> l(m);
    release = true;
  }
  cv.notify_all();
  QTRY_VERIFY(!BackgroundRunning());
  RunInBackground("third");
  QTRY_VERIFY(!BackgroundRunning());
  SetBackgroundRunner({});
  std::lock_guard<std::mutex> l(m);
  QCOMPARE(ran, (std::vector<std::string>{"first", "third"}));
}

// ---------------------------------------------------------------- notification socket

// The program's port, else its second port; whole records of known codes
// only; an oversized datagram is reported and dropped.
void ClientTest::notifySocketPortsAndDatagrams() {
  TNotifySocket first, second, third;
  QVERIFY(first.Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT));
  QCOMPARE(first.Port(), courier_port(LM_PORT_LMBACK));
  QVERIFY(second.Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT));
  QCOMPARE(second.Port(), courier_port(LM_PORT_LMBACK_ALT));
  QVERIFY(!third.Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT));
  QCOMPARE(third.Port(), 0);

  QSignalSpy received(&first, &TNotifySocket::Received);
  QSignalSpy oversized(&first, &TNotifySocket::Oversized);
  const int port = first.Port();
  MsgApplyProgress progress{};
  progress.code = MSG_APPLY_PROGRESS;
  progress.progress.StepCount = 6;
  QByteArray whole(reinterpret_cast<const char *>(&progress), sizeof progress);
  const uint32_t unknown = 4242;
  QVERIFY(SendAsDaemon(port, QByteArray("\x01\x01", 2)));       // shorter than a code
  QVERIFY(SendAsDaemon(port, whole.left(sizeof progress - 1))); // shorter than its record
  QVERIFY(SendAsDaemon(port, QByteArray(reinterpret_cast<const char *>(&unknown), 4)));
  QVERIFY(SendAsDaemon(port, QByteArray(LM_UDP_MAX + 1, '\0'))); // too big
  QVERIFY(SendAsDaemon(port, whole));
  QTRY_COMPARE(received.count(), 1);
  QTRY_COMPARE(oversized.count(), 1);
  QCOMPARE(received[0][0].value<uint32_t>(), uint32_t(MSG_APPLY_PROGRESS));
  QCOMPARE(received[0][1].toByteArray(), whole);
  QTest::qWait(100);
  QCOMPARE(received.count(), 1);
  first.Close();
  QCOMPARE(first.Port(), 0);
  QVERIFY(third.Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT)); // the first port is free again
}

// Datagrams queued before the program gets to read them all arrive, whole
// and in order, among dropped ones; a closed socket's port takes none.
void ClientTest::notifySocketBackToBackDatagrams() {
  TNotifySocket sock;
  QVERIFY(sock.Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT));
  QSignalSpy received(&sock, &TNotifySocket::Received);
  const int port = sock.Port();
  std::vector<QByteArray> sent;
  for (int steps = 1; steps <= 3; ++steps) {
    MsgApplyProgress progress{};
    progress.code = MSG_APPLY_PROGRESS;
    progress.progress.StepCount = steps;
    sent.emplace_back(reinterpret_cast<const char *>(&progress), sizeof progress);
    QVERIFY(SendAsDaemon(port, sent.back()));
    QVERIFY(SendAsDaemon(port, QByteArray("\x01", 1))); // dropped between them
  }
  QTRY_COMPARE(received.count(), 3);
  for (int i = 0; i < 3; ++i) QCOMPARE(received[i][1].toByteArray(), sent[static_cast<size_t>(i)]);

  sock.Close();
  (void)SendAsDaemon(port, sent[0]); // nobody listens: it may fail or vanish
  QTest::qWait(100);
  QCOMPARE(received.count(), 3);
}

// ---------------------------------------------------------------- line runner

// Lines arrive one by one (the last without a line end too) while timers
// keep running; a command that cannot deliver anything just ends.
void ClientTest::lineRunnerReadsLinesWhileEventsFlow() {
  TLineRunner runner;
  QStringList lines;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  QVERIFY(runner.Run("echo one; sleep 0.3; printf 'two\\n\\nthree'",
                     [&](const QByteArray &l) { lines << QString::fromUtf8(l); }));
  QCOMPARE(lines, (QStringList{"one", "two", "", "three"}));
  QVERIFY(ticks > 3); // the timer ran while the command slept
  QVERIFY(!runner.Running());
  lines.clear();
  QVERIFY(runner.Run("exit 3", [&](const QByteArray &l) { lines << QString::fromUtf8(l); }));
  QVERIFY(lines.isEmpty());
}

// Stop from a handler ends the reading after the current line and returns
// at once; the command itself runs on to its end in the background.
void ClientTest::lineRunnerStopLeavesCommandRunning() {
  const std::string marker = sandbox->Path("/ended");
  TLineRunner runner;
  QStringList lines;
  QVERIFY(runner.Run("echo one; echo two; sleep 1; echo three; touch " + shell_quote(marker),
                     [&](const QByteArray &l) {
                       lines << QString::fromUtf8(l);
                       runner.Stop();
                     }));
  QCOMPARE(lines, QStringList{"one"});
  QVERIFY(runner.Stopped());
  QVERIFY(!QFile::exists(QString::fromStdString(marker))); // still running
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(marker)), 10000);
}

// Tests script the output by command line.
void ClientTest::lineRunnerScriptedSource() {
  ScriptedLines script;
  script.Script("ping ", {"PING 10.0.0.1", "64 bytes from 10.0.0.1"}, 5);
  TLineRunner runner;
  QStringList lines;
  QVERIFY(runner.Run("ping 10.0.0.1 -b -c 4 2>/dev/null",
                     [&](const QByteArray &l) { lines << QString::fromUtf8(l); }));
  QVERIFY(runner.Run("traceroute 10.0.0.1  2>/dev/null",
                     [&](const QByteArray &l) { lines << QString::fromUtf8(l); }));
  QCOMPARE(lines, (QStringList{"PING 10.0.0.1", "64 bytes from 10.0.0.1"}));
  QCOMPARE(script.commands,
           (QStringList{"ping 10.0.0.1 -b -c 4 2>/dev/null", "traceroute 10.0.0.1  2>/dev/null"}));
}

QTEST_MAIN(ClientTest)
#include "test_client.moc"
