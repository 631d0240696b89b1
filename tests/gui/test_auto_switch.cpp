// The automatic switching dialog and the Ethernet details against the test
// daemon over the real bus: the lists as the daemon keeps them, reordering,
// ticks, saving both lists, the details' Clear / Clear All / Cancel, and
// what a failed request does.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <memory>

#include "FAutoSwitch.h"
#include "FMacDetail.h"
#include "UComMethods.h"
#include "common/fields.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

SwitchConfig Config() {
  SwitchConfig c;
  std::memset(&c, 0, sizeof c);
  c.wl.Enabled = 1;
  const char *wl[][3] = {{"Home", "home-net", "WPA2"}, {"Cafe", "cafe-net", "none"},
                         {"Airport", "airport-free", "none"}};
  c.wl.Count = 3;
  for (int i = 0; i < 3; ++i) {
    lm_set_text(c.wl.entries[i].ProfileName, wl[i][0]);
    lm_set_text(c.wl.entries[i].Ssid, wl[i][1]);
    lm_set_text(c.wl.entries[i].Security, wl[i][2]);
    c.wl.entries[i].Included = i == 1 ? 0 : 1;
  }
  c.eth.Enabled = 0;
  c.eth.Count = 2;
  lm_set_text(c.eth.entries[0].ProfileName, "Office");
  c.eth.entries[0].MacCount = 3;
  c.eth.entries[0].Included = 1;
  lm_set_text(c.eth.entries[1].ProfileName, "Lab");
  c.eth.entries[1].MacCount = 0;
  c.eth.entries[1].Included = 0;
  return c;
}

void AddMacs(LocationProfile &p) {
  const char *macs[][3] = {{"024c0a000001", "2026-12-01", "first floor"},
                           {"024c0a000002", "2026-12-02", "second floor"},
                           {"024c0a000003", "2026-12-03", ""}};
  p.MacCount = 3;
  for (int i = 0; i < 3; ++i) {
    lm_set_text(p.MacEntries[i].Mac, macs[i][0]);
    lm_set_text(p.MacEntries[i].SavedDate, macs[i][1]);
    lm_set_text(p.MacEntries[i].Comment, macs[i][2]);
  }
}

QStringList Row(QTreeWidget *view, int i) {
  QStringList out;
  QTreeWidgetItem *item = view->topLevelItem(i);
  for (int c = 0; c < view->columnCount(); ++c) out << item->text(c);
  return out;
}

// A click on a row, as the user's mouse does it.
void ClickRow(QTreeWidget *view, int i) {
  const QRect r = view->visualItemRect(view->topLevelItem(i));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

void Select(QTreeWidget *view, int i) {
  view->clearSelection();
  view->setCurrentItem(view->topLevelItem(i));
  view->topLevelItem(i)->setSelected(true);
}

int CountOf(const std::vector<uint32_t> &codes, uint32_t code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

} // namespace

class AutoSwitchTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();

  void fillsFromTheDaemonsLists();
  void reorderTickAndSaveBothLists();
  void failedLoadClosesWithItsMessage_data();
  void failedLoadClosesWithItsMessage();
  void failedSaveKeepsTheDialogOpen_data();
  void failedSaveKeepsTheDialogOpen();
  void detailsClearAndSave();
  void detailsCancelSendsNothing();
  void detailsOfAMissingProfile();
  void macShownAsAPersonReadsIt_data();
  void macShownAsAPersonReadsIt();
  void entriesKeepTheirStoredBytes();

private:
  void ShowDialog();

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<TForm_MacDetail> details;
  std::unique_ptr<TForm_AutoSwitch> dlg;
};

void AutoSwitchTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Lab", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS);
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  AddMacs(office);
  fake->PutProfile(office);
  fake->SetSwitchConfig(Config());
  QVERIFY(fake->Start());
  dlg = std::make_unique<TForm_AutoSwitch>();
  details = std::make_unique<TForm_MacDetail>();
}

void AutoSwitchTest::cleanup() {
  dlg.reset();
  details.reset();
  fake->Stop();
  fake.reset();
  msgs.reset();
  sandbox.reset();
}

void AutoSwitchTest::ShowDialog() {
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
}

