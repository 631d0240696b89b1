// The save-location dialog of lmback against the test daemon: a real 258
// datagram on lmback's port opens it with the network's address; the
// profiles offered; Save attaching the network to the chosen profile
// through the daemon; a profile already holding 32 networks; the failures.
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>
#include <cstring>
#include <memory>

#include "FSaveMac.h"
#include "LmbackWindows.h"
#include "TNotifySocket.h"
#include "TUIProxy.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/proto.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {
const std::string kMac = "024c4d000002";

QStringList Rows(QTreeWidget *view) {
  QStringList out;
  for (int i = 0; i < view->topLevelItemCount(); ++i) out << view->topLevelItem(i)->text(0);
  return out;
}

void Select(QTreeWidget *view, const QString &name) {
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (view->topLevelItem(i)->text(0) == name) {
      view->setCurrentItem(view->topLevelItem(i));
      view->topLevelItem(i)->setSelected(true);
    }
}
} // namespace

class SaveMacTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    UsePrivatePorts();
    SetGuiProgram(GuiProgram::LmBack);
    StartUIProxy();
  }
  void cleanupTestCase() { StopUIProxy(); }
  void init();
  void cleanup();

  void newNetworkDatagramOpensTheDialogAndSaveAttachesIt();
  void saveWithoutASelectionDoesNothing();
  void cancelChangesNothing();
  void aProfileWithThirtyTwoNetworksIsLeftAlone();
  void aNetworkTheProfileKnowsIsNotAddedTwice();
  void failures_data();
  void failures();
  void notOfferedToUsersWhoMayNotSave();
  void noticesThatAreNotTheDaemonsOrHoldNoAddressAreDropped();

private:
  // Sends a 258 for mac and runs fn once the dialog is modal.
  void Offer(const std::function<void(TForm_SaveMac &)> &fn);

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmbackWindows> w;
};

void SaveMacTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  sandbox->Write("/opt/orvex/lm/cfg/setting.conf", "displayProcess=true\n");
  msgs = std::make_unique<MessageRecorder>();
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Roaming", LINK_AUTO);
  fake->AddProfile("Cafe", LINK_WIRELESS);
  fake->AddProfile(" Padded", LINK_ETHERNET);
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  office.MacCount = 1;
  lm_set_text(office.MacEntries[0].Mac, "024c4d000001");
  lm_set_text(office.MacEntries[0].Comment, "first floor");
  fake->PutProfile(office);
  QVERIFY(fake->Start());
  w = std::make_unique<TLmbackWindows>();
  w->Progress.Timer_SwitchStatus->stop();
  QVERIFY(w->Progress.IdUDPServer->Port() > 0);
}

void SaveMacTest::cleanup() {
  w.reset();
  fake.reset();
  SetManagerOverride(std::nullopt);
  msgs.reset();
  sandbox.reset();
}

void SaveMacTest::Offer(const std::function<void(TForm_SaveMac &)> &fn) {
  bool ran = false;
  WhenModal(&w->SaveMac, [&] {
    ran = true;
    fn(w->SaveMac);
    if (w->SaveMac.isVisible()) w->SaveMac.reject();
  });
  MsgNewNetwork m;
  std::memset(&m, 0, sizeof m);
  m.code = MSG_NEW_NETWORK;
  lm_set_text(m.mac, kMac);
  QVERIFY(SendAsDaemon(w->Progress.IdUDPServer->Port(),
                       QByteArray(reinterpret_cast<const char *>(&m), sizeof m)));
  QTRY_VERIFY(ran);
  QTRY_VERIFY(!w->SaveMac.isVisible());
}

