// The windows driven the way screen readers and automation drive them
// (the accessibility interface, as AT-SPI reaches it) and by the keyboard
// alone: a check box or radio button toggled by its accessible action makes
// the page's dependent controls follow and stores the same record a mouse
// click stores; the key format pages follow a toggle too; every input of
// every window has a name a screen reader can say; a wizard route and an
// editor session done with the keyboard alone store what was typed, byte
// for byte.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "FDlgDNSSuffix.h"
#include "FDlgIPAddress.h"
#include "FProfileCreate.h"
#include "FrameName.h"
#include "FrameSummary.h"
#include "FProfileEdit.h"
#include "LmbackWindows.h"
#include "LocpopWindows.h"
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

// The inputs of a window a screen reader must be able to name: text
// fields, lists, combo boxes, spin boxes, and buttons that show no text
// (arrows, pictures). Qt's own parts inside them (a combo box's line edit
// and popup list, a spin box's field, a list's header, a tab bar's scroll
// arrows) and the file dialogs Qt builds are left out.
bool NeedsName(QWidget *w) {
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QFileDialog *>(p) || qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p) ||
        qobject_cast<QHeaderView *>(p) || qobject_cast<QTabBar *>(p))
      return false;
  if (w->objectName().startsWith(QLatin1String("qt_"))) return false;
  if (qobject_cast<QHeaderView *>(w)) return false;
  if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
      qobject_cast<QAbstractItemView *>(w))
    return true;
  if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text().isEmpty();
  return false;
}

// A name of its own, or a label that names it (the label's buddy), or the
// button's caption: a name a person gave, not whatever the input happens to
// show (a combo box's current item, a group box's title).
bool Named(QWidget *w, const QList<QLabel *> &labels) {
  if (!w->accessibleName().trimmed().isEmpty()) return true;
  if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().trimmed().isEmpty()) return true;
  for (QLabel *l : labels)
    if (l->buddy() == w && !l->text().trimmed().isEmpty()) return true;
  return false;
}

// "window: object (class)" for every input of window without a name, or
// whose accessible interface says none.
QStringList Nameless(QWidget *window) {
  QStringList out;
  const QString title = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                        : window->objectName();
  const QList<QLabel *> labels = window->findChildren<QLabel *>();
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (!NeedsName(w)) continue;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (Named(w, labels) && iface && !iface->text(QAccessible::Name).trimmed().isEmpty()) continue;
    QString path = w->objectName();
    for (QWidget *p = w->parentWidget(); p && p != window && path.isEmpty(); p = p->parentWidget())
      if (!p->objectName().isEmpty()) path = p->objectName() + QStringLiteral("/?");
    out << QStringLiteral("%1: %2 (%3)").arg(title, path, QString::fromLatin1(w->metaObject()->className()));
  }
  return out;
}

// Keyboard only: keys go to the widget that has the focus, as a user's do.
QWidget *Focus() {
  return QApplication::focusWidget();
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget *w = Focus();
  QVERIFY2(w, "nothing has the focus");
  QTest::keyClick(w, key, modifiers);
}

void Type(const QString &text) {
  for (QChar c : text) {
    QWidget *w = Focus();
    QVERIFY2(w, "nothing has the focus");
    QTest::keyClick(w, c.toLatin1());
  }
}

// Presses Tab until the focus is where wanted; fails when a full round of
// the window's tab chain never gets there (or the focus is stuck).
void TabUntil(const std::function<bool(QWidget *)> &there, const QString &what) {
  QWidget *first = Focus();
  for (int i = 0; i < 200 && !there(Focus()); ++i) {
    Key(Qt::Key_Tab);
    if (Focus() == first) break;
  }
  QVERIFY2(there(Focus()), qPrintable(QStringLiteral("Tab does not reach %1 (stays at %2)")
                                          .arg(what, Focus() ? Focus()->objectName() : QStringLiteral("nothing"))));
}

void TabTo(QWidget *target) {
  TabUntil([target](QWidget *w) { return w == target; }, target->objectName());
}

