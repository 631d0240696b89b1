// Copy wireless against the test daemon over the real bus: the list of
// profiles with a network name, one check mark, the 740-byte wireless block
// of the chosen profile, and the failures with their messages.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <memory>

#include "FCopyWireless.h"
#include "TUIProxy.h"
#include "URights.h"
#include "common/fields.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

QStringList Row(QTreeWidget *view, int i) {
  QStringList out;
  QTreeWidgetItem *item = view->topLevelItem(i);
  for (int c = 0; c < view->columnCount(); ++c)
    out << item->text(c);
  return out;
}

QList<int> Checked(QTreeWidget *view) {
  QList<int> rows;
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (view->topLevelItem(i)->checkState(0) == Qt::Checked) rows << i;
  return rows;
}

void ClickRow(QTreeWidget *view, int row) {
  QRect r = view->visualItemRect(view->topLevelItem(row));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

LocationProfile Wireless(const std::string &name, const std::string &ssid, uint32_t mode) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_WIRELESS;
  lm_set_text(p.Ssid, ssid);
  p.SecurityMode = mode;
  return p;
}

} // namespace

class CopyWirelessTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void securityTexts_data();
  void securityTexts();
  void listsProfilesWithANetworkName();
  void oneCheckMarkAndTheChosenBlock();
  void okWithoutAClickDoesNothing();
  void failures();

private:
  void Show();
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<TForm_CopyWireless> dlg;
  LocationProfile lab{};
};

void CopyWirelessTest::init() {
  sandbox = std::make_unique<TestSandbox>();
  msgs = std::make_unique<MessageRecorder>();
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->PutProfile(Wireless("Home", "home-net", SEC_WPA2_PSK));
  fake->PutProfile(Wireless("Roaming", "", SEC_NONE)); // no network name: no row
  fake->PutProfile(Wireless("Cafe", "Cafe Free", SEC_NONE));
  lab = Wireless("Lab", "lab-net", SEC_WEP64);
  lab.ConnectionType = 1;
  lab.AdHocChannel = 9;
  lab.DataEncryption = ENC_WEP;
  lab.WepAuthentication = 1;
  lab.WepKeyIndex = 2;
  lab.KeyFormat = 1;
  for (int k = 0; k < 4; ++k)
    lm_set_text(lab.KeyMaterial + 32 * k, 32, "0123456789"[k] + std::string("a1b2c3d4e"));
  lab.FirewallEnabled = 1; // outside the block
  fake->PutProfile(lab);
  QVERIFY(fake->Start());
  dlg = std::make_unique<TForm_CopyWireless>();
}

void CopyWirelessTest::cleanup() {
  dlg.reset();
  fake.reset();
  msgs.reset();
  sandbox.reset();
}

void CopyWirelessTest::Show() {
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
}

void CopyWirelessTest::securityTexts_data() {
  QTest::addColumn<uint32_t>("mode");
  QTest::addColumn<QString>("text");
  const char *texts[] = {"WEP64",       "WEP128",    "WEP-PSK",    "WEP2-PSK", "80211-OPEN",
                         "80211-SHARE", "80211-WPA", "80211-WPA2", "None",     "None"};
  for (uint32_t m = 0; m < 10; ++m)
    QTest::addRow("mode %u", m) << m << QString(texts[m]);
  QTest::newRow("huge") << uint32_t(0xffffffff) << QString("None");
}

void CopyWirelessTest::securityTexts() {
  QFETCH(uint32_t, mode);
  QFETCH(QString, text);
  QCOMPARE(SecurityModeText(mode), text);
}

void CopyWirelessTest::listsProfilesWithANetworkName() {
  Show();
  QCOMPARE(dlg->windowTitle(), QString("CopyWireless"));
  QCOMPARE(dlg->size(), QSize(740, 480));
  QCOMPARE(dlg->Memo_Tip->toPlainText(),
           QString("The following  profiles were found for this device.\n"
                   "Select one of the profile and press \"OK\" button to copy  the wireless LAN "
                   "settings from that profile."));
  QTreeWidget *v = dlg->LstView_Wireless;
  QCOMPARE(v->topLevelItemCount(), 3);
  QCOMPARE(Row(v, 0), (QStringList{"Home", "home-net", "WEP2-PSK"}));
  QCOMPARE(Row(v, 1), (QStringList{"Cafe", "Cafe Free", "None"}));
  QCOMPARE(Row(v, 2), (QStringList{"Lab", "lab-net", "WEP64"}));
  QCOMPARE(dlg->RowProfiles.size(), size_t(3));
  QCOMPARE(dlg->RowProfiles[2].ProfileName, QString("Lab"));
  QVERIFY(Checked(v).isEmpty());
  QVERIFY(SaveScreenshot(dlg.get(), "copy_wireless_list"));
  QVERIFY(msgs->texts.isEmpty());
}