void SaveMacTest::newNetworkDatagramOpensTheDialogAndSaveAttachesIt() {
  Offer([&](TForm_SaveMac &d) {
    QCOMPARE(d.DetectedMac, kMac);
    // Profiles that may use Ethernet, named without leading or trailing blanks.
    QCOMPARE(Rows(d.ListView_Profiles), (QStringList{"Office", "Roaming"}));
    QCOMPARE(d.ListView_Profiles->headerItem()->text(0), QString("Location Profile Name"));
    QCOMPARE(d.ListView_Profiles->headerItem()->text(1), QString("Number of Saved Ports"));
    QVERIFY(SaveScreenshot(&d, "save_mac_offered"));
    Select(d.ListView_Profiles, "Office");
    d.Edit_Comments->setText("second floor");
    QVERIFY(SaveScreenshot(&d, "save_mac_chosen"));
    fake->ClearRequests();
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
  });
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_GETPFILE, CMD_SAVEPFILE}));
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  QCOMPARE(int(office.MacCount), 2);
  QCOMPARE(lm_get_text(office.MacEntries[0].Mac), std::string("024c4d000001"));
  QCOMPARE(lm_get_text(office.MacEntries[1].Mac), kMac);
  QCOMPARE(lm_get_text(office.MacEntries[1].Comment), std::string("second floor"));
  QVERIFY(msgs->texts.isEmpty());
  // Opened again, the comment field starts empty.
  Offer([&](TForm_SaveMac &d) { QCOMPARE(d.Edit_Comments->text(), QString()); });
}

void SaveMacTest::saveWithoutASelectionDoesNothing() {
  Offer([&](TForm_SaveMac &d) {
    fake->ClearRequests();
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(fake->Codes().empty());
  });
}

void SaveMacTest::cancelChangesNothing() {
  Offer([&](TForm_SaveMac &d) {
    Select(d.ListView_Profiles, "Roaming");
    fake->ClearRequests();
    QTest::mouseClick(d.Button_Cancel, Qt::LeftButton);
  });
  QVERIFY(fake->Codes().empty());
  LocationProfile roaming;
  QVERIFY(fake->GetProfile("Roaming", roaming));
  QCOMPARE(int(roaming.MacCount), 0);
}

void SaveMacTest::aProfileWithThirtyTwoNetworksIsLeftAlone() {
  LocationProfile full;
  QVERIFY(fake->GetProfile("Roaming", full));
  full.MacCount = LM_MAX_MACS;
  for (int i = 0; i < LM_MAX_MACS; ++i)
    lm_set_text(full.MacEntries[i].Mac, "024c4d0001" + std::to_string(10 + i));
  fake->PutProfile(full);
  Offer([&](TForm_SaveMac &d) {
    Select(d.ListView_Profiles, "Roaming");
    fake->ClearRequests();
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
    QVERIFY(d.isVisible()); // another profile may be chosen
    QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_GETPFILE});
  });
  QCOMPARE(msgs->texts.size(), 1);
  QVERIFY2(msgs->texts[0].contains("Roaming") && msgs->texts[0].contains("32 networks"),
           qPrintable(msgs->texts[0]));
  LocationProfile after;
  QVERIFY(fake->GetProfile("Roaming", after));
  QVERIFY(std::memcmp(&after, &full, sizeof full) == 0);
}

void SaveMacTest::aNetworkTheProfileKnowsIsNotAddedTwice() {
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  lm_set_text(office.MacEntries[0].Mac, kMac);
  fake->PutProfile(office);
  Offer([&](TForm_SaveMac &d) {
    Select(d.ListView_Profiles, "Office");
    fake->ClearRequests();
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
  });
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_GETPFILE});
  QVERIFY(fake->GetProfile("Office", office));
  QCOMPARE(int(office.MacCount), 1);
}

void SaveMacTest::failures_data() {
  QTest::addColumn<uint32_t>("command");
  QTest::addColumn<uint32_t>("status");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("staysOpen");
  QTest::newRow("list") << uint32_t(CMD_GETPLIST) << uint32_t(ST_FAILED)
                        << "GetWirelessProfileList Error!" << true;
  QTest::newRow("profile") << uint32_t(CMD_GETPFILE) << uint32_t(ST_NO_PROFILE)
                           << "Can not get the profile:Office" << true;
  QTest::newRow("save refused") << uint32_t(CMD_SAVEPFILE) << uint32_t(ST_NOT_ALLOWED)
                                << "Only members of the group lumetra may change location profiles"
                                << false;
  QTest::newRow("save failed") << uint32_t(CMD_SAVEPFILE) << uint32_t(ST_FAILED)
                               << "Can not save the profile:Office" << false;
}

