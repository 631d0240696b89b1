// The windows driven the way screen readers and automation drive them
// (the accessibility interface, as AT-SPI reaches it) and by the keyboard
// alone: a check box or radio button toggled by its accessible action makes
// the page's dependent controls follow and stores the same record a mouse
// click stores; the key format pages follow a toggle too.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "FProfileEdit.h"
#include "FrameAdapter.h"
#include "FrameAdvDNS.h"
#include "FrameEditWPA.h"
#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameTCP_IP.h"
#include "FrameVPN.h"
#include "FrameWEP.h"
#include "QIPMaskEdit.h"
#include "profile_test_util.h"

namespace {

// What AT-SPI's "toggle" does to a check box or radio button: the state
// changes, no click happens.
bool AccessibleToggle(QAbstractButton *b) {
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
  if (!iface || !iface->actionInterface()) return false;
  if (!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
    return false;
  iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  return true;
}

// One state-carrying button of an editor page: how to reach it, what must
// follow it once it is checked, and what the user types afterwards (the
// same in both sessions).
struct ToggleCase {
  const char *name;
  const char *profile;
  int page;
  std::function<QAbstractButton *(TForm_ProfileEdit &)> button;
  std::function<void(TForm_ProfileEdit &)> follows; // QVERIFYs
  std::function<void(TForm_ProfileEdit &)> then;    // may be empty
  // Clicked first where the button may still be checked from an earlier
  // session (a choice the record does not hold); may be empty.
  std::function<QAbstractButton *(TForm_ProfileEdit &)> from = {};
};

const std::vector<ToggleCase> &ToggleCases() {
  using E = TForm_ProfileEdit;
  static const std::vector<ToggleCase> cases = {
      {"firewall", "Office", E::PageSecurity, [](E &e) { return e.Frame_Firewall->ChkBx_Firewall; },
       [](E &e) { QVERIFY(e.Frame_Firewall->Button_FirewallSetting->isEnabled()); }, {}},
      {"VPN", "Office", E::PageVPN, [](E &e) { return e.Frame_VPN->ChkBx_VPN; },
       [](E &e) {
         QVERIFY(e.Frame_VPN->PageControl->isEnabled());
         QVERIFY(e.Frame_VPN->Edit_VPNProgramPath->isEnabled());
       },
       [](E &e) { QTest::keyClicks(e.Frame_VPN->Edit_VPNProgramPath, "/usr/sbin/vpnc"); }},
      {"fixed address", "Office", E::PageTCPIP, [](E &e) { return e.Frame_TCP_IP->RdBtn_SetIP; },
       [](E &e) {
         QVERIFY(e.Frame_TCP_IP->GrpBx_IP->isEnabled());
         // A fixed address comes with fixed DNS servers.
         QVERIFY(e.Frame_TCP_IP->RdBtn_SetDNS->isChecked());
         QVERIFY(e.Frame_TCP_IP->GrpBx_DNS->isEnabled());
       },
       [](E &e) {
         TypeAddress(e.Frame_TCP_IP->Frame_IP, "10.4.5.6", e.Frame_TCP_IP->LstBx_DNS);
         TypeAddress(e.Frame_TCP_IP->Frame_Gateway, "10.4.5.1", e.Frame_TCP_IP->LstBx_DNS);
       }},
      {"fixed DNS servers", "Office", E::PageTCPIP, [](E &e) { return e.Frame_TCP_IP->RdBtn_SetDNS; },
       [](E &e) {
         QVERIFY(e.Frame_TCP_IP->GrpBx_DNS->isEnabled());
         QVERIFY(e.Frame_TCP_IP->Button_Add->isEnabled());
       },
       {}},
      {"advanced DNS settings", "Office", E::PageAdvanced, [](E &e) { return e.Frame_AdvDNS->RdBtn_Set; },
       [](E &e) {
         QVERIFY(e.Frame_AdvDNS->Panel_DNS->isEnabled());
         QVERIFY(e.Frame_AdvDNS->Edit_DNSSuffix->isEnabled());
       },
       [](E &e) { QTest::keyClicks(e.Frame_AdvDNS->Edit_DNSSuffix, "office.example"); },
       [](E &e) { return e.Frame_AdvDNS->RdBtn_Current; }},
      {"manual proxy", "Office", E::PageFireFox, [](E &e) { return e.Frame_FireFox->RdBtn_ManualProxy; },
       [](E &e) {
         QVERIFY(e.Frame_FireFox->GrpBx_ManualSettings->isEnabled());
         QVERIFY(!e.Frame_FireFox->Edit_ProxyURL->isEnabled());
       },
       [](E &e) {
         TypeAddress(e.Frame_FireFox->FmIPC_HTTPProxy, "10.0.0.8", e.Frame_FireFox->Edit_HTTPPort);
       }},
      {"proxy URL", "Office", E::PageFireFox, [](E &e) { return e.Frame_FireFox->RdBtn_AutoProxy; },
       [](E &e) {
         QVERIFY(e.Frame_FireFox->Edit_ProxyURL->isEnabled());
         QVERIFY(!e.Frame_FireFox->GrpBx_ManualSettings->isEnabled());
       },
       [](E &e) { QTest::keyClicks(e.Frame_FireFox->Edit_ProxyURL, "http://wpad/proxy.pac"); }},
      {"highest priority rule", "Office", E::PageAdapter, [](E &e) { return e.Frame_Adapter->RdBtn_Rule[3]; },
       [](E &e) {
         QVERIFY(e.Frame_Adapter->LstView_Adapters->isEnabled());
         QVERIFY(e.Frame_Adapter->LstView_Adapters->topLevelItemCount() > 0);
       },
       {}},
  };
  return cases;
}

} // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    UsePrivatePorts();
    QAccessible::setActive(true);
  }
  void init() { fx = std::make_unique<LmFixture>(); }
  void cleanup() { fx.reset(); }
  void cleanupTestCase() { StopUIProxy(); }

  void accessibleToggleStoresWhatAClickStores_data();
  void accessibleToggleStoresWhatAClickStores();
  void keyFormatFollowsAnAccessibleToggle();

