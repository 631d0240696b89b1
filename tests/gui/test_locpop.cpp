// locpop's popup against the test daemon over the real bus, with the radios
// of a recorded /sys/class/rfkill tree in the sandbox root and the radio
// tool's stand-in (which switches that tree) run for real: which rows,
// labels and actions each machine gets, switching the radios, the profile
// page (read once, a click applies and ends the popup, nothing near the
// right edge), Find Wireless, Open Lumetra and the close path.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstddef>
#include <cstring>
#include <functional>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "FFindWireless.h"
#include "LocpopWindows.h"
#include "TUIProxy.h"
#include "UComMethods.h"
#include "URadio.h"
#include "UService.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/settings.h"
#include "fake_daemon.h"
#include "gui_test_env.h"
#include "tests/support/sysfs_trees.h"

namespace {

const QString kHardware = "The hardware wireless radio switch must be in the on position to use "
                          "the wireless radios!";
const QString kPowerOn = "The wireless radio is off,do you want to power it on?";

// A machine's radios: the wireless card (with its interface name, as the
// network library reports it) and the Bluetooth adapter in the rfkill class.
struct Machine {
  bool wireless = true; // a wlan radio in the rfkill class
  bool wlName = true;   // the library finds the wireless interface
  bool bluetooth = true;
  int wlSoft = 0, btSoft = 0;
  int hard = 0; // the hardware switch holds every radio off
};

std::string g_wlName;

void Install(const TestSandbox &sb, const Machine &m) {
  std::vector<systree::Radio> radios{{"wwan0", "wwan", 0, 0}}; // the class exists
  if (m.bluetooth) radios.push_back({"hci0", "bluetooth", m.btSoft, m.hard});
  if (m.wireless) radios.push_back({"phy0", "wlan", m.wlSoft, m.hard});
  for (const auto &[path, content] : systree::Rfkill(radios))
    sb.Write(path, content);
  g_wlName = m.wlName ? "wlp2s0" : "";
  SetWirelessNameQuery([] { return g_wlName; });
}

void CopyStandIn(const TestSandbox &sb, const char *name, const std::string &to) {
  const QString dest = QString::fromStdString(sb.Path(to));
  QFile::remove(dest);
  QVERIFY(QFile::copy(QStringLiteral(LM_SOURCE_DIR "/platform/") + name, dest));
  QVERIFY(QFile::setPermissions(dest, QFile::permissions(dest) | QFile::ExeOwner));
}

std::string StandinLog(const TestSandbox &sb) {
  QFile f(QString::fromStdString(sb.Path("/var/log/lumetra-standins.log")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

std::string Soft(const TestSandbox &sb, const char *type) {
  for (int i = 0; i < 4; ++i) {
    const std::string d = "/sys/class/rfkill/rfkill" + std::to_string(i);
    QFile t(QString::fromStdString(sb.Path(d + "/type")));
    if (!t.open(QIODevice::ReadOnly) || t.readAll().trimmed() != type) continue;
    QFile s(QString::fromStdString(sb.Path(d + "/soft")));
    if (s.open(QIODevice::ReadOnly)) return s.readAll().trimmed().toStdString();
  }
  return "?";
}

int CountOf(const std::vector<uint32_t> &codes, uint32_t code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

QString ActionName(QAction *a) {
  return a ? a->objectName() : QString();
}

// Left button release (and press) at pos of a widget, as a user's click.
void Click(QWidget *w, QPoint pos) {
  QTest::mouseMove(w, pos);
  QTest::mouseClick(w, Qt::LeftButton, {}, pos);
}

} // namespace

class LocpopTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void layoutFollowsTheMachine_data();
  void layoutFollowsTheMachine();
  void powerOnAnsweredYesShowsTheRadioOn();
  void switchesTheRadiosThroughTheRadioTool();
  void profilePageReadsTheListOnce();
  void clickNearTheRightEdgeDoesNotApply();
  void clickOnALineAppliesAndEnds();
  void failedApplyStillEnds();
  void nameThatIsNotUtf8IsAppliedByItsBytes();
  void listUnavailableEndsWithItsMessage();
  void statusUnavailableReadsDisconnected();
  void withoutTheSettingTheBusIsNeverJoined();
  void findWireless_data();
  void findWireless();
  void openLumetraStartsTheManager();
  void closePathsEndThePopup_data();
  void closePathsEndThePopup();
  void fontFallsBackToTheDesktopSans();
  void secondStartClosesThePopup();
  void laterStartsWordInPieces();
  void anotherUsersSocketIsNoPopup_data();
  void anotherUsersSocketIsNoPopup();

private:
  void Show(const Machine &m, bool allow);
  void ShowProfiles();
  QString Shot(const QString &state);

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<TLocpopWindows> windows;
  std::unique_ptr<QSignalSpy> closed;
  TForm_FnBase *pop = nullptr;
};

void LocpopTest::initTestCase() {
  UsePrivatePorts();
  SetGuiProgram(GuiProgram::Locpop);
  // The radio tool runs for real as root (these tests run as root).
  SetRunningAsRootOverride(true);
  SetRootRunner({});
  StartUIProxy();
}

void LocpopTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  CopyStandIn(*sandbox, "loccli", "/opt/orvex/lm/bin/loccli");
  CopyStandIn(*sandbox, "lm.sh", "/opt/orvex/lm/lm.sh");
  msgs = std::make_unique<MessageRecorder>(QMessageBox::No);
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS);
  fake->AddProfile("Anywhere", LINK_AUTO);
  fake->SetCurrent("Office");
  auto st = MakeStatus("Office", LINK_ETHERNET, 0, 2, 0);
  fake->SetStatus(*st);
  QVERIFY(fake->Start());
  windows = std::make_unique<TLocpopWindows>();
  pop = &windows->FnBase;
  closed = std::make_unique<QSignalSpy>(pop, &TForm_FnBase::Closed);
}

void LocpopTest::cleanup() {
  closed.reset();
  windows.reset();
  pop = nullptr;
  fake->Stop();
  fake.reset();
  msgs.reset();
  SetWirelessNameQuery(nullptr);
  TForm_FnBase::SetScriptStarter({});
  sandbox.reset();
}

void LocpopTest::Show(const Machine &m, bool allow) {
  Install(*sandbox, m);
  WriteBoolSetting(SettingFilePath(), KEY_ALLOW_LOCPOP, allow);
  CentreOnScreen(pop);
  pop->show();
  QVERIFY(QTest::qWaitForWindowExposed(pop));
  QTest::qWait(0); // the hardware message or power-on question comes right after
  QCoreApplication::processEvents();
}

void LocpopTest::ShowProfiles() {
  Show(Machine{}, true);
  pop->PageControl->setCurrentWidget(pop->tbSht_Profiles);
  QVERIFY(pop->ProfilesLoaded());
}

QString LocpopTest::Shot(const QString &state) {
  const QString name = "locpop_" + state;
  [&] { QVERIFY(SaveScreenshot(pop, name)); }();
  return name;
}

// ---------------------------------------------------------------- radio page

void LocpopTest::layoutFollowsTheMachine_data() {
  QTest::addColumn<bool>("wireless");
  QTest::addColumn<bool>("wlName");
  QTest::addColumn<bool>("bluetooth");
  QTest::addColumn<int>("rf");     // wireless soft block + 2 * hardware switch
  QTest::addColumn<int>("btSoft"); // Bluetooth switched off in software
  QTest::addColumn<bool>("allow"); // allowLocpop=true
  // expected: row: "" hidden, else "status|switch label|action|picture"
  QTest::addColumn<QString>("wlRow");
  QTest::addColumn<QString>("btRow");
  QTest::addColumn<bool>("allOff");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shot"); // screenshot name, "" for none

  const QString wlOn = "On|Turn Off|Action_TurnOffWL|0", wlOff = "Off|Turn On|Action_TurnOnWL|1";
  const QString btOn = "On|Turn Off|Action_TurnOffBT|2", btOff = "Off|Turn On|Action_TurnOnBT|3";
  const QString wlDis = "Off|Disable||1", btDis = "Off|Disable||3";
  QTest::newRow("both on, profiles allowed")
      << true << true << true << 0 << 0 << true << wlOn << btOn << true << ""
      << "radios_on";
  QTest::newRow("both on, radio page only")
      << true << true << true << 0 << 0 << false << wlOn << btOn << true << ""
      << "no_tabs";
  QTest::newRow("wireless off in software (not powered on)")
      << true << true << true << 1 << 0 << false << wlOff << btOn << true << kPowerOn
      << "wireless_off";
  QTest::newRow("Bluetooth off in software")
      << true << true << true << 0 << 1 << true << wlOn << btOff << true << ""
      << "bluetooth_off";
  QTest::newRow("hardware switch off") << true << true << true << 2 << 0 << true << wlDis << btDis
                                       << false << kHardware << "hardware_switch";
  QTest::newRow("hardware switch and software off")
      << true << true << true << 3 << 1 << false << wlDis << btDis << false << kHardware << "";
  QTest::newRow("no Bluetooth adapter")
      << true << true << false << 0 << 0 << true << wlOn << "" << false << ""
      << "no_bluetooth";
  QTest::newRow("no Bluetooth, hardware switch off")
      << true << true << false << 2 << 0 << false << wlDis << "" << false << kHardware << "";
  QTest::newRow("no wireless radio")
      << false << false << true << 0 << 0 << true << "" << btOn << false << ""
      << "no_wireless";
  QTest::newRow("wireless radio without an interface")
      << true << false << true << 0 << 0 << false << "" << btOn << false << ""
      << "";
  QTest::newRow("no radios at all") << false << false << false << 0 << 0 << false << ""
                                    << "" << false << ""
                                    << "no_radios";
}

void LocpopTest::layoutFollowsTheMachine() {
  QFETCH(bool, wireless);
  QFETCH(bool, wlName);
  QFETCH(bool, bluetooth);
  QFETCH(int, rf);
  QFETCH(int, btSoft);
  QFETCH(bool, allow);
  QFETCH(QString, wlRow);
  QFETCH(QString, btRow);
  QFETCH(bool, allOff);
  QFETCH(QString, message);
  QFETCH(QString, shot);
  Machine m;
  m.wireless = wireless;
  m.wlName = wlName;
  m.bluetooth = bluetooth;
  m.wlSoft = rf & 1;
  m.hard = rf >> 1;
  m.btSoft = btSoft;
  Show(m, allow);

  QTRY_COMPARE(msgs->texts, message.isEmpty() ? QStringList() : QStringList{message});
  auto row = [](QWidget *pic, QLabel *status, QLabel *sw, QToolButton *button, QAction *action,
                int picture) {
    if (!pic->isVisible()) {
      // the whole row is hidden
      return (status->isVisible() || sw->isVisible() || button->isVisible()) ? QString("partly")
                                                                             : QString();
    }
    // in the hardware look the button is hidden and disabled
    const bool usable = button->isVisible() && button->isEnabled() && sw->isEnabled();
    if (usable == (action == nullptr))
      return QString("button %1 with action %2").arg(usable).arg(ActionName(action));
    return QStringList{status->text(), sw->text(), ActionName(action), QString::number(picture)}
        .join('|');
  };
  QCOMPARE(row(pop->Image_wl, pop->Label_WlStatus, pop->Label_WlSwitch, pop->spdBtn_WlSwitch,
               pop->WlSwitchAction(), pop->WlPicture()),
           wlRow);
  QCOMPARE(row(pop->Image_bt, pop->Label_BTStatus, pop->Label_BTSwitch, pop->spdBtn_BTSwitch,
               pop->BtSwitchAction(), pop->BtPicture()),
           btRow);
  QCOMPARE(pop->Label_Wl->isVisible(), !wlRow.isEmpty());
  QCOMPARE(pop->Label_Bluetooth->isVisible(), !btRow.isEmpty());
  QCOMPARE(pop->spdBtn_AllSwitch->isVisible(), allOff);
  QCOMPARE(pop->Label_AllSwitch->isVisible(), allOff);
  QCOMPARE(pop->Label_NoRadio->isVisible(), wlRow.isEmpty() && btRow.isEmpty());
  // Find Wireless (on the profile page) goes with the wireless row.
  QCOMPARE(pop->Label_Findwireless->isVisibleTo(pop->tbSht_Profiles), !wlRow.isEmpty());
  QCOMPARE(pop->spdbtn_FindWireless->isVisibleTo(pop->tbSht_Profiles), !wlRow.isEmpty());

  // Pages: the radio page first; the profile page and the tabs only when allowed.
  QCOMPARE(pop->PageControl->currentWidget(), pop->tbSht_switch);
  QCOMPARE(pop->PageControl->tabBar()->isVisible(), allow);
  QCOMPARE(pop->PageControl->isTabVisible(pop->PageControl->indexOf(pop->tbSht_Profiles)), allow);
  QCOMPARE(pop->ProfilePageAllowed(), allow);
  pop->PageControl->setCurrentWidget(pop->tbSht_Profiles);
  QCOMPARE(pop->PageControl->currentWidget(), allow ? pop->tbSht_Profiles : pop->tbSht_switch);
  QCOMPARE(pop->ProfilesLoaded(), allow);
  pop->PageControl->setCurrentWidget(pop->tbSht_switch);
  QVERIFY(fake->Codes().size() == (allow ? 2u : 0u)); // the list and the current status
  if (!shot.isEmpty()) Shot(shot);
  // Nothing ran the radio tool: showing changes no radio when the question is answered No.
  QCOMPARE(StandinLog(*sandbox), std::string());
}

void LocpopTest::powerOnAnsweredYesShowsTheRadioOn() {
  msgs->answer = QMessageBox::Yes;
  Machine m;
  m.wlSoft = 1;
  Show(m, false);
  QTRY_COMPARE(msgs->texts, QStringList{kPowerOn});
  QTRY_COMPARE(pop->Label_WlStatus->text(), QString("On"));
  QCOMPARE(Soft(*sandbox, "wlan"), std::string("0"));
  QCOMPARE(StandinLog(*sandbox), std::string("loccli setradioon\n"));
  QCOMPARE(ReadSetting(SettingFilePath(), KEY_RF), std::string("0"));
  QCOMPARE(pop->Label_WlSwitch->text(), QString("Turn Off"));
  QCOMPARE(pop->WlSwitchAction(), pop->Action_TurnOffWL);
  QCOMPARE(pop->WlPicture(), 0);
}

// The switch buttons and their labels toggle by the row's status text, the
// radio tool switches the rfkill tree, and the rows show what the kernel's
// files then say; All Off switches both off.
void LocpopTest::switchesTheRadiosThroughTheRadioTool() {
  Show(Machine{}, false);
  QVERIFY(msgs->texts.isEmpty());

  Click(pop->Label_WlSwitch, {5, 5}); // the label clicks its button
  QCOMPARE(Soft(*sandbox, "wlan"), std::string("1"));
  QCOMPARE(pop->Label_WlStatus->text(), QString("Off"));
  QCOMPARE(pop->Label_WlSwitch->text(), QString("Turn On"));
  QCOMPARE(pop->WlSwitchAction(), pop->Action_TurnOnWL);
  QCOMPARE(ReadSetting(SettingFilePath(), KEY_RF), std::string("1"));
  Shot("wireless_switched_off");

  Click(pop->spdBtn_WlSwitch, {10, 10});
  QCOMPARE(Soft(*sandbox, "wlan"), std::string("0"));
  QCOMPARE(pop->Label_WlStatus->text(), QString("On"));
  QCOMPARE(ReadSetting(SettingFilePath(), KEY_RF), std::string("0"));

  Click(pop->Label_BTSwitch, {5, 5});
  QCOMPARE(Soft(*sandbox, "bluetooth"), std::string("1"));
  QCOMPARE(pop->Label_BTStatus->text(), QString("Off"));
  QCOMPARE(pop->BtSwitchAction(), pop->Action_TurnOnBT);
  Click(pop->spdBtn_BTSwitch, {10, 10});
  QCOMPARE(Soft(*sandbox, "bluetooth"), std::string("0"));
  QCOMPARE(pop->Label_BTStatus->text(), QString("On"));

  Click(pop->Label_AllSwitch, {5, 5});
  QCOMPARE(Soft(*sandbox, "wlan"), std::string("1"));
  QCOMPARE(Soft(*sandbox, "bluetooth"), std::string("1"));
  QCOMPARE(pop->Label_WlStatus->text(), QString("Off"));
  QCOMPARE(pop->Label_BTStatus->text(), QString("Off"));
  Shot("all_off");
  QCOMPARE(StandinLog(*sandbox),
           std::string("loccli setradiooff\nloccli setradioon\nloccli setbluetoothoff\n"
                       "loccli setbluetoothon\nloccli setradiooff\nloccli setbluetoothoff\n"));
  QVERIFY(msgs->texts.isEmpty());
  QCOMPARE(closed->count(), 0);

  // Pointing at a linked label shows its button pressed.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(pop->Label_OpenLM, &enter);
  QVERIFY(pop->spdBtn_OpenLM->isDown());
  Shot("open_lumetra_pointed");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(pop->Label_OpenLM, &leave);
  QVERIFY(!pop->spdBtn_OpenLM->isDown());
}

// ---------------------------------------------------------------- profile page

void LocpopTest::profilePageReadsTheListOnce() {
  ShowProfiles();
  QCOMPARE(pop->Label_CurrentProfile->text(), QString("Office"));
  QCOMPARE(pop->Label_status->text(), QString("Connected"));
  QCOMPARE(pop->LstBx_Profiles->count(), 3);
  QStringList names;
  for (int i = 0; i < 3; ++i)
    names << pop->LstBx_Profiles->item(i)->text();
  QCOMPARE(names, (QStringList{"Office", "Home", "Anywhere"}));
  const TListEntry *office = pop->ListEntry(0);
  QVERIFY(office);
  QCOMPARE(office->IsCurrent, uint8_t(1));
  QCOMPARE(office->Status, 2);
  QCOMPARE(office->LinkType, int(LINK_ETHERNET));
  QCOMPARE(pop->ListEntry(1)->IsCurrent, uint8_t(0));
  QCOMPARE(pop->ListEntry(1)->LinkType, int(LINK_WIRELESS));
  QCOMPARE(pop->ListEntry(2)->LinkType, int(LINK_AUTO));
  QCOMPARE(pop->ListEntry(3), nullptr);
  Shot("profiles");

  // Mouse-over selects the line under the pointer; leaving clears it.
  QWidget *view = pop->LstBx_Profiles->viewport();
  const QRect second = pop->LstBx_Profiles->visualItemRect(pop->LstBx_Profiles->item(1));
  QTest::mouseMove(view, second.center());
  QTRY_COMPARE(pop->LstBx_Profiles->currentRow(), 1);
  QVERIFY(pop->LstBx_Profiles->item(1)->isSelected());
  QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
  Shot("profiles_pointed");
  QTest::mouseMove(view, {10, view->height() - 5}); // below the last line
  QTRY_VERIFY(pop->LstBx_Profiles->selectedItems().isEmpty());
  QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseMove(view, second.center());
  QTRY_VERIFY(pop->LstBx_Profiles->item(1)->isSelected());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view, &leave);
  QVERIFY(pop->LstBx_Profiles->selectedItems().isEmpty());