void SaveMacTest::failures() {
  QFETCH(uint32_t, command);
  QFETCH(uint32_t, status);
  QFETCH(bool, staysOpen);
  fake->failWith[command] = status;
  Offer([&](TForm_SaveMac &d) {
    if (command == CMD_GETPLIST) {
      QVERIFY(Rows(d.ListView_Profiles).isEmpty());
      QVERIFY(SaveScreenshot(&d, "save_mac_list_failed"));
      return;
    }
    Select(d.ListView_Profiles, "Office");
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
    QCOMPARE(d.isVisible(), staysOpen);
  });
  QTEST(msgs->texts.join("|"), "message");
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  QCOMPARE(int(office.MacCount), 1);
}

void SaveMacTest::notOfferedToUsersWhoMayNotSave() {
  SetManagerOverride(false);
  MsgNewNetwork m;
  std::memset(&m, 0, sizeof m);
  m.code = MSG_NEW_NETWORK;
  lm_set_text(m.mac, kMac);
  int got = 0;
  connect(w->Progress.IdUDPServer, &TNotifySocket::Received, this, [&] { ++got; });
  QVERIFY(SendAsDaemon(w->Progress.IdUDPServer->Port(),
                       QByteArray(reinterpret_cast<const char *>(&m), sizeof m)));
  QTRY_COMPARE(got, 1);
  QVERIFY(!w->SaveMac.isVisible());
  QVERIFY(fake->Codes().empty());
}

// A new-network notice opens a dialog whose Save stores what it carries:
// it counts only from the daemon, and only with twelve hex digits and a
// zero in its address field.
void SaveMacTest::noticesThatAreNotTheDaemonsOrHoldNoAddressAreDropped() {
  int received = 0;
  connect(w->Progress.IdUDPServer, &TNotifySocket::Received, this, [&] { ++received; });
  int opened = 0;
  WhenModal(&w->SaveMac, [&] {
    ++opened;
    w->SaveMac.reject();
  });
  const int port = w->Progress.IdUDPServer->Port();
  auto notice = [](const char *text, size_t n) {
    MsgNewNetwork m;
    std::memset(&m, 0, sizeof m);
    m.code = MSG_NEW_NETWORK;
    std::memcpy(m.mac, text, n);
    return QByteArray(reinterpret_cast<const char *>(&m), sizeof m);
  };
  const QByteArray good = notice("024c4d000002", 12);
  // Another user, and a high port: not even looked at.
  const std::string how = SendAsOtherUser(port, good);
  QVERIFY2(how.rfind("sent from ", 0) == 0, how.c_str());
  QVERIFY(SendFromHighPort(port, good));
  QTRY_COMPARE(w->Progress.IdUDPServer->Dropped(), 2);
  // From the daemon, but no address in it.
  const struct {
    const char *name;
    QByteArray bytes;
  } bad[] = {
      {"a text", notice("Save me now!", 12)},
      {"eleven digits", notice("024c4d00000", 11)},
      {"no zero behind", notice("024c4d0000021234", 16)},
      {"a line feed", notice("024c4d00000\n", 12)},
      {"empty", notice("", 0)},
  };
  for (const auto &b : bad)
    QVERIFY2(SendAsDaemon(port, b.bytes), b.name);
  QTRY_COMPARE(received, 5);
  QTest::qWait(200);
  QCOMPARE(opened, 0);
  QVERIFY(fake->Codes().empty());
  // The daemon's notice with an address opens it.
  QVERIFY(SendAsDaemon(port, good));
  QTRY_COMPARE(opened, 1);
}

QTEST_MAIN(SaveMacTest)
#include "test_save_mac.moc"
