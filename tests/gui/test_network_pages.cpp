// The name, adapter, TCP/IP and advanced DNS pages on their own records:
// the adapter rules and priority order, what an automatic rule does to the
// address, the subnet mask reset, the four-entry lists, the 64-byte suffix
// slots, and that a DHCP address is never checked.
#include <QButtonGroup>
#include <QGroupBox>
#include <QToolButton>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "FDlgDNSSuffix.h"
#include "FProfileEdit.h"
#include "FrameAdapter.h"
#include "FrameAdvDNS.h"
#include "FrameTCP_IP.h"
#include "profile_test_util.h"

namespace {
QStringList Rows(QTreeWidget *t) {
  QStringList r;
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    r << t->topLevelItem(i)->text(0);
  return r;
}
// A page alone in a window, on its own record, as in the editor.
template <class T> struct Alone {
  QWidget window;
  T *page;
  LocationProfile p{};
  Alone() {
    InitProfileDefaults(p);
    auto *l = new QVBoxLayout(&window);
    page = new T(&window);
    l->addWidget(page);
    page->InEditor = 1;
    page->BindProfile(&p);
    window.show();
    window.activateWindow();
  }
};
} // namespace

class NetworkPagesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void adapterRulesAndOrder();
  void automaticRuleObtainsTheAddress();
  void leavingTheAddressResetsTheMask();
  void dhcpAddressIsNotChecked();
  void fourEntriesAtMost();
  void suffixSlotsHold64Bytes();
};

void NetworkPagesTest::adapterRulesAndOrder() {
  Boxes boxes;
  LmFixture fx;
  QVERIFY(fx.Start());
  TForm_ProfileEdit &e = fx.w->ProfileEdit;
  InitProfileDefaults(e.Profile);
  e.Profile.LinkType = LINK_AUTO; // highest priority
  TFrame_Adapter *a = e.Frame_Adapter;
  a->LoadFromProfile();
  QCOMPARE(a->ItemIndex(), 3);
  QVERIFY(a->LstView_Adapters->isEnabled());
  QCOMPARE(Rows(a->LstView_Adapters), (QStringList{"Intel PRO/1000 MT", "Intel PRO/Wireless 3945ABG"}));
  // Wireless first, stored.
  a->LstView_Adapters->setCurrentItem(a->LstView_Adapters->topLevelItem(1));
  a->LstView_Adapters->topLevelItem(1)->setSelected(true);
  a->UpdateMoveButtons();
  QVERIFY(a->BitBtn_Upward->isEnabled());
  QVERIFY(!a->BitBtn_Downward->isEnabled());
  Click(a->BitBtn_Upward);
  QCOMPARE(Rows(a->LstView_Adapters), (QStringList{"Intel PRO/Wireless 3945ABG", "Intel PRO/1000 MT"}));
  QVERIFY(a->StoreToProfile());
  QCOMPARE(int(e.Profile.WirelessRank), 0);
  QCOMPARE(int(e.Profile.EthernetRank), 1);
  // Moved back, then a rule change starts again from the stored order.
  a->LstView_Adapters->setCurrentItem(a->LstView_Adapters->topLevelItem(0));
  a->LstView_Adapters->topLevelItem(0)->setSelected(true);
  Click(a->BitBtn_Downward);
  QCOMPARE(Rows(a->LstView_Adapters).first(), QString("Intel PRO/1000 MT"));
  a->RdBtn_Rule[2]->click();
  QVERIFY(!a->LstView_Adapters->isEnabled());
  a->RdBtn_Rule[3]->click();
  QCOMPARE(Rows(a->LstView_Adapters), (QStringList{"Intel PRO/Wireless 3945ABG", "Intel PRO/1000 MT"}));
  // One adapter per single rule.
  a->RdBtn_Rule[0]->click();
  QCOMPARE(Rows(a->LstView_Adapters), QStringList{"Intel PRO/1000 MT"});
  a->RdBtn_Rule[1]->click();
  QCOMPARE(Rows(a->LstView_Adapters), QStringList{"Intel PRO/Wireless 3945ABG"});
  // Stored rules.
  struct {
    int item;
    int32_t link;
    uint32_t autoRule;
  } rules[] = {{0, LINK_ETHERNET, 7}, {1, LINK_WIRELESS, 7}, {2, LINK_AUTO, 1}, {3, LINK_AUTO, 0}};
  for (const auto &r : rules) {
    e.Profile.AutoRule = 7; // unchanged by the single-adapter rules
    a->RdBtn_Rule[r.item]->click();
    QVERIFY(a->StoreToProfile());
    QCOMPARE(e.Profile.LinkType, r.link);
    QCOMPARE(e.Profile.AutoRule, r.autoRule);
  }
  QVERIFY(boxes.texts.isEmpty());

  // Without an Ethernet interface the Ethernet rule has no row, and the
  // wizard's Next stays disabled.
  ProfileStatus &s = fx.w->Main.CurStatus();
  s.adapters[0].Interface[0] = 0;
  TForm_ProfileCreate &z = fx.w->ProfileCreate;
  z.show();
  z.Frame_Adapter->LoadFromProfile();
  z.Frame_Adapter->RdBtn_Rule[0]->click();
  QCOMPARE(z.Frame_Adapter->LstView_Adapters->topLevelItemCount(), 0);
  QVERIFY(!z.Button_Next->isEnabled());
  z.Frame_Adapter->RdBtn_Rule[3]->click();
  QCOMPARE(Rows(z.Frame_Adapter->LstView_Adapters), QStringList{"Intel PRO/Wireless 3945ABG"});
  QVERIFY(z.Button_Next->isEnabled());
  z.hide();
}

