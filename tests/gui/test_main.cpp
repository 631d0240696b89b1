// lm's main window against an in-process fake daemon on the real bus:
// start-up, Connect through the proxy, notifications over UDP and the bus
// callback, the status box and the wireless menu.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>

#include "FMain.h"
#include "TAnimate.h"
#include "TNotifySocket.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URadio.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"
#include "profile/FProfileEdit.h"

class MainTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void startupLoadsListAndStatus();
  void daemonAbsentAtStartEndsLm();
  void connectAppliesThroughProxyWhileEventsFlow();
  void disconnectStopsAndRedraws();
  void identicalStatusNotificationsRedrawOnce();
  void statusReplyBringsTheAddressAfterFullStatus();
  void callbackStatusOnlyForTheProfileShown();
  void quickStatusChangesOnlyTheStatusByte();
  void applyProgressDisablesUntilDoneOrFailed_data();
  void applyProgressDisablesUntilDoneOrFailed();
  void lockAndUnlockScreen();
  void signalQuality();
  void connectNeedsAnAdapterOfTheProfilesKind_data();
  void connectNeedsAnAdapterOfTheProfilesKind();
  void wirelessPictures();
  void rfKillHardwareOffDisablesFindWireless();
  void shortAndOversizedDatagrams();
  void sigusr2BringsWindowToFront();
  void notificationsOfOtherUsersAreIgnored();
  void statusPicturesOpenTheEditorOnItsPages();
  void applyProfileByNameWhenNoneIsApplied();
  void detailsLinkLooksDisabledUntilLinked();
  void applyProfileByNameAfterTheFirstProfileWasSaved();

private:
  bool StartWindow(bool daemon = true, const TMainWindowLinks &links = {});

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TForm_Main> w;
  std::unique_ptr<MessageRecorder> msgs;
};

void MainTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS);
  fake->AddProfile(" Padded", LINK_AUTO); // names with outer blanks are not offered
  fake->AddProfile("Cafe", LINK_AUTO);
  fake->SetCurrent("Office");
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  fake->SetStatus(*MakeStatus("Home", LINK_WIRELESS, 1, 1, 0));
  fake->SetStatus(*MakeStatus("Cafe", LINK_AUTO, 0, 1, 100));
  StartRefreshService();
}

void MainTest::cleanup() {
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  msgs.reset();
  sandbox.reset();
}

bool MainTest::StartWindow(bool daemon, const TMainWindowLinks &links) {
  if (daemon && !fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TForm_Main>();
  TForm_Main *win = w.get();
  SetRefreshTarget({win, [win](const ProfileStatus &s) { return win->AcceptStatus(s); },
                    [win] { win->RefreshStatus(); }});
  w->SetLinks(links);
  return w->Start();
}

// ---------------------------------------------------------------- start-up

void MainTest::startupLoadsListAndStatus() {
  QVERIFY(StartWindow());
  QVERIFY(w->isVisible());
  QCOMPARE(w->windowTitle(), QString("Brelloc Lumetra for SUSE Linux"));
  QCOMPARE(w->Label_CurrentProfile->text(), QString("Office"));
  QStringList items;
  for (int i = 0; i < w->CmbBx_Selection->count(); ++i)
    items << w->CmbBx_Selection->itemText(i);
  QCOMPARE(items, (QStringList{"Office", "Home", "Cafe"}));
  QCOMPARE(w->CmbBx_Selection->currentText(), QString("Office"));
  // The status of the applied profile is drawn.
  QVERIFY(w->GrpBx_Status->isVisible());
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Office"));
  QCOMPARE(w->Label_AdapterName->text(), QString("Intel PRO/1000 MT"));
  QCOMPARE(w->Label_IPAddress->text(), QString("10.231.1.50"));
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Operational"));
  QCOMPARE(w->Button_Connect->text(), QString("&Disconnect"));
  QVERIFY(!w->ProgressBar->isVisible()); // Ethernet never shows the signal bar
  QVERIFY(w->Animate_PC->FileName().endsWith("sys_cntd.png"));
  QVERIFY(w->Animate_PC->Active());
  QVERIFY(w->Animate_Link->FileName().endsWith("wired_oper.png"));
  QVERIFY(w->Animate_Internet->FileName().endsWith("ether_cntd.png"));
  QVERIFY(w->Animate_Firewall->FileName().endsWith("fw_off.png"));
  // Exactly the list, then the status of the applied profile.
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_GETPLIST, CMD_GETPSTATUS}));
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[1]), std::string("Office"));
  // No wireless driver: no wireless menu; windows not built yet stay disabled.
  QVERIFY(!w->Menu_Wireless->menuAction()->isEnabled());
  QVERIFY(!w->Action_ManageProfiles->isEnabled());
  QVERIFY(!w->Button_ManageProfile->isEnabled());
  QVERIFY(w->UdpPort() > 0);
  QVERIFY(msgs->texts.isEmpty());
  QCOMPARE(LastApplyStatus, uint32_t(0));
}