void AutoSwitchTest::fillsFromTheDaemonsLists() {
  ShowDialog();
  QVERIFY(msgs->texts.isEmpty());
  QVERIFY(dlg->ChkBx_Wireless->isChecked());
  QVERIFY(dlg->GrpBx_Wireless->isEnabled());
  QCOMPARE(dlg->LstView_Wireless->topLevelItemCount(), 3);
  // The third column shows the profile name.
  QCOMPARE(Row(dlg->LstView_Wireless, 0), QStringList({"Home", "home-net", "Home"}));
  QCOMPARE(Row(dlg->LstView_Wireless, 2), QStringList({"Airport", "airport-free", "Airport"}));
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(0)->checkState(0), Qt::Checked);
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(1)->checkState(0), Qt::Unchecked);
  QVERIFY(!dlg->BitBtn_Up->isEnabled());
  QVERIFY(!dlg->BitBtn_Down->isEnabled());
  SaveScreenshot(dlg.get(), "auto_switch_wireless");

  QVERIFY(!dlg->ChkBx_Ethernet->isChecked());
  QVERIFY(!dlg->LstView_Ethernet->isEnabled());
  QCOMPARE(Row(dlg->LstView_Ethernet, 0), QStringList({"Office", "3"}));
  QCOMPARE(Row(dlg->LstView_Ethernet, 1), QStringList({"Lab", "0"}));
  QCOMPARE(dlg->LstView_Ethernet->topLevelItem(1)->checkState(0), Qt::Unchecked);
  QVERIFY(!dlg->Button_Detail->isEnabled());
  dlg->PageControl->setCurrentWidget(dlg->TbSht_Ethernet);
  SaveScreenshot(dlg.get(), "auto_switch_ethernet_off");

  // Switching on enables the list; details need a selected row as well.
  dlg->ChkBx_Ethernet->click();
  QVERIFY(dlg->LstView_Ethernet->isEnabled());
  QVERIFY(!dlg->Button_Detail->isEnabled());
  Select(dlg->LstView_Ethernet, 0);
  QVERIFY(dlg->Button_Detail->isEnabled());
  SaveScreenshot(dlg.get(), "auto_switch_ethernet_on");
  dlg->ChkBx_Ethernet->click();
  QVERIFY(!dlg->Button_Detail->isEnabled());

  // Switching wireless off disables the whole priority list.
  dlg->PageControl->setCurrentWidget(dlg->TbSht_Wireless);
  dlg->ChkBx_Wireless->click();
  QVERIFY(!dlg->GrpBx_Wireless->isEnabled());
  SaveScreenshot(dlg.get(), "auto_switch_wireless_off");

  // A second show loads the lists again instead of adding to them.
  dlg->hide();
  ShowDialog();
  QCOMPARE(dlg->LstView_Wireless->topLevelItemCount(), 3);
  QCOMPARE(dlg->LstView_Ethernet->topLevelItemCount(), 2);
}

void AutoSwitchTest::reorderTickAndSaveBothLists() {
  ShowDialog();
  // The first entry cannot move up: its button is off and a click does nothing.
  Select(dlg->LstView_Wireless, 0);
  QVERIFY(!dlg->BitBtn_Up->isEnabled());
  QVERIFY(dlg->BitBtn_Down->isEnabled());
  dlg->BitBtn_UpClick();
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(0)->text(0), QString("Home"));

  // Airport (last) moves up one place and stays selected.
  Select(dlg->LstView_Wireless, 2);
  QVERIFY(!dlg->BitBtn_Down->isEnabled());
  dlg->BitBtn_Up->click();
  QCOMPARE(Row(dlg->LstView_Wireless, 1), QStringList({"Airport", "airport-free", "Airport"}));
  QCOMPARE(dlg->LstView_Wireless->selectedItems().value(0), dlg->LstView_Wireless->topLevelItem(1));
  QVERIFY(dlg->BitBtn_Up->isEnabled());
  QVERIFY(dlg->BitBtn_Down->isEnabled());
  // Home moves down below Airport.
  Select(dlg->LstView_Wireless, 0);
  dlg->BitBtn_Down->click();
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(0)->text(0), QString("Airport"));
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(1)->text(0), QString("Home"));
  // Untick Home; tick Lab on the Ethernet side and switch Ethernet on.
  dlg->LstView_Wireless->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  dlg->ChkBx_Ethernet->setChecked(true);
  dlg->LstView_Ethernet->topLevelItem(1)->setCheckState(0, Qt::Checked);
  dlg->LstView_Ethernet->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  SaveScreenshot(dlg.get(), "auto_switch_reordered");

  fake->ClearRequests();
  dlg->Button_OK->click();
  QCOMPARE(dlg->result(), int(QDialog::Accepted));
  QVERIFY(!dlg->isVisible());
  const std::vector<uint32_t> codes = fake->Codes();
  QCOMPARE(codes, std::vector<uint32_t>({CMD_SAVEWL_PSWITCH, CMD_SAVEETH_PSWITCH}));

  const SwitchConfig saved = fake->GetSwitchConfig();
  QCOMPARE(int(saved.wl.Enabled), 1);
  QCOMPARE(int(saved.wl.Count), 3);
  const char *order[][4] = {{"Airport", "airport-free", "none", "1"},
                            {"Home", "home-net", "WPA2", "0"},
                            {"Cafe", "cafe-net", "none", "0"}};
  for (int i = 0; i < 3; ++i) {
    const WirelessSwitchEntry &e = saved.wl.entries[i];
    QCOMPARE(lm_get_text(e.ProfileName), std::string(order[i][0]));
    QCOMPARE(lm_get_text(e.Ssid), std::string(order[i][1]));
    // The security text travels with its entry.
    QCOMPARE(lm_get_text(e.Security), std::string(order[i][2]));
    QCOMPARE(int(e.Included), order[i][3][0] - '0');
  }
  QCOMPARE(int(saved.eth.Enabled), 1);
  QCOMPARE(int(saved.eth.Count), 2);
  QCOMPARE(int(saved.eth.entries[0].Included), 0);
  QCOMPARE(int(saved.eth.entries[1].Included), 1);
  // Names and counts stay as loaded.
  QCOMPARE(lm_get_text(saved.eth.entries[0].ProfileName), std::string("Office"));
  QCOMPARE(int(saved.eth.entries[0].MacCount), 3);
  QVERIFY(msgs->texts.isEmpty());
}