  // The list is read on the first visit only, whatever the daemon says later.
  fake->AddProfile("Cafe", LINK_WIRELESS);
  for (int i = 0; i < 3; ++i) {
    pop->PageControl->setCurrentWidget(pop->tbSht_switch);
    pop->PageControl->setCurrentWidget(pop->tbSht_Profiles);
  }
  QCOMPARE(CountOf(fake->Codes(), CMD_GETPLIST), 1);
  QCOMPARE(CountOf(fake->Codes(), CMD_GETPSTATUS), 1);
  QCOMPARE(pop->LstBx_Profiles->count(), 3);
  QVERIFY(msgs->texts.isEmpty());
}

void LocpopTest::clickNearTheRightEdgeDoesNotApply() {
  ShowProfiles();
  QListWidget *list = pop->LstBx_Profiles;
  const QRect line = list->visualItemRect(list->item(1));
  const int y = line.center().y();
  // 25 pixels from the list's right edge (the scroll bar's place): nothing.
  for (int fromRight : {1, 10, 25}) {
    const QPoint inList(list->width() - fromRight, y);
    const QPoint inView = list->viewport()->mapFrom(list, inList);
    if (!list->viewport()->rect().contains(inView)) continue; // on the frame or scroll bar
    Click(list->viewport(), inView);
  }
  pop->LstBx_ProfilesClick({list->width() - 20, y}); // as a click there would
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 0);
  QVERIFY(pop->isVisible());
  QVERIFY(pop->isEnabled());
  QCOMPARE(closed->count(), 0);
  // Below the last line: no line, nothing applied, the popup stays.
  Click(list->viewport(), {30, list->viewport()->height() - 3});
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 0);
  QVERIFY(pop->isVisible());
  QVERIFY(pop->isEnabled());
  QCOMPARE(closed->count(), 0);
}