void MainTest::daemonAbsentAtStartEndsLm() {
  std::vector<unsigned> slept;
  lm_set_sleeper([&](unsigned ms) {
    slept.push_back(ms);
    return true;
  });
  sandbox->Write("/opt/orvex/lm/cfg/lminited", ""); // the daemon never finished starting
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TForm_Main>();
  QSignalSpy closed(w.get(), &TForm_Main::Closed);
  const bool started = w->Start();
  lm_set_sleeper({});
  QVERIFY(!started);
  QCOMPARE(slept.size(), size_t(10)); // about 20 seconds of waiting for the flag file
  QCOMPARE(msgs->texts, QStringList{"Error in getting information from Daemon!"});
  QCOMPARE(closed.count(), 1); // closing the main window ends lm
  QVERIFY(!w->isVisible());
  QCOMPARE(w->UdpPort(), 0);
}

// ---------------------------------------------------------------- Connect, Disconnect

void MainTest::connectAppliesThroughProxyWhileEventsFlow() {
  QVERIFY(StartWindow());
  // The daemon takes its time and reports progress and the new status while
  // the apply runs, as locd does.
  fake->applyDelayMs = 2500;
  std::atomic<bool> mainThreadFree{false};
  fake->onApply = [this, &mainThreadFree](const std::string &name) {
    // The request waits on another thread: the window's thread goes on.
    mainThreadFree = MainThreadAnswers(10000);
    ApplyProgress p{};
    lm_set_text(p.ProfileName, name);
    p.StepCount = 6;
    FakeDaemon::PostProgress(p);
    auto st = MakeStatus(name, LINK_WIRELESS, 1, 2, 80);
    fake->SetStatus(*st);
    FakeDaemon::PostFullStatus(*st);
  };
  // The user picks "Home": its status is asked for and drawn.
  const int home = w->CmbBx_Selection->findText("Home");
  w->CmbBx_Selection->setCurrentIndex(home);
  emit w->CmbBx_Selection->activated(home);
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Home"));
  QCOMPARE(w->Button_Connect->text(), QString("&Connect"));
  fake->ClearRequests();

  QElapsedTimer clock;
  StallMeter stalls;
  bool sawDisabled = false, sawRedrawDuringWait = false;
  const int drawsBefore = w->DrawCount();
  QTimer timer;
  timer.setInterval(10);
  connect(&timer, &QTimer::timeout, [&] {
    stalls.Tick();
    if (ProxyWaitDepth() > 0) {
      sawDisabled |= !w->CmbBx_Selection->isEnabled() && !w->Button_Connect->isEnabled();
      sawRedrawDuringWait |= w->DrawCount() > drawsBefore;
      QTest::mouseClick(w->Button_Close, Qt::LeftButton); // dropped while the apply waits
    }
  });
  clock.start();
  stalls.Start();
  timer.start();
  QTest::mouseClick(w->Button_Connect, Qt::LeftButton);
  timer.stop();

  QVERIFY(clock.elapsed() >= 2400);
  QVERIFY(mainThreadFree); // the bus call was not made on the window's thread
  qInfo("GUI thread held up at most %lld ms (a figure, not checked)", stalls.WorstMs());
  QVERIFY(sawDisabled);
  QVERIFY(sawRedrawDuringWait); // the status notification was drawn during the wait
  QVERIFY(w->isVisible());
  QVERIFY(w->MainControlsEnabled());
  QVERIFY(w->CmbBx_Selection->isEnabled());
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_APPLYPFILE, CMD_GETPSTATUS}));
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[0]), std::string("Home"));
  QCOMPARE(lm_get_text(w->CurProfileList().CurrentProfile), std::string("Home"));
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Operational"));
  QCOMPARE(w->Button_Connect->text(), QString("&Disconnect"));
  QVERIFY(w->ProgressBar->isVisible());
  QCOMPARE(w->ProgressBar->value(), 80);
  QCOMPARE(w->Label_Percent->text(), QString("80%"));
}