void CopyWirelessTest::oneCheckMarkAndTheChosenBlock() {
  Show();
  QTreeWidget *v = dlg->LstView_Wireless;
  ClickRow(v, 0);
  QCOMPARE(Checked(v), QList<int>{0});
  // The row after the profile without a network name copies its own profile.
  ClickRow(v, 2);
  QCOMPARE(Checked(v), QList<int>{2});
  QCOMPARE(dlg->SelectedIndex, 2);
  QVERIFY(SaveScreenshot(dlg.get(), "copy_wireless_checked"));
  fake->ClearRequests();
  dlg->Button_OK->click();
  QCOMPARE(dlg->result(), int(QDialog::Accepted));
  QVERIFY(!dlg->isVisible());
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_GETPFILE});
  QCOMPARE(FakeDaemon::NameOf(fake->Requests()[0]), std::string("Lab"));
  // The block is the profile's bytes from Ssid to the end of KeyMaterial.
  QCOMPARE(sizeof dlg->CopiedWireless, size_t(740));
  QVERIFY(std::memcmp(dlg->CopiedWireless, reinterpret_cast<const char *>(&lab) + 5592, 740) == 0);
  LocationProfile into;
  std::memset(&into, 0, sizeof into);
  dlg->CopiedInto(into);
  QCOMPARE(lm_get_text(into.Ssid), std::string("lab-net"));
  QCOMPARE(into.WepKeyIndex, uint8_t(2));
  QCOMPARE(lm_get_text(into.KeyMaterial + 64, 32), std::string("2a1b2c3d4e"));
  QCOMPARE(into.FirewallEnabled, uint8_t(0));
  QCOMPARE(lm_get_text(into.ProfileName), std::string());
}

void CopyWirelessTest::okWithoutAClickDoesNothing() {
  Show();
  fake->ClearRequests();
  dlg->Button_OK->click();
  QVERIFY(dlg->isVisible());
  QVERIFY(fake->Codes().empty());
  // A click in an earlier showing does not choose a row of the next one
  // (the list may have changed in between).
  ClickRow(dlg->LstView_Wireless, 1);
  dlg->Button_Cancel->click();
  QCOMPARE(dlg->result(), int(QDialog::Rejected));
  fake->PutProfile(Wireless("Airport", "airport-free", SEC_NONE));
  Show();
  QCOMPARE(dlg->SelectedIndex, -1);
  fake->ClearRequests();
  dlg->Button_OK->click();
  QVERIFY(dlg->isVisible());
  QVERIFY(fake->Codes().empty());
  QVERIFY(msgs->texts.isEmpty());
}

void CopyWirelessTest::failures() {
  Show();
  QCOMPARE(dlg->LstView_Wireless->topLevelItemCount(), 3);
  // The profile can not be fetched: its message, the window stays.
  fake->failWith[CMD_GETPFILE] = ST_FAILED;
  ClickRow(dlg->LstView_Wireless, 1);
  dlg->Button_OK->click();
  QVERIFY(dlg->isVisible());
  QCOMPARE(msgs->texts, QStringList{"Can not get the data of profile : Cafe"});
  // Refused (a user outside the managers' group is never refused a read,
  // but the window says so if it happens).
  msgs->texts.clear();
  fake->failWith[CMD_GETPFILE] = ST_NOT_ALLOWED;
  dlg->Button_OK->click();
  QCOMPARE(msgs->texts, QStringList{NotAllowedMessage()});
  dlg->hide();
  // No list: its message; the rows stay as they were.
  msgs->texts.clear();
  fake->failWith[CMD_GETPLIST_WL] = ST_FAILED;
  Show();
  QCOMPARE(msgs->texts, QStringList{"GetWirelessProfileList Error!"});
  QCOMPARE(dlg->LstView_Wireless->topLevelItemCount(), 3);
  QVERIFY(dlg->isEnabled());
}

QTEST_MAIN(CopyWirelessTest)
#include "test_copy_wireless.moc"