void LocpopTest::clickOnALineAppliesAndEnds() {
  ShowProfiles();
  QVERIFY(pop->ProfilePageAllowed());
  QListWidget *list = pop->LstBx_Profiles;
  const QRect line = list->visualItemRect(list->item(1));
  // The window is disabled while the daemon applies, and the popup keeps
  // drawing (the request does not hold its thread).
  bool disabledDuringApply = false, answered = false;
  fake->onApply = [&](const std::string &) {
    answered = MainThreadAnswers(10000);
    QMetaObject::invokeMethod(
        pop, [&] { disabledDuringApply = !pop->isEnabled(); }, Qt::BlockingQueuedConnection);
  };
  Click(list->viewport(), {line.left() + 60, line.center().y()});
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 1);
  QCOMPARE(FakeDaemon::NameOf(fake->Requests().back()), std::string("Home"));
  QVERIFY(answered);
  QVERIFY(disabledDuringApply);
  QCOMPARE(closed->count(), 1); // locpop ends
  QVERIFY(!pop->isVisible());
  QVERIFY(!pop->ProfilePageAllowed()); // left the bus
  QVERIFY(msgs->texts.isEmpty());
  // Leaving the bus ended only the popup's registration.
  auto list2 = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(list2.get(), false));
}

void LocpopTest::failedApplyStillEnds() {
  fake->failWith[CMD_APPLYPFILE] = ST_FAILED;
  ShowProfiles();
  QListWidget *list = pop->LstBx_Profiles;
  const QRect line = list->visualItemRect(list->item(0));
  Click(list->viewport(), {line.left() + 60, line.center().y()});
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 1);
  QCOMPARE(closed->count(), 1);
  QVERIFY(msgs->texts.isEmpty()); // no message: the popup closes as after success
}