void NetworkPagesTest::automaticRuleObtainsTheAddress() {
  Boxes boxes;
  LmFixture fx;
  QVERIFY(fx.Start());
  TForm_ProfileEdit &e = fx.w->ProfileEdit;
  InitProfileDefaults(e.Profile);
  e.Profile.LinkType = LINK_ETHERNET;
  e.Profile.UseDhcp = 0;
  e.Frame_Adapter->LoadFromProfile();
  e.Frame_Adapter->RdBtn_Rule[2]->click();
  QVERIFY(e.Frame_Adapter->StoreToProfile());
  QCOMPARE(e.Profile.UseDhcp, uint8_t(1));
  e.Frame_TCP_IP->LoadFromProfile();
  QVERIFY(e.Frame_TCP_IP->RdBtn_ObtainIP->isChecked());
  QVERIFY(!e.Frame_TCP_IP->Panel_IP->isEnabled());
}

void NetworkPagesTest::leavingTheAddressResetsTheMask() {
  Boxes boxes;
  Alone<TFrame_TCP_IP> t;
  QVERIFY(QTest::qWaitForWindowActive(&t.window));
  t.p.LinkType = LINK_ETHERNET;
  t.p.UseDhcp = 0;
  const uint8_t mask[4] = {255, 255, 0, 0};
  std::memcpy(t.p.SubnetMask.b, mask, 4);
  t.page->LoadFromProfile();
  QCOMPARE(t.page->Frame_NetMask->GetAddressText(), QString("255.255.0.0"));
  // Moving between octets of the address is no leaving.
  t.page->Frame_IP->IPMaskEdit1->setFocus(Qt::TabFocusReason);
  t.page->Frame_IP->IPMaskEdit2->setFocus(Qt::TabFocusReason);
  QCOMPARE(t.page->Frame_NetMask->GetAddressText(), QString("255.255.0.0"));
  QCOMPARE(QApplication::focusWidget(), t.page->Frame_IP->IPMaskEdit2);
  t.page->Frame_Gateway->IPMaskEdit1->setFocus(Qt::TabFocusReason);
  QCOMPARE(t.page->Frame_NetMask->GetAddressText(), QString("255.255.255.0"));
}