void AutoSwitchTest::failedLoadClosesWithItsMessage_data() {
  QTest::addColumn<uint32_t>("code");
  QTest::addColumn<uint32_t>("status");
  QTest::addColumn<bool>("secondSent");
  QTest::newRow("wireless list fails") << uint32_t(CMD_GETWL_PSWITCH) << uint32_t(ST_FAILED) << false;
  QTest::newRow("ethernet list fails") << uint32_t(CMD_GETETH_PSWITCH) << uint32_t(ST_FAILED) << true;
  QTest::newRow("not allowed") << uint32_t(CMD_GETWL_PSWITCH) << uint32_t(ST_NOT_ALLOWED) << false;
}

void AutoSwitchTest::failedLoadClosesWithItsMessage() {
  QFETCH(uint32_t, code);
  QFETCH(uint32_t, status);
  QFETCH(bool, secondSent);
  fake->failWith[code] = status;
  fake->ClearRequests();
  dlg->show();
  QTRY_VERIFY(!dlg->isVisible());
  QCOMPARE(dlg->result(), int(QDialog::Rejected));
  QVERIFY(msgs->texts.contains("Error in getting infomation of switch list"));
  QCOMPARE(CountOf(fake->Codes(), CMD_GETETH_PSWITCH), secondSent ? 1 : 0);
}

void AutoSwitchTest::failedSaveKeepsTheDialogOpen_data() {
  QTest::addColumn<uint32_t>("code");
  QTest::addColumn<bool>("secondSent");
  QTest::newRow("wireless save fails") << uint32_t(CMD_SAVEWL_PSWITCH) << false;
  QTest::newRow("ethernet save fails") << uint32_t(CMD_SAVEETH_PSWITCH) << true;
}

void AutoSwitchTest::failedSaveKeepsTheDialogOpen() {
  QFETCH(uint32_t, code);
  QFETCH(bool, secondSent);
  ShowDialog();
  fake->failWith[code] = ST_FAILED;
  fake->ClearRequests();
  dlg->Button_OK->click();
  QVERIFY(dlg->isVisible());
  QCOMPARE(msgs->texts, QStringList({"Error in Saving informaton of switch list"}));
  QCOMPARE(CountOf(fake->Codes(), CMD_SAVEETH_PSWITCH), secondSent ? 1 : 0);
  SaveScreenshot(dlg.get(), "auto_switch_save_failed");
}