// A profile stored under bytes that are not UTF-8 (and current): shown as
// well as the text allows, applied under exactly its stored bytes.
void LocpopTest::nameThatIsNotUtf8IsAppliedByItsBytes() {
  const std::string latin = "B\xfcro"; // "Buero" in Latin-1
  fake->AddProfile(latin, LINK_ETHERNET);
  ShowProfiles();
  QListWidget *list = pop->LstBx_Profiles;
  QCOMPARE(list->count(), 4);
  QCOMPARE(list->item(3)->text(), QString::fromUtf8("B\uFFFDro"));
  Shot("profiles_latin1_name");
  const QRect line = list->visualItemRect(list->item(3));
  Click(list->viewport(), {line.left() + 60, line.center().y()});
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 1);
  QCOMPARE(QByteArray::fromStdString(FakeDaemon::NameOf(fake->Requests().back())),
           QByteArray::fromStdString(latin));
  QCOMPARE(closed->count(), 1);
}

void LocpopTest::listUnavailableEndsWithItsMessage() {
  fake->failWith[CMD_GETPLIST] = ST_FAILED;
  Show(Machine{}, true);
  pop->PageControl->setCurrentWidget(pop->tbSht_Profiles);
  QCOMPARE(msgs->texts, QStringList{"Error in communicating with daemon"});
  QCOMPARE(closed->count(), 1);
  QVERIFY(!pop->ProfilePageAllowed());
}