void MainTest::disconnectStopsAndRedraws() {
  QVERIFY(StartWindow());
  fake->ClearRequests();
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 1, 100));
  QTest::mouseClick(w->Button_Connect, Qt::LeftButton); // bound to Disconnect
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_STOPPFILE, CMD_GETPSTATUS}));
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[0]), std::string("Office"));
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected"));
  QCOMPARE(w->Label_IPAddress->text(), QString("Not Assigned"));
  QCOMPARE(w->Button_Connect->text(), QString("&Connect"));
  QVERIFY(w->Animate_PC->FileName().endsWith("sys_dis.png"));
  QVERIFY(!w->Animate_PC->Active());
  QVERIFY(w->MainControlsEnabled());
}

// ---------------------------------------------------------------- notifications

void MainTest::identicalStatusNotificationsRedrawOnce() {
  QVERIFY(StartWindow());
  const int before = w->DrawCount();
  auto st = MakeStatus("Home", LINK_WIRELESS, 1, 2, 70);
  FakeDaemon::PostFullStatus(*st); // arrives over UDP and through the callback
  FakeDaemon::PostFullStatus(*st);
  QTRY_COMPARE(w->CmbBx_Selection->currentText(), QString("Home"));
  QTest::qWait(300);
  QCOMPARE(w->DrawCount(), before + 1);
  QCOMPARE(w->Label_CurrentProfile->text(), QString("Home"));
  QCOMPARE(lm_get_text(w->CurProfileList().CurrentProfile), std::string("Home"));
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Home"));
}

void MainTest::statusReplyBringsTheAddressAfterFullStatus() {
  QVERIFY(StartWindow());
  // After an apply the daemon posts the full status of the profile, whose
  // address slot is empty for a DHCP profile; the status reply that follows
  // has the same profile, adapter and state, plus the leased address.
  auto posted = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  std::memset(&posted->profile.IpAddress, 0, sizeof posted->profile.IpAddress);
  FakeDaemon::PostFullStatus(*posted);
  QTRY_COMPARE(w->Label_IPAddress->text(), QString("0.0.0.0"));
  const int office = w->CmbBx_Selection->findText("Office");
  emit w->CmbBx_Selection->activated(office);
  QCOMPARE(w->Label_IPAddress->text(), QString("10.231.1.50"));
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Operational"));
}

void MainTest::callbackStatusOnlyForTheProfileShown() {
  QVERIFY(StartWindow());
  const int draws = w->DrawCount(), serviced = RefreshServiceRedraws();
  std::vector<char> msg(sizeof(MsgFullStatus));
  auto deliver = [&](const ProfileStatus &s) {
    uint32_t code = MSG_FULL_STATUS;
    std::memcpy(msg.data(), &code, 4);
    std::memcpy(msg.data() + 4, &s, sizeof s);
    OnBusNotification(msg.data(), static_cast<int>(msg.size())); // as the bus thread does
  };
  deliver(*MakeStatus("Home", LINK_WIRELESS, 1, 2, 70)); // not the profile shown
  QTest::qWait(200);
  QCOMPARE(RefreshServiceRedraws(), serviced);
  QCOMPARE(w->DrawCount(), draws);
  QCOMPARE(w->CmbBx_Selection->currentText(), QString("Office"));

  deliver(*MakeStatus("Office", LINK_ETHERNET, 0, 1, 100));
  QTRY_COMPARE(RefreshServiceRedraws(), serviced + 1);
  QCOMPARE(w->DrawCount(), draws + 1);
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected"));
}