void AutoSwitchTest::detailsClearAndSave() {
  ShowDialog();
  dlg->PageControl->setCurrentWidget(dlg->TbSht_Ethernet);
  dlg->ChkBx_Ethernet->setChecked(true);
  Select(dlg->LstView_Ethernet, 0);
  fake->ClearRequests();
  bool inside = false;
  QTimer::singleShot(0, details.get(), [&] {
    inside = true;
    QVERIFY(details->isVisible());
    QCOMPARE(details->LstView_MacDetail->topLevelItemCount(), 3);
    QCOMPARE(Row(details->LstView_MacDetail, 0),
             QStringList({"02:4c:0a:00:00:01", "2026-12-01", "first floor"}));
    QVERIFY(!details->Button_Clear->isEnabled());
    QVERIFY(details->Button_ClearAll->isEnabled());
    SaveScreenshot(details.get(), "mac_detail_three_networks");
    // Clear the middle entry: the last moves up.
    Select(details->LstView_MacDetail, 1);
    QVERIFY(details->Button_Clear->isEnabled());
    details->Button_Clear->click();
    QCOMPARE(int(details->Info().MacCount), 2);
    QCOMPARE(details->LstView_MacDetail->topLevelItemCount(), 2);
    QCOMPARE(details->LstView_MacDetail->topLevelItem(1)->text(0), QString("02:4c:0a:00:00:03"));
    QVERIFY(!details->Button_Clear->isEnabled());
    SaveScreenshot(details.get(), "mac_detail_after_clear");
    details->Button_OK->click();
  });
  dlg->Button_Detail->click();
  QVERIFY(inside);
  QCOMPARE(fake->Codes(), std::vector<uint32_t>({CMD_GET_MAC_INFO, CMD_SAVE_MAC_INFO}));
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  QCOMPARE(int(office.MacCount), 2);
  QCOMPARE(lm_get_text(office.MacEntries[0].Mac), std::string("024c0a000001"));
  // The stored text stays the twelve digits the daemon compares.
  QCOMPARE(lm_get_text(office.MacEntries[1].Mac), std::string("024c0a000003"));
  QCOMPARE(lm_get_text(office.MacEntries[1].Comment), std::string(""));
  QCOMPARE(lm_get_text(office.MacEntries[2].Mac), std::string(""));
  // The row keeps the count it was loaded with until the dialog is shown again.
  QCOMPARE(dlg->LstView_Ethernet->topLevelItem(0)->text(1), QString("3"));
  QVERIFY(msgs->texts.isEmpty());
}

void AutoSwitchTest::detailsCancelSendsNothing() {
  ShowDialog();
  dlg->ChkBx_Ethernet->setChecked(true);
  Select(dlg->LstView_Ethernet, 0);
  fake->ClearRequests();
  QTimer::singleShot(0, details.get(), [&] {
    details->Button_ClearAll->click();
    QCOMPARE(details->LstView_MacDetail->topLevelItemCount(), 0);
    QCOMPARE(int(details->Info().MacCount), 0);
    QVERIFY(!details->Button_ClearAll->isEnabled());
    SaveScreenshot(details.get(), "mac_detail_cleared");
    details->Button_Cancel->click();
  });
  dlg->Button_Detail->click();
  QCOMPARE(fake->Codes(), std::vector<uint32_t>({CMD_GET_MAC_INFO}));
  LocationProfile office;
  QVERIFY(fake->GetProfile("Office", office));
  QCOMPARE(int(office.MacCount), 3);
}

void AutoSwitchTest::detailsOfAMissingProfile() {
  SwitchConfig c = Config();
  lm_set_text(c.eth.entries[1].ProfileName, "Ghost");
  fake->SetSwitchConfig(c);
  ShowDialog();
  dlg->ChkBx_Ethernet->setChecked(true);
  Select(dlg->LstView_Ethernet, 1);
  fake->ClearRequests();
  dlg->Button_Detail->click();
  QCOMPARE(msgs->texts, QStringList({"Error in getting detailed information of profile 'Ghost"}));
  QCOMPARE(fake->Codes(), std::vector<uint32_t>({CMD_GET_MAC_INFO}));
  QVERIFY(dlg->isVisible());
  QVERIFY(!details->isVisible());
}

void AutoSwitchTest::macShownAsAPersonReadsIt_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  QTest::newRow("twelve digits") << "024c0a0000ff" << "02:4c:0a:00:00:ff";
  QTest::newRow("upper case") << "024C0A0000FF" << "02:4c:0a:00:00:ff";
  QTest::newRow("too short") << "024c0a" << "024c0a";
  QTest::newRow("not hex") << "zz4c0a0000ff" << "zz4c0a0000ff";
  QTest::newRow("empty") << "" << "";
}

void AutoSwitchTest::macShownAsAPersonReadsIt() {
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  char mac[16];
  lm_set_text(mac, stored.toStdString());
  QCOMPARE(MacForDisplay(mac), shown);
}