private:
  TForm_ProfileEdit &E() { return fx->w->ProfileEdit; }
  bool Edit(const std::string &name, std::function<void()> inside);
  LocationProfile Stored(const std::string &name) {
    LocationProfile p{};
    (void)fx->fake->GetProfile(name, p);
    return p;
  }
  std::unique_ptr<LmFixture> fx;
};

// Opens the editor on the stored profile, runs inside, then cancels if the
// editor is still open. True when the editor saved.
bool AccessibilityTest::Edit(const std::string &name, std::function<void()> inside) {
  bool ran = false;
  WhenModal(&E(), [&] {
    ran = true;
    inside();
    if (E().isVisible()) Click(E().Button_Cancel);
  });
  TEditorOpening o;
  o.Caption = "Modify profile";
  o.Name = name;
  const bool ok = fx->w->ProfileManager.OpenEditor(o);
  if (!ran) qWarning("the editor did not show");
  return ok;
}

void AccessibilityTest::accessibleToggleStoresWhatAClickStores_data() {
  QTest::addColumn<int>("index");
  for (size_t i = 0; i < ToggleCases().size(); ++i)
    QTest::newRow(ToggleCases()[i].name) << int(i);
}

void AccessibilityTest::accessibleToggleStoresWhatAClickStores() {
  QFETCH(int, index);
  const ToggleCase &c = ToggleCases()[size_t(index)];
  Boxes boxes;
  QVERIFY(fx->Start());
  const LocationProfile original = Stored(c.profile);

  LocationProfile stored[2];
  for (int accessible = 0; accessible < 2; ++accessible) {
    fx->fake->PutProfile(original);
    bool followed = false;
    const bool saved = Edit(c.profile, [&] {
      E().PageControl->setCurrentIndex(c.page);
      QAbstractButton *b = c.button(E());
      if (c.from) Click(c.from(E()));
      QVERIFY(!b->isChecked());
      if (accessible) {
        QVERIFY(AccessibleToggle(b));
      } else {
        Click(b);
      }
      QVERIFY(b->isChecked());
      c.follows(E());
      if (QTest::currentTestFailed()) return;
      followed = true;
      if (c.then) c.then(E());
      QVERIFY(SaveScreenshot(&E(), QStringLiteral("accessible_toggle_%1_%2")
                                       .arg(QString::fromLatin1(c.name).replace(' ', '_'))
                                       .arg(accessible ? "action" : "click")));
      Click(E().Button_OK);
    });
    QVERIFY2(followed, accessible ? "after the accessible toggle" : "after the click");
    QVERIFY(saved);
    QCOMPARE(boxes.texts, QStringList());
    stored[accessible] = Stored(c.profile);
  }
  // The change reached the record, and the toggle stored what the click did.
  QVERIFY(std::memcmp(&stored[0], &original, sizeof original) != 0);
  for (size_t i = 0; i < sizeof original; ++i)
    if (reinterpret_cast<const char *>(&stored[0])[i] != reinterpret_cast<const char *>(&stored[1])[i])
      qWarning("byte %zu: toggled %d, clicked %d", i, reinterpret_cast<const char *>(&stored[1])[i],
               reinterpret_cast<const char *>(&stored[0])[i]);
  QVERIFY(std::memcmp(&stored[0], &stored[1], sizeof original) == 0);
}

// The wireless key pages: choosing the other key format by the accessible
// action sets the key fields' limits as a click does.
void AccessibilityTest::keyFormatFollowsAnAccessibleToggle() {
  for (int accessible = 0; accessible < 2; ++accessible) {
    TFrame_WEP wep;
    TFrame_WPA wpa;
    wep.show();
    wpa.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wpa));
    QVERIFY(wep.RdBtn_HexDigits->isChecked());
    QVERIFY(wpa.RD_Alpha->isChecked());
    QCOMPARE(wep.MaskEditWithEchoMode1->maxLength(), 10);
    QCOMPARE(wpa.Edit_Password->maxLength(), 63);
    if (accessible) {
      QVERIFY(AccessibleToggle(wep.RdBtn_AlphaNum));
      QVERIFY(AccessibleToggle(wpa.RD_Hex));
    } else {
      Click(wep.RdBtn_AlphaNum);
      Click(wpa.RD_Hex);
    }
    QVERIFY(wep.RdBtn_AlphaNum->isChecked());
    QVERIFY(wpa.RD_Hex->isChecked());
    for (TMaskEditWithEchoMode *k : {wep.MaskEditWithEchoMode1, wep.MaskEditWithEchoMode4}) {
      QCOMPARE(k->maxLength(), 5);
      QCOMPARE(k->CharType, CT_NumAlph);
    }
    QCOMPARE(wpa.Edit_Password->maxLength(), 64);
    QCOMPARE(wpa.Edit_Password->MinLength, 64);
  }
}

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