void MainTest::quickStatusChangesOnlyTheStatusByte() {
  QVERIFY(StartWindow());
  auto before = std::make_unique<ProfileStatus>();
  std::memcpy(before.get(), &w->CurStatus(), sizeof *before);
  const int draws = w->DrawCount();
  FakeDaemon::PostQuickStatus(0x301, "Elsewhere"); // low byte 1; the name is not used
  QTRY_COMPARE(w->CurStatus().adapters[0].Status, uint8_t(1));
  before->adapters[0].Status = 1;
  QVERIFY(std::memcmp(before.get(), &w->CurStatus(), sizeof *before) == 0);
  QCOMPARE(w->DrawCount(), draws + 1);
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected"));
  QCOMPARE(w->Label_CurrentProfile->text(), QString("Office"));
  QCOMPARE(w->CmbBx_Selection->currentText(), QString("Office"));
}

void MainTest::applyProgressDisablesUntilDoneOrFailed_data() {
  QTest::addColumn<int>("steps");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("previousState");
  QTest::addColumn<int>("currentState");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("second step running") << 4 << 1 << 1 << 0 << false;
  QTest::newRow("second step failed") << 4 << 1 << 1 << -1 << true;
  QTest::newRow("first step failed") << 6 << 1 << -1 << 0 << true;
  QTest::newRow("last step done") << 4 << 3 << 1 << 1 << true;
  QTest::newRow("last step running") << 6 << 5 << 1 << 0 << false;
  QTest::newRow("step beyond the count") << 4 << 4 << 1 << 1 << false;
}

void MainTest::applyProgressDisablesUntilDoneOrFailed() {
  QFETCH(int, steps);
  QFETCH(int, current);
  QFETCH(int, previousState);
  QFETCH(int, currentState);
  QFETCH(bool, enabled);
  QVERIFY(StartWindow());
  fake->ClearRequests();
  ApplyProgress p{};
  lm_set_text(p.ProfileName, "Office");
  p.StepCount = static_cast<uint8_t>(steps);
  FakeDaemon::PostProgress(p); // an apply starts
  QTRY_VERIFY(!w->MainControlsEnabled());
  QVERIFY(!w->Button_Connect->isEnabled());
  QVERIFY(!w->Menu_Profiles->menuAction()->isEnabled());
  QVERIFY(fake->Codes().empty()); // same profile as on display: no status request
  p.CurrentStep = static_cast<uint8_t>(current);
  for (int i = 0; i < current; ++i)
    p.Steps[i].state = STEP_DONE;
  p.Steps[current - 1].state = previousState;
  if (current < 6) p.Steps[current].state = currentState;
  FakeDaemon::PostProgress(p);
  QTRY_COMPARE(w->Progress().CurrentStep, uint8_t(current));
  QCOMPARE(w->MainControlsEnabled(), enabled);
  QCOMPARE(w->CmbBx_Selection->isEnabled(), enabled);
}

void MainTest::lockAndUnlockScreen() {
  QVERIFY(StartWindow());
  FakeDaemon::PostWord(MSG_LOCK_SCREEN, 0);
  QTRY_VERIFY(!w->MainControlsEnabled());
  QVERIFY(!w->Menu_Options->menuAction()->isEnabled());
  QVERIFY(w->Menu_Network->menuAction()->isEnabled()); // Diagnostics and Exit stay
  FakeDaemon::PostWord(MSG_UNLOCK_SCREEN, 0);
  QTRY_VERIFY(w->MainControlsEnabled());
  QVERIFY(w->Button_Connect->isEnabled());
}

void MainTest::signalQuality() {
  fake->SetCurrent("Home");
  fake->SetStatus(*MakeStatus("Home", LINK_WIRELESS, 1, 2, 60));
  QVERIFY(StartWindow());
  QVERIFY(w->ProgressBar->isVisible());
  QCOMPARE(w->ProgressBar->value(), 60);
  FakeDaemon::PostWord(MSG_QUALITY, 0);
  FakeDaemon::PostWord(MSG_QUALITY, uint32_t(-7));
  FakeDaemon::PostWord(MSG_QUALITY, 45);
  QTRY_COMPARE(w->ProgressBar->value(), 45); // the two before changed nothing
  QCOMPARE(w->Label_Percent->text(), QString("45%"));
  FakeDaemon::PostWord(MSG_QUALITY, 150);
  QTRY_COMPARE(w->ProgressBar->value(), 100);
  QCOMPARE(w->Label_Percent->text(), QString("100%"));
  FakeDaemon::PostWord(MSG_QUALITY, 0);
  QTest::qWait(150);
  QCOMPARE(w->ProgressBar->value(), 100);
}