// Names and network names are bytes: a wireless entry whose profile name
// and network name are not UTF-8 (and whose fields hold bytes behind their
// terminator) comes back byte for byte, in its new place, with only its
// tick changed; the Ethernet details fetch and save under the entry's
// stored name.
void AutoSwitchTest::entriesKeepTheirStoredBytes() {
  const std::string latin = "Caf\xe9";              // Latin-1, not UTF-8
  const std::string ssid = "gu\xeast-\xff\xfe net"; // no valid UTF-8 either
  SwitchConfig c = Config();
  WirelessSwitchEntry &odd = c.wl.entries[2];
  lm_set_text(odd.ProfileName, latin);
  lm_set_text(odd.Ssid, ssid);
  odd.Ssid[sizeof odd.Ssid - 2] = 'x'; // a byte behind the terminator
  odd.Included = 0;
  lm_set_text(c.eth.entries[1].ProfileName, latin);
  fake->SetSwitchConfig(c);
  fake->AddProfile(latin, LINK_ETHERNET);
  LocationProfile p;
  QVERIFY(fake->GetProfile(latin, p));
  AddMacs(p);
  fake->PutProfile(p);

  ShowDialog();
  // Shown as well as the text allows.
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(2)->text(0), QString::fromUtf8("Caf\uFFFD"));
  // Move it to the top with the mouse and tick it with the keyboard.
  ClickRow(dlg->LstView_Wireless, 2);
  QTest::mouseClick(dlg->BitBtn_Up, Qt::LeftButton);
  QTest::mouseClick(dlg->BitBtn_Up, Qt::LeftButton);
  QCOMPARE(dlg->LstView_Wireless->currentItem(), dlg->LstView_Wireless->topLevelItem(0));
  dlg->LstView_Wireless->setFocus();
  QTest::keyClick(dlg->LstView_Wireless, Qt::Key_Space);
  QCOMPARE(dlg->LstView_Wireless->topLevelItem(0)->checkState(0), Qt::Checked);
  SaveScreenshot(dlg.get(), "auto_switch_bytes");
  fake->ClearRequests();
  QTest::mouseClick(dlg->Button_OK, Qt::LeftButton);
  QCOMPARE(dlg->result(), int(QDialog::Accepted));

  const SwitchConfig saved = fake->GetSwitchConfig();
  QCOMPARE(int(saved.wl.Count), 3);
  WirelessSwitchEntry expected[3] = {c.wl.entries[2], c.wl.entries[0], c.wl.entries[1]};
  expected[0].Included = 1;
  for (int i = 0; i < 3; ++i)
    QVERIFY2(std::memcmp(&saved.wl.entries[i], &expected[i], sizeof expected[i]) == 0,
             qPrintable(QString("entry %1 changed").arg(i)));
  QVERIFY(std::memcmp(&saved.eth, &c.eth, sizeof c.eth) == 0);

  // Details of the Ethernet entry named in Latin-1: fetched and saved under
  // those bytes (one network cleared).
  ShowDialog();
  dlg->PageControl->setCurrentWidget(dlg->TbSht_Ethernet);
  QTest::mouseClick(dlg->ChkBx_Ethernet, Qt::LeftButton, {}, QPoint(6, dlg->ChkBx_Ethernet->height() / 2));
  QVERIFY(dlg->LstView_Ethernet->isEnabled());
  ClickRow(dlg->LstView_Ethernet, 1);
  fake->ClearRequests();
  bool inside = false;
  QTimer::singleShot(0, details.get(), [&] {
    inside = true;
    QCOMPARE(details->LstView_MacDetail->topLevelItemCount(), 3);
    QTest::mouseClick(details->Button_ClearAll, Qt::LeftButton);
    QTest::mouseClick(details->Button_OK, Qt::LeftButton);
  });
  QTest::mouseClick(dlg->Button_Detail, Qt::LeftButton);
  QVERIFY(inside);
  const auto requests = fake->Requests();
  QCOMPARE(fake->Codes(), std::vector<uint32_t>({CMD_GET_MAC_INFO, CMD_SAVE_MAC_INFO}));
  QCOMPARE(FakeDaemon::NameOf(requests[0]), latin);
  QCOMPARE(FakeDaemon::NameOf(requests[1]), latin);
  QVERIFY(fake->GetProfile(latin, p));
  QCOMPARE(int(p.MacCount), 0);
  QVERIFY(msgs->texts.isEmpty());
}

QTEST_MAIN(AutoSwitchTest)
#include "test_auto_switch.moc"