// Chooses a radio button as a keyboard user does: Tab into its group, the
// arrow keys to it, Space if the arrows did not choose it already.
void Choose(QAbstractButton *target) {
  const auto inGroup = [target](QWidget *w) {
    return qobject_cast<QAbstractButton *>(w) && w->parentWidget() == target->parentWidget();
  };
  TabUntil(inGroup, target->objectName() + QStringLiteral("'s group"));
  if (QTest::currentTestFailed()) return;
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left})
    for (int i = 0; i < 4 && Focus() != target; ++i)
      Key(k);
  QVERIFY2(Focus() == target, qPrintable(QStringLiteral("the arrows do not reach ") + target->objectName()));
  if (!target->isChecked()) Key(Qt::Key_Space);
  QVERIFY(target->isChecked());
}

// The helpers fail the test; these stop it there too.
#define TAB_TO(w)                                                                                            \
  do {                                                                                                       \
    TabTo(w);                                                                                                \
    if (QTest::currentTestFailed()) return;                                                                  \
  } while (0)

void Slot(Ipv4Slot &s, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  s = Ipv4Slot{};
  s.b[0] = a, s.b[1] = b, s.b[2] = c, s.b[3] = d;
}

bool SameRecord(const LocationProfile &a, const LocationProfile &b) {
  for (size_t i = 0; i < sizeof a; ++i)
    if (reinterpret_cast<const char *>(&a)[i] != reinterpret_cast<const char *>(&b)[i]) {
      qWarning("first differing byte at offset %zu: %d, expected %d", i, reinterpret_cast<const char *>(&a)[i],
               reinterpret_cast<const char *>(&b)[i]);
      return false;
    }
  return true;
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
  void everyInputHasAName();
  void wizardByKeyboardOnly();
  void editorByKeyboardOnly();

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

// Every window of the three programs, and the editor's small dialogs:
// each input has a name a screen reader can say (its label, or a name of
// its own where no label sits next to it).
void AccessibilityTest::everyInputHasAName() {
  QVERIFY(fx->Start());
  TLmbackWindows lmback;
  TLocpopWindows locpop;
  TForm_IPDialog ipDialog;
  TForm_DNSSuffixDialog suffixDialog;
  std::vector<QWidget *> windows = fx->w->All();
  for (QWidget *w : lmback.All()) windows.push_back(w);
  for (QWidget *w : locpop.All()) windows.push_back(w);
  windows.push_back(&ipDialog);
  windows.push_back(&suffixDialog);
  QStringList nameless;
  for (QWidget *w : windows) nameless << Nameless(w);
  for (const QString &n : nameless) qWarning("no accessible name: %s", qPrintable(n));
  QCOMPARE(nameless, QStringList());
}

// An Ethernet profile with a typed address, gateway, DNS server and
// suffix, made with the keyboard alone from where the wizard puts the
// focus: Tab, arrows, Space and Return (the default button).
void AccessibilityTest::wizardByKeyboardOnly() {
  Boxes boxes; // "apply this profile?": No
  QVERIFY(fx->Start());
  TForm_ProfileCreate &w = fx->w->ProfileCreate;
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  LocationProfile expected{};
  InitProfileDefaults(expected);
  lm_set_text(expected.ProfileName, "Keys only");

  QCOMPARE(Focus(), static_cast<QWidget *>(w.Frame_Name->Edit_ProfileName));
  Type("Keys only");
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_name"));
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageAdapter));

  TFrame_Adapter *a = w.Frame_Adapter;
  Choose(a->RdBtn_Rule[0]);
  if (QTest::currentTestFailed()) return;
  QVERIFY(a->RdBtn_Rule[0]->isChecked());
  expected.LinkType = LINK_ETHERNET;
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_rule"));
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageTCPIP));

  TFrame_TCP_IP *t = w.Frame_TCP_IP;
  Choose(t->RdBtn_SetIP);
  if (QTest::currentTestFailed()) return;
  QVERIFY(t->GrpBx_IP->isEnabled());
  QVERIFY(t->RdBtn_SetDNS->isChecked());
  TAB_TO(t->Frame_IP->IPMaskEdit1);
  Type("10.1.2.3"); // "." moves on to the next octet
  TAB_TO(t->Frame_Gateway->IPMaskEdit1);
  QCOMPARE(t->Frame_NetMask->GetAddressText(), QString("255.255.255.0"));
  Type("10.1.2.1");
  TAB_TO(t->Button_Add);
  bool dialogShown = false;
  OnNextModal<TForm_IPDialog>([&](TForm_IPDialog *d) {
    dialogShown = true;
    QCOMPARE(Focus(), static_cast<QWidget *>(d->Frame_IPControl->IPMaskEdit1));
    Type("10.1.2.53");
    QVERIFY(SaveScreenshot(d, "keyboard_dns_server_dialog"));
    Key(Qt::Key_Return);
  });
  Key(Qt::Key_Space);
  QVERIFY(dialogShown);
  // A window manager gives the wizard back its activation (and with it the
  // focus it had) when the dialog closes; the offscreen platform does not.
  if (!w.isActiveWindow()) {
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  QCOMPARE(Focus(), static_cast<QWidget *>(t->Button_Add));
  QCOMPARE(t->LstBx_DNS->count(), 1);
  // Return on a focused push button presses it (Add again): on to the list.
  TAB_TO(t->LstBx_DNS);
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_tcpip"));
  expected.UseDhcp = 0;
  expected.AutoDns = 0;
  Slot(expected.IpAddress, 10, 1, 2, 3);
  Slot(expected.SubnetMask, 255, 255, 255, 0);
  Slot(expected.Gateway, 10, 1, 2, 1);
  expected.DnsCount = 1;
  Slot(expected.DnsServers[0], 10, 1, 2, 53);
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageDNS));

  TFrame_AdvDNS *d = w.Frame_AdvDNS;
  Choose(d->RdBtn_Set);
  if (QTest::currentTestFailed()) return;
  TAB_TO(d->Edit_DNSSuffix);
  Type("office.example");
  lm_set_text(expected.ConnectionDnsSuffix, "office.example");
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_dns"));
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageBrowser));
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageFirewall));

  TAB_TO(w.Frame_Firewall->ChkBx_Firewall);
  Key(Qt::Key_Space);
  QVERIFY(w.Frame_Firewall->ChkBx_Firewall->isChecked());
  QVERIFY(w.Frame_Firewall->Button_FirewallSetting->isEnabled());
  expected.FirewallEnabled = 1;
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_firewall"));
  Key(Qt::Key_Return);
  QCOMPARE(w.CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  QVERIFY(SaveScreenshot(&w, "keyboard_wizard_summary"));
  fx->fake->ClearRequests();
  Key(Qt::Key_Return); // Save
  QVERIFY(!w.isVisible());
  QCOMPARE(w.result(), int(QDialog::Accepted));
  QCOMPARE(boxes.texts, QStringList{"Do you want to apply this profile: Keys only ?"});
  LocationProfile stored{};
  QVERIFY(fx->fake->GetProfile("Keys only", stored));
  QVERIFY(SameRecord(stored, expected));
}