// ---------------------------------------------------------------- status box

void MainTest::connectNeedsAnAdapterOfTheProfilesKind_data() {
  QTest::addColumn<int>("linkType");
  QTest::addColumn<bool>("ethernet");
  QTest::addColumn<bool>("wireless");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("wireless profile, no wireless adapter")
      << int(LINK_WIRELESS) << true << false << false;
  QTest::newRow("wireless profile, wireless adapter") << int(LINK_WIRELESS) << true << true << true;
  QTest::newRow("Ethernet profile, only wireless") << int(LINK_ETHERNET) << false << true << false;
  QTest::newRow("automatic, only Ethernet") << int(LINK_AUTO) << true << false << true;
  QTest::newRow("automatic, no adapter") << int(LINK_AUTO) << false << false << false;
}

void MainTest::connectNeedsAnAdapterOfTheProfilesKind() {
  QFETCH(int, linkType);
  QFETCH(bool, ethernet);
  QFETCH(bool, wireless);
  QFETCH(bool, enabled);
  auto st = MakeStatus("Home", linkType, 0, 1, 100);
  if (!ethernet) st->adapters[0].Interface[0] = 0;
  if (!wireless) st->adapters[1].Interface[0] = 0;
  fake->SetCurrent("Home");
  fake->SetStatus(*st);
  QVERIFY(StartWindow());
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Home"));
  QCOMPARE(w->Action_Connect->isEnabled(), enabled);
  QCOMPARE(w->Button_Connect->isEnabled(), enabled);
}

void MainTest::wirelessPictures() {
  auto st = MakeStatus("Home", LINK_WIRELESS, 1, 2, 55);
  st->profile.DataEncryption = ENC_WEP;
  st->profile.VpnEnabled = 1;
  st->profile.FirewallEnabled = 1;
  fake->SetCurrent("Home");
  fake->SetStatus(*st);
  QVERIFY(StartWindow());
  QVERIFY(w->Animate_Link->FileName().endsWith("wl_oper_sec.png"));
  QVERIFY(w->Animate_Internet->FileName().endsWith("wl_vpn.png"));
  QVERIFY(w->Animate_Firewall->FileName().endsWith("fw_on.png"));
  QCOMPARE(w->Animate_Link->FrameCount(), 4);
  QVERIFY(w->Animate_Link->Active());
  QCOMPARE(w->Label_IPAddress->text(), QString("10.231.2.77"));
  QCOMPARE(w->Label_Percent->text(), QString("55%"));
  // Not connected: no signal bar, first pictures of the wireless rows.
  auto off = MakeStatus("Home", LINK_WIRELESS, 1, 1, 0);
  FakeDaemon::PostFullStatus(*off);
  QTRY_COMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected"));
  QVERIFY(!w->ProgressBar->isVisible());
  QVERIFY(w->Animate_Link->FileName().endsWith("wl_radon.png"));
  QVERIFY(w->Animate_Internet->FileName().endsWith("wl_dis.png"));
  // A status without a profile name hides the box; choosing a profile shows it.
  auto none = MakeStatus("", LINK_AUTO, 0, 0, 0);
  FakeDaemon::PostFullStatus(*none);
  QTRY_VERIFY(!w->GrpBx_Status->isVisible());
  const int office = w->CmbBx_Selection->findText("Office");
  w->CmbBx_Selection->setCurrentIndex(office);
  emit w->CmbBx_Selection->activated(office);
  QVERIFY(w->GrpBx_Status->isVisible());
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Office"));
}

void MainTest::rfKillHardwareOffDisablesFindWireless() {
  TMainWindowLinks links;
  int opened = 0;
  links.FindWireless = [&] { ++opened; };
  sandbox->SetRfKill("3");
  QVERIFY(StartWindow(true, links));
  QVERIFY(w->Menu_Wireless->menuAction()->isEnabled()); // a radio exists
  QVERIFY(!w->Action_FindWirelessNetworks->isEnabled());
  QVERIFY(!w->Button_FindWirelless->isEnabled());
  QVERIFY(!w->Action_EnableWireless->isChecked());
  w->Action_FindWirelessNetworks->trigger();
  QCOMPARE(opened, 0);

  sandbox->SetRfKill("0");
  w->CheckWirelessMenu(IsWirelessRadioOn(nullptr));
  QVERIFY(w->Action_FindWirelessNetworks->isEnabled());
  QVERIFY(w->Button_FindWirelless->isEnabled());
  QVERIFY(w->Action_EnableWireless->isChecked());
  QTest::mouseClick(w->Button_FindWirelless, Qt::LeftButton);
  QCOMPARE(opened, 1);
}