void LocpopTest::statusUnavailableReadsDisconnected() {
  fake->failWith[CMD_GETPSTATUS] = ST_FAILED;
  ShowProfiles();
  QCOMPARE(pop->Label_CurrentProfile->text(), QString("Office"));
  QCOMPARE(pop->Label_status->text(), QString("Disconnected"));
  QCOMPARE(pop->LstBx_Profiles->count(), 3);
}

// Without "allowLocpop=true": no tabs, no request, no bus registration, and
// the close path does not leave a bus it never joined (which would end the
// server living in this process).
void LocpopTest::withoutTheSettingTheBusIsNeverJoined() {
  Show(Machine{}, false);
  QVERIFY(!pop->ProfilePageAllowed());
  QVERIFY(!pop->PageControl->tabBar()->isVisible());
  pop->ClosePopup();
  QCOMPARE(closed->count(), 1);
  QVERIFY(fake->Codes().empty());
  auto list = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(list.get(), false));
}

// ---------------------------------------------------------------- find wireless, open, close

void LocpopTest::findWireless_data() {
  QTest::addColumn<int>("rf");
  QTest::addColumn<bool>("answerYes");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("shown");
  QTest::addColumn<std::string>("tool");
  QTest::newRow("radio on: the networks are shown") << 0 << false << "" << true << std::string();
  QTest::newRow("radio off, powered on")
      << 1 << true << kPowerOn << true << std::string("loccli setradioon\n");
  QTest::newRow("radio off, left off") << 1 << false << kPowerOn << false << std::string();
  QTest::newRow("hardware switch off") << 2 << true << kHardware << false << std::string();
}