void NetworkPagesTest::dhcpAddressIsNotChecked() {
  Boxes boxes;
  Alone<TFrame_TCP_IP> t;
  t.p.LinkType = LINK_ETHERNET;
  t.page->LoadFromProfile();
  for (int i = 0; i < 3; ++i)
    QVERIFY(t.page->StoreToProfile());
  QVERIFY(boxes.texts.isEmpty());
  QCOMPARE(t.p.UseDhcp, uint8_t(1));
}

void NetworkPagesTest::fourEntriesAtMost() {
  Boxes boxes;
  Alone<TFrame_TCP_IP> t;
  t.p.LinkType = LINK_ETHERNET;
  t.p.AutoDns = 0;
  t.p.DnsCount = 4;
  for (int i = 0; i < 4; ++i)
    t.p.DnsServers[i].b[0] = uint8_t(10 + i);
  t.page->LoadFromProfile();
  QCOMPARE(t.page->LstBx_DNS->count(), 4);
  QVERIFY(!t.page->Button_Add->isEnabled());
  t.page->Button_AddClick(); // nothing: no dialog, no fifth line
  QCOMPARE(t.page->LstBx_DNS->count(), 4);
  // Reordered servers are stored in the new order.
  t.page->LstBx_DNS->setCurrentRow(3);
  Click(t.page->BitBtn_Up);
  QVERIFY(t.page->StoreToProfile());
  QCOMPARE(int(t.p.DnsServers[2].b[0]), 13);
  QCOMPARE(int(t.p.DnsServers[3].b[0]), 12);

  Alone<TFrame_AdvDNS> d;
  d.p.AppendPrimarySuffixes = 0;
  d.p.DnsSuffixCount = 4;
  for (int i = 0; i < 4; ++i)
    lm_set_text(d.p.DnsSuffixes[i], "s" + std::to_string(i));
  d.page->LoadFromProfile();
  QVERIFY(d.page->GrpBx_Suffixes->isEnabledTo(d.page->Panel_DNS));
  QVERIFY(!d.page->Button_Add->isEnabled());
  d.page->Button_AddClick();
  QCOMPARE(d.page->LstBx_DNSSuffixes->count(), 4);
  QVERIFY(boxes.texts.isEmpty());
}

void NetworkPagesTest::suffixSlotsHold64Bytes() {
  Alone<TFrame_AdvDNS> d;
  d.page->LoadFromProfile();
  Click(d.page->RdBtn_Set);
  Click(d.page->RdBtn_DNSSuffixesList);
  const QString longest(64, 'x');
  OnNextModal<TForm_DNSSuffixDialog>([&](TForm_DNSSuffixDialog *s) {
    QVERIFY(SaveScreenshot(s, "dns_suffix_dialog"));
    // The dialog takes at most 64 characters.
    QTest::keyClicks(s->Edit_DNSSuffix, longest + "yz");
    Click(s->Button_OK);
  });
  Click(d.page->Button_Add);
  QCOMPARE(d.page->LstBx_DNSSuffixes->item(0)->text(), longest);
  d.page->Edit_DNSSuffix->setText(longest);
  QVERIFY(d.page->StoreToProfile());
  QCOMPARE(int(d.p.DnsSuffixCount), 1);
  QCOMPARE(QByteArray(d.p.DnsSuffixes[0], 64), QByteArray(64, 'x'));
  QCOMPARE(d.p.DnsSuffixes[1][0], '\0');
  QCOMPARE(QByteArray(d.p.ConnectionDnsSuffix, 64), QByteArray(64, 'x'));
  QCOMPARE(d.p.AppendPrimarySuffixes, uint8_t(0));
  // And it reads back whole.
  d.page->LoadFromProfile();
  QCOMPARE(d.page->LstBx_DNSSuffixes->item(0)->text(), longest);
  // "Use the current settings" drops what was not stored.
  Click(d.page->RdBtn_Set);
  d.page->Edit_DNSSuffix->setText("dropped");
  Click(d.page->RdBtn_Current);
  QCOMPARE(d.page->Edit_DNSSuffix->text(), longest);
  QVERIFY(!d.page->Panel_DNS->isEnabled());
}

QTEST_MAIN(NetworkPagesTest)
#include "test_network_pages.moc"