// The editor with the keyboard alone: Ctrl+Tab to a page, Tab to a field,
// Space on a check box, typing, Return for OK.
void AccessibilityTest::editorByKeyboardOnly() {
  Boxes boxes;
  QVERIFY(fx->Start());
  LocationProfile expected = Stored("Office");
  const bool saved = Edit("Office", [&] {
    QVERIFY(Focus());
    QVERIFY(E().isAncestorOf(Focus()));
    for (int i = 0; i < TForm_ProfileEdit::PageCount && E().CurrentPage() != TForm_ProfileEdit::PageVPN; ++i)
      Key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageVPN));
    TAB_TO(E().Frame_VPN->ChkBx_VPN);
    Key(Qt::Key_Space);
    QVERIFY(E().Frame_VPN->ChkBx_VPN->isChecked());
    TAB_TO(E().Frame_VPN->Edit_VPNProgramPath);
    Type("/usr/sbin/vpnc");
    QVERIFY(SaveScreenshot(&E(), "keyboard_editor_vpn"));
    Key(Qt::Key_Return); // OK
  });
  QVERIFY(saved);
  QCOMPARE(boxes.texts, QStringList());
  expected.VpnEnabled = 1;
  lm_set_text(expected.VpnProgram, "/usr/sbin/vpnc");
  QVERIFY(SameRecord(Stored("Office"), expected));
}

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