void LocpopTest::findWireless() {
  QFETCH(int, rf);
  QFETCH(bool, answerYes);
  QFETCH(QString, message);
  QFETCH(bool, shown);
  QFETCH(std::string, tool);
  Machine m;
  m.wlSoft = rf & 1;
  m.hard = rf >> 1;
  msgs->answer = QMessageBox::No; // the question on showing
  ShowProfiles();
  msgs->texts.clear();
  msgs->answer = answerYes ? QMessageBox::Yes : QMessageBox::No;
  Install(*sandbox, m);
  TForm_FindWireless *find = &windows->FindWireless;
  find->SetSelectMode(true); // as the wireless page left it in lm
  AccessPointList scan{};
  scan.Count = 2;
  scan.entries[0] = FakeDaemon::AccessPoint("Cafe", 70, false, 6, "02:00:00:00:00:01");
  scan.entries[1] = FakeDaemon::AccessPoint("Office-WLAN", 45, true, 11, "02:00:00:00:00:02");
  fake->ScriptScan({scan});
  bool wasShown = false, popupHidden = false, connectMode = false;
  int rows = -1;
  WhenModal(find, [&] {
    wasShown = true;
    popupHidden = !pop->isVisible();
    connectMode = !find->SelectMode();
    QTRY_VERIFY(find->LstView_Wireless->topLevelItemCount() > 0);
    rows = find->LstView_Wireless->topLevelItemCount();
    if (QTest::currentDataTag() == QByteArray("radio on: the networks are shown"))
      SaveScreenshot(find, "locpop_find_wireless");
    find->reject();
  });
  Click(pop->Label_Findwireless, {5, 5});
  QCOMPARE(msgs->texts, message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(wasShown, shown);
  if (shown) {
    QVERIFY(popupHidden);
    QVERIFY(connectMode);
    QCOMPARE(rows, 2);              // the networks in range
    QVERIFY(!find->ConnectEnabled); // locpop's Connect does nothing
  }
  QCOMPARE(StandinLog(*sandbox), tool);
  QCOMPARE(closed->count(), 1); // in every case the popup closes
  QVERIFY(!pop->ProfilePageAllowed());
}

void LocpopTest::openLumetraStartsTheManager() {
  Show(Machine{}, false);
  Click(pop->Label_OpenLM, {5, 5});
  QVERIFY(!pop->isVisible());
  QCOMPARE(closed->count(), 1);
  // The manager's script runs through the shell without locpop waiting.
  QTRY_COMPARE(StandinLog(*sandbox), std::string("lm.sh start\n"));
  QCOMPARE(lm_strip_root(TForm_FnBase::OpenLumetraCommand()),
           std::string("/opt/orvex/lm/lm.sh start &>/dev/null"));
}

void LocpopTest::closePathsEndThePopup_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("close button at the top") << "spdBtn_Close";
  QTest::newRow("Close button") << "spdBtn_Closeb";
  QTest::newRow("Close label") << "Label_Close";
  QTest::newRow("Esc") << "Esc";
}