void MainTest::shortAndOversizedDatagrams() {
  QVERIFY(StartWindow());
  const int draws = w->DrawCount();
  auto st = MakeStatus("Home", LINK_WIRELESS, 1, 2, 70);
  std::vector<char> full(sizeof(MsgFullStatus));
  uint32_t code = MSG_FULL_STATUS;
  std::memcpy(full.data(), &code, 4);
  std::memcpy(full.data() + 4, st.get(), sizeof *st);
  const int port = w->UdpPort();
  QVERIFY(SendAsDaemon(port, QByteArray(full.data(), 5000))); // shorter than its code announces
  std::vector<char> big(LM_UDP_MAX + 1, 0);
  std::memcpy(big.data(), full.data(), full.size());
  QVERIFY(SendAsDaemon(port, QByteArray(big.data(), static_cast<qsizetype>(big.size()))));
  QTRY_COMPARE(msgs->texts, QStringList{"the buffer size is too small!"});
  QTest::qWait(100);
  QCOMPARE(w->DrawCount(), draws);
  QCOMPARE(w->CmbBx_Selection->currentText(), QString("Office"));
  // A whole record is taken.
  QVERIFY(SendAsDaemon(port, QByteArray(full.data(), static_cast<qsizetype>(full.size()))));
  QTRY_COMPARE(w->CmbBx_Selection->currentText(), QString("Home"));
}

// Another local user can reach lm's port, but nothing it sends counts: a
// forged status carrying a VPN command of its choice, a lock without its
// unlock and an oversized datagram change nothing and open no box; the
// picture still opens the editor on the daemon's current profile.
void MainTest::notificationsOfOtherUsersAreIgnored() {
  TMainWindowLinks links;
  std::vector<std::string> edited;
  links.EditProfile = [&](const std::string &name, int) { edited.push_back(name); };
  QVERIFY(StartWindow(true, links));
  const int draws = w->DrawCount();
  auto st = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  st->profile.VpnEnabled = 1;
  lm_set_text(st->profile.VpnProgram, "/tmp/planted");
  st->profile.FirewallEnabled = 1;
  QByteArray status(sizeof(MsgFullStatus), '\0');
  const uint32_t code = MSG_FULL_STATUS;
  std::memcpy(status.data(), &code, 4);
  std::memcpy(status.data() + 4, st.get(), sizeof *st);
  const uint32_t lock[2] = {MSG_LOCK_SCREEN, 0};
  const QByteArray locked(reinterpret_cast<const char *>(lock), sizeof lock);
  const QByteArray big(LM_UDP_MAX + 1, '\0');
  const int port = w->UdpPort();
  for (const QByteArray &forged : {status, locked, big}) {
    const std::string how = SendAsOtherUser(port, forged);
    QVERIFY2(how.rfind("sent from ", 0) == 0, how.c_str());
    QVERIFY(SendFromHighPort(port, forged));
  }
  QTRY_COMPARE(w->IdUDPServer->Dropped(), 6);
  QTest::qWait(100);
  QCOMPARE(msgs->texts, QStringList());
  QCOMPARE(w->DrawCount(), draws);
  QVERIFY(w->MainControlsEnabled());
  QTest::mouseClick(w->Animate_PC, Qt::LeftButton);
  // The editor is handed the shown profile's name and fetches the stored
  // record itself.
  QCOMPARE(edited, std::vector<std::string>{"Office"});
  // The daemon's own lock still works.
  FakeDaemon::PostWord(MSG_LOCK_SCREEN, 0);
  QTRY_VERIFY(!w->MainControlsEnabled());
}

void MainTest::sigusr2BringsWindowToFront() {
  QVERIFY(StartWindow());
  w->showMinimized();
  QTRY_VERIFY(w->isMinimized());
  QCOMPARE(raise(SIGUSR2), 0);
  QTRY_VERIFY(!w->isMinimized());
  QVERIFY(w->isVisible());
}