void LocpopTest::closePathsEndThePopup() {
  QFETCH(QString, way);
  Show(Machine{}, true);
  QVERIFY(pop->ProfilePageAllowed());
  if (way == "Esc")
    QTest::keyClick(pop, Qt::Key_Escape);
  else
    Click(pop->findChild<QWidget *>(way), {5, 5});
  QCOMPARE(closed->count(), 1);
  QVERIFY(!pop->isVisible());
  QVERIFY(!pop->ProfilePageAllowed());
  auto list = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(list.get(), false)); // only the popup left the bus
}

void LocpopTest::fontFallsBackToTheDesktopSans() {
  const QFont f = TForm_FnBase::PopupFont();
  QCOMPARE(f.pointSize(), 14);
  if (!QFontDatabase::hasFamily("lucidux sans"))
    QCOMPARE(f.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  QCOMPARE(pop->font().pointSize(), 14);
  QCOMPARE(pop->Label_Wl->font().family(), f.family());
  QCOMPARE(pop->Label_Wl->font().pointSize(), 14);
}

// The hot key pressed while the popup is open: the new start finds the
// running popup, which closes through its close path; with none running the
// start goes on.
void LocpopTest::secondStartClosesThePopup() {
  Show(Machine{}, true);
  QVERIFY(!CloseRunningPopup());
  ListenForLaterStarts(pop);
  QVERIFY(CloseRunningPopup());
  QTRY_COMPARE(closed->count(), 1);
  QVERIFY(!pop->isVisible());
  QVERIFY(!pop->ProfilePageAllowed());
}

// A later start's "close" may come in pieces; a start that says nothing
// else and goes leaves the popup up, and the next one is still heard.
void LocpopTest::laterStartsWordInPieces() {
  Show(Machine{}, true);
  ListenForLaterStarts(pop);
  const QString name = PopupInstanceName();
  sockaddr_un sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  const QByteArray b = name.toLocal8Bit();
  std::memcpy(sa.sun_path, b.constData(), static_cast<size_t>(b.size()));
  if (sa.sun_path[0] == '@') sa.sun_path[0] = '\0';
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                          static_cast<size_t>(b.size()) + (sa.sun_path[0] ? 1 : 0));
  auto connectOne = [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&sa), len) != 0) {
      (void)close(fd);
      return -1;
    }
    return fd;
  };
  const int quiet = connectOne();
  QVERIFY(quiet >= 0);
  QVERIFY(write(quiet, "hello", 5) == 5);
  QTest::qWait(100);
  (void)close(quiet);
  QTest::qWait(100);
  QCOMPARE(closed->count(), 0);
  QVERIFY(pop->isVisible());

  const int fd = connectOne();
  QVERIFY(fd >= 0);
  QVERIFY(write(fd, "clo", 3) == 3);
  QTest::qWait(150);
  QCOMPARE(closed->count(), 0);
  QVERIFY(write(fd, "se\n", 3) == 3);
  QTRY_COMPARE(closed->count(), 1);
  (void)close(fd);
}

namespace {
// The socket address of a popup instance name: "@name" in the abstract
// namespace, a path as it is, a bare name in the temporary folder.
socklen_t PopupAddress(const QString &name, sockaddr_un &sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  QByteArray b = name.toLocal8Bit();
  if (!b.startsWith('@') && !b.startsWith('/')) b = QDir::tempPath().toLocal8Bit() + "/" + b;
  std::memcpy(sa.sun_path, b.constData(), static_cast<size_t>(b.size()));
  const bool abstract = sa.sun_path[0] == '@';
  if (abstract) sa.sun_path[0] = '\0';
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(b.size()) +
                                (abstract ? 0 : 1));
}

// A process of uid 4001 (no user or group of the host needed).
struct OtherUser {
  pid_t pid = -1;
  int out = -1; // what it reports, one line
  OtherUser() = default;
  OtherUser(OtherUser &&o) noexcept
      : pid(std::exchange(o.pid, -1)), out(std::exchange(o.out, -1)) {}
  OtherUser &operator=(OtherUser &&) = delete;
  // Binds the popup's socket and reports "bound" or "not bound", then
  // "got:<bytes>" for what a connection brought within 3 s, or "got:-".
  static OtherUser Squat(const QString &name) {
    OtherUser u;
    sockaddr_un sa;
    const socklen_t len = PopupAddress(name, sa);
    u.Run([sa, len](int fd) {
      int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      bool bound = bind(s, reinterpret_cast<const sockaddr *>(&sa), len) == 0 && listen(s, 4) == 0;
      const char *said = bound ? "bound\n" : "not bound\n";
      (void)!write(fd, said, strlen(said));
      char buf[64] = "-";
      ssize_t n = 1;
      pollfd p{s, POLLIN, 0};
      if (bound && poll(&p, 1, 3000) == 1) {
        int c = accept(s, nullptr, nullptr);
        pollfd q{c, POLLIN, 0};
        n = c >= 0 && poll(&q, 1, 500) == 1 ? read(c, buf, sizeof buf - 1) : 1;
        if (n <= 0) n = 1;
      }
      (void)!write(fd, "got:", 4);
      (void)!write(fd, buf, static_cast<size_t>(n));
    });
    return u;
  }
  // Connects to the popup's socket and sends "close".
  static OtherUser SendClose(const QString &name) {
    OtherUser u;
    sockaddr_un sa;
    const socklen_t len = PopupAddress(name, sa);
    u.Run([sa, len](int fd) {
      int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool sent = connect(s, reinterpret_cast<const sockaddr *>(&sa), len) == 0 &&
                        write(s, "close\n", 6) == 6;
      (void)!write(fd, sent ? "sent\n" : "not sent\n", sent ? 5 : 9);
      pollfd p{s, POLLIN, 0};
      (void)poll(&p, 1, 1000); // until the popup dropped it
    });
    return u;
  }
  void Run(const std::function<void(int)> &body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      (void)close(fds[0]);
      const gid_t g = 4001;
      if (setgroups(1, &g) != 0 || setgid(4001) != 0 || setuid(4001) != 0) {
        (void)!write(fds[1], "no uid\n", 7);
        _exit(1);
      }
      body(fds[1]);
      _exit(0);
    }
    (void)close(fds[1]);
    out = fds[0];
  }
  // Everything it reported, once it ended.
  std::string Wait() {
    std::string all;
    char buf[128];
    ssize_t n;
    while (out >= 0 && (n = read(out, buf, sizeof buf)) > 0)
      all.append(buf, static_cast<size_t>(n));
    if (out >= 0) (void)close(out);
    out = -1;
    if (pid > 0) (void)waitpid(pid, nullptr, 0);
    pid = -1;
    return all;
  }
  std::string FirstLine() {
    std::string line;
    char c;
    while (out >= 0 && read(out, &c, 1) == 1 && c != '\n')
      line += c;
    return line;
  }
  ~OtherUser() { (void)Wait(); }
};
} // namespace

// Another user cannot keep the hot key from showing the popup: a socket it
// holds where the popup looks gets no "close" and does not count as an
// open popup; a "close" it sends to the popup's socket is dropped. The
// popup's own later start still closes it.
void LocpopTest::anotherUsersSocketIsNoPopup_data() {
  QTest::addColumn<QString>("runtime"); // "" unset, "own", "theirs"
  QTest::newRow("private runtime folder") << "own";
  QTest::newRow("no runtime folder") << "";
  QTest::newRow("the runtime folder of another user") << "theirs";
}

void LocpopTest::anotherUsersSocketIsNoPopup() {
  QFETCH(QString, runtime);
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(chmod(dir.path().toLocal8Bit().constData(), 0700) == 0);
  if (runtime == "theirs") QVERIFY(chown(dir.path().toLocal8Bit().constData(), 4001, 4001) == 0);
  if (runtime.isEmpty())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  // A temporary folder shared by every user, as /tmp is.
  const QByteArray savedTmp = qgetenv("TMPDIR");
  QTemporaryDir shared;
  QVERIFY(shared.isValid());
  QVERIFY(chmod(shared.path().toLocal8Bit().constData(), 01777) == 0);
  qputenv("TMPDIR", shared.path().toLocal8Bit());
  auto restore = qScopeGuard([&] {
    if (saved.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", saved);
    if (savedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTmp);
  });
  const QString name = PopupInstanceName();
  QCOMPARE(name.startsWith(dir.path() + "/"), runtime == "own");

  // A squatter first: the hot key still shows the popup.
  OtherUser squatter = OtherUser::Squat(name);
  const std::string bound = squatter.FirstLine();
  QVERIFY2(bound == "bound" || bound == "not bound", bound.c_str());
  if (runtime == "own") QCOMPARE(bound, std::string("not bound"));
  QVERIFY(!CloseRunningPopup());
  Show(Machine{}, true);
  ListenForLaterStarts(pop);
  const std::string got = squatter.Wait();
  QVERIFY2(got.find("close") == std::string::npos, got.c_str());
  QVERIFY(pop->isVisible());
  QCOMPARE(closed->count(), 0);

  // Without a squatter the popup listens; another user's "close" is dropped.
  windows = std::make_unique<TLocpopWindows>();
  pop = &windows->FnBase;
  closed = std::make_unique<QSignalSpy>(pop, &TForm_FnBase::Closed);
  Show(Machine{}, true);
  ListenForLaterStarts(pop);
  OtherUser other = OtherUser::SendClose(name);
  const std::string sent = other.FirstLine();
  QCOMPARE(sent, std::string(runtime == "own" ? "not sent" : "sent"));
  QTest::qWait(300);
  (void)other.Wait();
  QCOMPARE(closed->count(), 0);
  QVERIFY(pop->isVisible());
  // The user's own next start closes it.
  QVERIFY(CloseRunningPopup());
  QTRY_COMPARE(closed->count(), 1);
}

QTEST_MAIN(LocpopTest)
#include "test_locpop.moc"