// The computer, firewall and network pictures open the editor on the
// General, Security and Fire Fox pages (the editor's own indices) with the
// name of the shown profile; the link picture opens nothing.
void MainTest::statusPicturesOpenTheEditorOnItsPages() {
  TMainWindowLinks links;
  std::vector<int> pages;
  std::vector<std::string> names;
  links.EditProfile = [&](const std::string &name, int page) {
    pages.push_back(page);
    names.push_back(name);
  };
  QVERIFY(StartWindow(true, links));
  QVERIFY(w->CanReadProfile());
  for (TAnimate *a : {w->Animate_PC, w->Animate_Firewall, w->Animate_Internet, w->Animate_Link})
    QTest::mouseClick(a, Qt::LeftButton);
  QCOMPARE(pages, (std::vector<int>{TForm_ProfileEdit::PageGeneral, TForm_ProfileEdit::PageSecurity,
                                    TForm_ProfileEdit::PageFireFox}));
  QCOMPARE(names, (std::vector<std::string>{"Office", "Office", "Office"}));
}

// "Details" reads as a link only while the diagnostics window is linked.
void MainTest::detailsLinkLooksDisabledUntilLinked() {
  QVERIFY(StartWindow());
  QVERIFY(!w->Label_Miscellanea->isEnabled());
  QVERIFY(!w->Label_Miscellanea->text().contains("<a "));
  QCOMPARE(w->Label_Miscellanea->cursor().shape(), Qt::ArrowCursor);
  bool details = false;
  TMainWindowLinks links;
  links.Diagnose = [&](const ProfileList &, const ProfileStatus &, bool d) { details = d; };
  w->SetLinks(links);
  QVERIFY(w->Label_Miscellanea->isEnabled());
  QVERIFY(w->Label_Miscellanea->text().contains("<a "));
  QCOMPARE(w->Label_Miscellanea->cursor().shape(), Qt::PointingHandCursor);
  emit w->Label_Miscellanea->linkActivated("details");
  QVERIFY(details);
}

// Profiles exist but none is applied: no status is drawn and Connect is
// disabled; the wizard's "apply this profile?" and find wireless still get
// the profile applied.
void MainTest::applyProfileByNameWhenNoneIsApplied() {
  fake->SetCurrent("");
  QVERIFY(StartWindow());
  QVERIFY(!w->GrpBx_Status->isVisible());
  QVERIFY(!w->Action_Connect->isEnabled());
  fake->ClearRequests();
  w->ApplyProfileByName("Home");
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_GETPSTATUS, CMD_APPLYPFILE, CMD_GETPSTATUS}));
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[1]), std::string("Home"));
  QCOMPARE(w->CmbBx_Selection->currentText(), QString("Home"));
  QCOMPARE(w->GrpBx_Status->title(), QString("Status for Home"));
  QVERIFY(w->MainControlsEnabled());
  // A name that is not in the list applies nothing.
  fake->ClearRequests();
  w->ApplyProfileByName("Nowhere");
  QVERIFY(fake->Codes().empty());
}

// The wizard saved the first profile: it appended it to the window's list
// and refilled the combo; nothing has been drawn for it yet.
void MainTest::applyProfileByNameAfterTheFirstProfileWasSaved() {
  fake = std::make_unique<FakeDaemon>(); // no profiles
  QVERIFY(StartWindow());
  QCOMPARE(w->CmbBx_Selection->count(), 0);
  fake->AddProfile("First", LINK_ETHERNET); // what the wizard saved
  ProfileList &list = w->CurProfileList();
  lm_set_text(list.entries[list.Count].ProfileName, "First");
  list.entries[list.Count].LinkType = LINK_ETHERNET;
  ++list.Count;
  w->FillProfileCombo();
  fake->ClearRequests();
  w->ApplyProfileByName("First");
  const auto codes = fake->Codes();
  QVERIFY(std::find(codes.begin(), codes.end(), CMD_APPLYPFILE) != codes.end());
  QCOMPARE(fake->Current(), std::string("First"));
  QCOMPARE(w->Label_ConnectionStatus->text(), QString("Disconnected")); // link up, not connected
}

QTEST_MAIN(MainTest)
#include "test_main.moc"
