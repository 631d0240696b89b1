// The profile wizard against the test daemon over the real bus: every route
// of the page sequence a wired profile can take (with and without capture,
// VPN on and off, each wired rule), forward and back, with the record the
// daemon stored checked byte for byte against what was typed; the name
// checks, a refused page, a failed save, Cancel, and a fresh start on every
// show. Screenshots of every page the routes show.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "FDlgDNSSuffix.h"
#include "FDlgIPAddress.h"
#include "FProfileCreate.h"
#include "FrameHeadline.h"
#include "FrameAdapter.h"
#include "FrameAdvDNS.h"
#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameName.h"
#include "FrameSummary.h"
#include "FrameTCP_IP.h"
#include "FrameVPN.h"
#include "profile_test_util.h"

using PageList = QList<int>;
// Registers PageList with the meta-type system so QTest::addColumn<PageList> and QFETCH can carry
// a whole page sequence as one data column.
Q_DECLARE_METATYPE(PageList)

namespace {
// Resets the slot to a value-initialized Ipv4Slot before writing the four octets, so nothing left
// over in the slot survives into the byte-for-byte record comparisons. For example, 192, 168, 7,
// 20 leaves b = {192, 168, 7, 20}.
void Slot(Ipv4Slot &s, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  s = Ipv4Slot{};
  s.b[0] = a, s.b[1] = b, s.b[2] = c, s.b[3] = d;
}

// What the system settings request answers for the Ethernet adapter.
LocationProfile SystemSettings() {
  // Starts from lm_new_profile's record and overrides the addressing, DNS and browser fields.
  // Routes that capture settings expect exactly these values in the saved record.
  LocationProfile p;
  lm_new_profile(p);
  p.UseDhcp = 0;
  Slot(p.IpAddress, 192, 168, 7, 20);
  Slot(p.SubnetMask, 255, 255, 255, 0);
  Slot(p.Gateway, 192, 168, 7, 1);
  p.AutoDns = 0;
  p.DnsCount = 2;
  Slot(p.DnsServers[0], 192, 168, 7, 53);
  Slot(p.DnsServers[1], 9, 9, 9, 9);
  p.DnsSuffixCount = 1;
  lm_set_text(p.DnsSuffixes[0], "captured.example");
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "http://captured/");
  p.ProxyType = 1;
  return p;
}

} // namespace

class WizardTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void wiredRoutes_data();
  void wiredRoutes();
  void nameChecks();
  void longNameIsCut();
  void multiByteNameIsCutAtACharacter();
  void refusedPageKeepsTheWizard();
  void failedSaveStaysOnTheSummary();
  void cancelAndFreshStart();
  void openedByTheMainWindow();

private:
  TForm_ProfileCreate &W() { return fx->w->ProfileCreate; }
  void ShowWizard();
  std::unique_ptr<LmFixture> fx;
};

// Runs before every test function, so each one gets a new LmFixture and daemon state never leaks
// between tests. The second record passed to SetSystemSettings differs from the first only in its
// first DNS suffix.
void WizardTest::init() {
  fx = std::make_unique<LmFixture>();
  LocationProfile sys = SystemSettings();
  LocationProfile wl = sys;
  lm_set_text(wl.DnsSuffixes[0], "wireless.example");
  fx->fake->SetSystemSettings(sys, wl);
}

// Qt calls this after each test function, including failed ones, so the fixture is torn down every
// time.
void WizardTest::cleanup() {
  fx.reset();
}

// Waits until the window is active so the later key clicks reach it. A failed QVERIFY here returns
// only from this helper, with the test already marked failed.
void WizardTest::ShowWizard() {
  W().show();
  W().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&W()));
}

// rule indexes Frame_Adapter->RdBtn_Rule. pages is the exact sequence Next must visit. apply feeds
// boxes.yes, and the end of the test checks the daemon's apply request against it.
void WizardTest::wiredRoutes_data() {
  QTest::addColumn<int>("rule");
  QTest::addColumn<bool>("capture");
  QTest::addColumn<bool>("vpn");
  QTest::addColumn<bool>("apply");
  QTest::addColumn<PageList>("pages");
  using P = TForm_ProfileCreate;
  QTest::newRow("Ethernet, typed, no VPN")
      << 0 << false << false << false
      << PageList{P::PageName, P::PageAdapter, P::PageTCPIP, P::PageDNS, P::PageBrowser, P::PageFirewall,
                  P::PageSummary};
  QTest::newRow("Ethernet, typed, VPN, applied")
      << 0 << false << true << true
      << PageList{P::PageName,    P::PageAdapter,  P::PageTCPIP, P::PageDNS,
                  P::PageBrowser, P::PageFirewall, P::PageVPN,   P::PageSummary};
  // With capture the typed pages (TCP/IP through firewall) are skipped, so the route jumps from
  // the adapter page to the summary, or to the VPN page first when VPN is on.
  QTest::newRow("Ethernet, captured, no VPN")
      << 0 << true << false << false << PageList{P::PageName, P::PageAdapter, P::PageSummary};
  QTest::newRow("Ethernet, captured, VPN")
      << 0 << true << true << false << PageList{P::PageName, P::PageAdapter, P::PageVPN, P::PageSummary};
  QTest::newRow("fastest, no wireless adapter")
      << 2 << false << false << false
      << PageList{P::PageName, P::PageAdapter, P::PageTCPIP, P::PageDNS, P::PageBrowser, P::PageFirewall,
                  P::PageSummary};
  // Rules 2 and 3 show the wireless page only when capturing. Without capture they take the same
  // typed route as rule 0.
  QTest::newRow("fastest, captured, no wireless adapter")
      << 2 << true << false << false << PageList{P::PageName, P::PageAdapter, P::PageWireless, P::PageSummary};
  QTest::newRow("highest priority, captured, VPN")
      << 3 << true << true << false
      << PageList{P::PageName, P::PageAdapter, P::PageWireless, P::PageVPN, P::PageSummary};
  QTest::newRow("highest priority, no wireless adapter, VPN")
      << 3 << false << true << false
      << PageList{P::PageName,    P::PageAdapter,  P::PageTCPIP, P::PageDNS,
                  P::PageBrowser, P::PageFirewall, P::PageVPN,   P::PageSummary};
}

// Walks the wizard with Next, doing each page's typing and mirroring it into expected. It then
// runs Back to the start, goes forward again, saves, and compares the daemon's record byte for
// byte.
void WizardTest::wiredRoutes() {
  QFETCH(int, rule);
  QFETCH(bool, capture);
  QFETCH(bool, vpn);
  QFETCH(bool, apply);
  QFETCH(PageList, pages);
  Boxes boxes;
  boxes.yes = apply;
  QVERIFY(fx->Start());
  ShowWizard();
  // For example, rule 2 with capture and no VPN gives the name "Route 2 captured" and screenshots
  // prefixed "wizard_r2c".
  const QString name = QStringLiteral("Route %1%2%3").arg(rule).arg(capture ? " captured" : "").arg(vpn ? " vpn" : "");
  const QString shot = QStringLiteral("wizard_r%1%2%3").arg(rule).arg(capture ? "c" : "").arg(vpn ? "v" : "");

  // What the record must hold: a fresh record plus what is typed below.
  LocationProfile expected{};
  // expected is value-initialized, so every byte starts at zero before the defaults. Each page
  // case below then adds only what it types, and the final memcmp demands every byte match.
  InitProfileDefaults(expected);
  lm_set_text(expected.ProfileName, NameBytes(name));
  expected.VpnEnabled = vpn;
  // On a fresh name page neither button is usable: the name is empty and there is nowhere to go
  // back to.
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageName));
  QVERIFY(!W().Button_Next->isEnabled());
  QVERIFY(!W().Button_Back->isEnabled());

  PageList seen;
  // The step limit ends the loop if the wizard never reaches the summary; the comparison of seen
  // with pages then fails.
  for (int step = 0; step < 20; ++step) {
    const int page = W().CurrentPage();
    seen << page;
    switch (page) {
    case TForm_ProfileCreate::PageName:
      QTest::keyClicks(W().Frame_Name->Edit_ProfileName, name);
      if (vpn) Click(W().Frame_Name->ChkBx_VPN);
      // Both checkboxes on the name page decide the route, so they must be set before the first
      // Next.
      if (capture) Click(W().Frame_Name->ChkBx_QuickSet);
      break;
    case TForm_ProfileCreate::PageAdapter:
      Click(W().Frame_Adapter->RdBtn_Rule[rule]);
      // Rule 0 stores LINK_ETHERNET and every other rule LINK_AUTO; only rule 2 additionally sets
      // AutoRule.
      expected.LinkType = rule == 0 ? LINK_ETHERNET : LINK_AUTO;
      if (rule == 2) expected.AutoRule = 1;
      // With capture, the test copies two inclusive byte ranges of the system record into expected
      // instead of field by field. The +1 makes each end offset inclusive, so the first copy is
      // 5588 - 156 + 1 = 5433 bytes.
      if (capture) {
        const LocationProfile sys = SystemSettings();
        std::memcpy(reinterpret_cast<char *>(&expected) + 156, reinterpret_cast<const char *>(&sys) + 156,
                    5588 - 156 + 1);
        std::memcpy(reinterpret_cast<char *>(&expected) + 6332, reinterpret_cast<const char *>(&sys) + 6332,
                    7219 - 6332 + 1);
      }
      // Set after the copy, so it holds whether or not the copied ranges cover this field.
      if (rule >= 2) expected.UseDhcp = 1;
      break;
    case TForm_ProfileCreate::PageTCPIP: {
      TFrame_TCP_IP *t = W().Frame_TCP_IP;
      // For rules other than 0 the page is shown with its address panel disabled and nothing is
      // typed. expected keeps the DHCP setting made on the adapter page.
      if (rule != 0) {
        // An automatic rule obtains its address by DHCP.
        QVERIFY(!t->Panel_IP->isEnabled());
        break;
      }
      Click(t->RdBtn_SetIP);
      QVERIFY(t->RdBtn_SetDNS->isChecked());
      TypeAddress(t->Frame_IP, "10.1.2.3", t->LstBx_DNS);
      QCOMPARE(t->Frame_NetMask->GetAddressText(), QString("255.255.255.0"));
      TypeAddress(t->Frame_Gateway, "10.1.2.1", t->LstBx_DNS);
      // The handler is registered before the click because the dialog opens modally inside
      // Click(Button_Add). Registered afterwards, it would never run while the dialog waits.
      OnNextModal<TForm_IPDialog>([](TForm_IPDialog *d) {
        TypeAddress(d->Frame_IPControl, "10.1.2.53", d->Button_OK);
        QVERIFY(SaveScreenshot(d, "dns_server_dialog"));
        Click(d->Button_OK);
      });
      Click(t->Button_Add);
      QCOMPARE(t->LstBx_DNS->count(), 1);
      QCOMPARE(t->LstBx_DNS->item(0)->text(), QString("10.1.2.53"));
      // These mirror the typed values: a fixed address replaces DHCP and one DNS server replaces
      // automatic DNS.
      expected.UseDhcp = 0;
      expected.AutoDns = 0;
      Slot(expected.IpAddress, 10, 1, 2, 3);
      Slot(expected.SubnetMask, 255, 255, 255, 0);
      Slot(expected.Gateway, 10, 1, 2, 1);
      expected.DnsCount = 1;
      Slot(expected.DnsServers[0], 10, 1, 2, 53);
      break;
    }
    case TForm_ProfileCreate::PageDNS: {
      TFrame_AdvDNS *d = W().Frame_AdvDNS;
      // The page starts on the current-settings choice with its panel disabled; choosing Set
      // enables it for the suffix list and the connection suffix.
      QVERIFY(d->RdBtn_Current->isChecked());
      QVERIFY(!d->Panel_DNS->isEnabled());
      Click(d->RdBtn_Set);
      Click(d->RdBtn_DNSSuffixesList);
      OnNextModal<TForm_DNSSuffixDialog>([](TForm_DNSSuffixDialog *s) {
        QTest::keyClicks(s->Edit_DNSSuffix, "corp.example");
        Click(s->Button_OK);
      });
      Click(d->Button_Add);
      QTest::keyClicks(d->Edit_DNSSuffix, "office.example");
      // Choosing the explicit suffix list is expected to clear AppendPrimarySuffixes. One suffix
      // comes from the dialog, and the connection suffix is the text typed into the page's own
      // field.
      expected.AppendPrimarySuffixes = 0;
      expected.DnsSuffixCount = 1;
      lm_set_text(expected.DnsSuffixes[0], "corp.example");
      lm_set_text(expected.ConnectionDnsSuffix, "office.example");
      break;
    }
    case TForm_ProfileCreate::PageBrowser: {
      TFrame_FireFox *f = W().Frame_FireFox;
      Click(f->ChkBx_HomePage);
      QTest::keyClicks(f->Edit_HomePage, "http://intranet/");
      Click(f->RdBtn_ManualProxy);
      TypeAddress(f->FmIPC_HTTPProxy, "10.0.0.8", f->Edit_HTTPPort);
      // Selecting all first makes the typed 3128 replace whatever port the field already holds.
      f->Edit_HTTPPort->selectAll();
      QTest::keyClicks(f->Edit_HTTPPort, "3128");
      expected.UseHomePage = 1;
      lm_set_text(expected.HomePage, "http://intranet/");
      // The manual-proxy choice is expected to store ProxyType 2, with the typed proxy address and
      // port.
      expected.ProxyType = 2;
      Slot(expected.HttpProxy, 10, 0, 0, 8);
      expected.HttpPort = 3128;
      break;
    }
    case TForm_ProfileCreate::PageWireless:
      // Without a wireless adapter the page is disabled and asks for nothing.
      QVERIFY(!W().PageAt(page)->isEnabled());
      break;
    case TForm_ProfileCreate::PageFirewall:
      Click(W().Frame_Firewall->ChkBx_Firewall);
      // Turning the firewall on is expected to enable its settings button.
      QVERIFY(W().Frame_Firewall->Button_FirewallSetting->isEnabled());
      expected.FirewallEnabled = 1;
      break;
    case TForm_ProfileCreate::PageVPN:
      // The page's own VPN checkbox is expected to be hidden on this route.
      QVERIFY(W().Frame_VPN->ChkBx_VPN->isHidden());
      QTest::keyClicks(W().Frame_VPN->Edit_VPNProgramPath, "/usr/sbin/vpnc --local-port 0");
      lm_set_text(expected.VpnProgram, "/usr/sbin/vpnc --local-port 0");
      break;
    case TForm_ProfileCreate::PageSummary:
      QCOMPARE(W().Frame_Summary->Edit_Name->text(), name);
      // On the summary, Next is relabelled to save, which is why the loop stops here.
      QVERIFY(W().Frame_Summary->VirtualStringTree->topLevelItemCount() == 6);
      QCOMPARE(W().Button_Next->text(), QString("&Save"));
      break;
    default:
      QFAIL(qPrintable(QStringLiteral("unexpected page %1").arg(page)));
    }
    // Each page's headline comes from PageHeadlines indexed by the page number.
    QCOMPARE(W().Frame_Headline->Label_Headline->text(),
             QString(TForm_ProfileCreate::PageHeadlines[page]));
    // The page number is zero-padded to two digits, so page 3 of the first row is saved as
    // "wizard_r0_03".
    QVERIFY(SaveScreenshot(&W(), QStringLiteral("%1_%2").arg(shot).arg(page, 2, 10, QChar('0'))));
    // The loop breaks before clicking Next on the summary, because there Next saves; the save
    // happens only after the Back and forward pass.
    if (page == TForm_ProfileCreate::PageSummary) break;
    QVERIFY(W().Button_Next->isEnabled());
    Click(W().Button_Next);
  }
  // No message box may have appeared anywhere along a valid route.
  QCOMPARE(seen, pages);
  QVERIFY(boxes.texts.isEmpty());

  // Back runs the same route backwards, to the name page.
  PageList back;
  // Prepending while walking back leaves back in forward order, so it compares directly with
  // pages. The name page is added after the loop, since the loop stops on it.
  while (W().CurrentPage() != TForm_ProfileCreate::PageName) {
    back.prepend(W().CurrentPage());
    Click(W().Button_Back);
  }
  back.prepend(TForm_ProfileCreate::PageName);
  QCOMPARE(back, pages);
  QVERIFY(!W().Button_Back->isEnabled());
  // ... and forward again keeps what was typed.
  while (W().CurrentPage() != TForm_ProfileCreate::PageSummary)
    Click(W().Button_Next);

  // Clearing here limits the apply search below to the requests made by the save and what follows
  // it.
  fx->fake->ClearRequests();
  Click(W().Button_Next); // Save
  QVERIFY(!W().isVisible());
  QCOMPARE(W().result(), int(QDialog::Accepted));
  LocationProfile stored;
  QVERIFY(fx->fake->GetProfile(NameBytes(name), stored));
  // A mismatch logs byte offsets before failing, which points at the field that went wrong.
  if (std::memcmp(&stored, &expected, sizeof stored) != 0) {
    for (size_t i = 0; i < sizeof stored; ++i)
      if (reinterpret_cast<char *>(&stored)[i] != reinterpret_cast<char *>(&expected)[i])
        qWarning("first differing byte at offset %zu", i);
    QFAIL("the stored record differs from what was typed");
  }
  // The wizard's LastSavedProfile must also equal the typed record, not just the daemon's copy.
  QVERIFY(std::memcmp(&LastSavedProfile, &expected, sizeof expected) == 0);
  // The main window's list has the new profile; the apply question.
  QVERIFY(fx->w->Main.CmbBx_Selection->findText(name) >= 0);
  QCOMPARE(boxes.texts, QStringList{"Do you want to apply this profile: " + name + " ?"});
  bool applied = false;
  // The size check guards the read of the leading 32-bit command word. A request counts only if it
  // is an apply and names exactly this profile's bytes.
  for (const auto &r : fx->fake->Requests())
    applied |= r.size() >= 4 && *reinterpret_cast<const uint32_t *>(r.data()) == CMD_APPLYPFILE &&
               FakeDaemon::NameOf(r) == NameBytes(name);
  QCOMPARE(applied, apply);
  // Applying is expected to make the new profile the main window's selected entry.
  if (apply) QCOMPARE(fx->w->Main.CmbBx_Selection->currentText(), name);
}

// Sets the text directly and calls Button_NextClick itself rather than clicking, because Next is
// disabled for an empty name and a click on a disabled button does nothing.
void WizardTest::nameChecks() {
  Boxes boxes;
  QVERIFY(fx->Start());
  ShowWizard();
  QLineEdit *edit = W().Frame_Name->Edit_ProfileName;
  struct Case {
    QString name;
    QString message; // empty: accepted
  } cases[] = {{"", "profile name can not be null"},
               {" Lead", "profile name can not contain space"},
               {"Trail ", "profile name can not contain space"},
               {"Tab\t", "profile name can not contain space"},
               {"Office", "this profile name has been exist!"},
               {"office", ""},
               {"In side", ""}};
  // "office" is accepted while "Office" is refused, so the existing-name check is case-sensitive.
  // "In side" shows that only leading, trailing or tab whitespace is refused.
  for (const Case &c : cases) {
    QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageName));
    edit->setText(c.name);
    // Next is enabled exactly when the name field is non-empty.
    QCOMPARE(W().Button_Next->isEnabled(), !c.name.isEmpty());
    boxes.texts.clear();
    W().Button_NextClick();
    if (c.message.isEmpty()) {
      QVERIFY2(boxes.texts.isEmpty(), qPrintable(c.name));
      QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageAdapter));
      Click(W().Button_Back);
      continue;
    }
    QCOMPARE(boxes.texts, QStringList{c.message});
    QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageName));
    // An existing name keeps Next disabled until the name changes.
    QCOMPARE(W().Button_Next->isEnabled(), c.message != "this profile name has been exist!");
  }
  // An existing name is refused on any page's Next.
  edit->setText("Fresh");
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageAdapter));
  edit->setText("Home");
  boxes.texts.clear();
  W().Button_NextClick();
  QCOMPARE(boxes.texts, QStringList{"this profile name has been exist!"});
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageAdapter));
}

// 127 characters fit silently. One more keystroke is dropped with the length message, and Next
// stays enabled for the kept name.
void WizardTest::longNameIsCut() {
  Boxes boxes;
  QVERIFY(fx->Start());
  ShowWizard();
  QLineEdit *edit = W().Frame_Name->Edit_ProfileName;
  edit->setText(QString(127, 'n'));
  QVERIFY(boxes.texts.isEmpty());
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "x");
  QCOMPARE(edit->text(), QString(127, 'n'));
  QCOMPARE(boxes.texts, QStringList{"Max profile name length is: 127 !"});
  QVERIFY(W().Button_Next->isEnabled());
}

// 64 x "e-acute" is 128 bytes: the name field keeps 63 of them (126 bytes),
// never half a character; the profile is stored, listed and applied under
// exactly those bytes.
void WizardTest::multiByteNameIsCutAtACharacter() {
  Boxes boxes;
  boxes.yes = true; // apply it
  QVERIFY(fx->Start());
  ShowWizard();
  const QString e(QChar(0xe9));
  QLineEdit *edit = W().Frame_Name->Edit_ProfileName;
  // Typed on a keyboard with an e-acute key.
  for (int i = 0; i < 64; ++i)
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Eacute, e, Qt::NoModifier);
  QCOMPARE(edit->text(), e.repeated(63));
  QCOMPARE(boxes.texts, QStringList{"Max profile name length is: 127 !"});
  QVERIFY(SaveScreenshot(&W(), "wizard_multibyte_name"));
  // The capture route with rule 0 goes name, adapter, summary, so two Next clicks reach the save.
  Click(W().Frame_Name->ChkBx_QuickSet);
  Click(W().Button_Next);
  Click(W().Frame_Adapter->RdBtn_Rule[0]);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  fx->fake->ClearRequests();
  Click(W().Button_Next); // Save
  QCOMPARE(W().result(), int(QDialog::Accepted));
  const std::string bytes = e.repeated(63).toStdString();
  // Confirms the stored name is the UTF-8 form, two bytes per character. The count of 3 is this
  // profile plus the two stored before it.
  QCOMPARE(bytes.size(), size_t(126));
  QCOMPARE(fx->fake->ProfileNames().size(), size_t(3));
  QVERIFY(fx->fake->HasProfile(bytes));
  // Applied under the same bytes.
  std::vector<std::string> applied;
  for (const auto &r : fx->fake->Requests())
    if (*reinterpret_cast<const uint32_t *>(r.data()) == CMD_APPLYPFILE) applied.push_back(FakeDaemon::NameOf(r));
  QCOMPARE(applied, std::vector<std::string>{bytes});
}

void WizardTest::refusedPageKeepsTheWizard() {
  Boxes boxes;
  QVERIFY(fx->Start());
  ShowWizard();
  QTest::keyClicks(W().Frame_Name->Edit_ProfileName, "Static");
  Click(W().Button_Next);
  Click(W().Frame_Adapter->RdBtn_Rule[0]);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageTCPIP));
  // A fixed address 0.0.0.0: refused with the message, then once silently,
  // then checked again.
  Click(W().Frame_TCP_IP->RdBtn_SetIP);
  for (const QStringList &msgs : {QStringList{"IP can not be \"0.0.0.0\" !"}, QStringList{},
                                  QStringList{"IP can not be \"0.0.0.0\" !"}}) {
    boxes.texts.clear();
    Click(W().Button_Next);
    QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageTCPIP));
    QCOMPARE(boxes.texts, msgs);
    // The buttons are already set for the page that would follow.
    QVERIFY(W().Button_Next->isEnabled());
  }
  QVERIFY(SaveScreenshot(&W(), "wizard_tcpip_refused"));
  TypeAddress(W().Frame_TCP_IP->Frame_IP, "10.9.8.7", W().Frame_TCP_IP->LstBx_DNS);
  // The latch of the last message still refuses once, silently.
  boxes.texts.clear();
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageTCPIP));
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageDNS));
  QVERIFY(boxes.texts.isEmpty());
  // The typed address reached the wizard's record once the page was accepted.
  QCOMPARE(W().Profile.IpAddress.b[0], uint8_t(10));
}

// LastSavedProfile is given a name first, so finding it empty afterwards shows the failed save
// cleared it rather than it never having been set.
void WizardTest::failedSaveStaysOnTheSummary() {
  Boxes boxes;
  QVERIFY(fx->Start());
  ShowWizard();
  QTest::keyClicks(W().Frame_Name->Edit_ProfileName, "Refused");
  Click(W().Frame_Name->ChkBx_QuickSet);
  Click(W().Button_Next);
  Click(W().Frame_Adapter->RdBtn_Rule[0]);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  SetName(LastSavedProfile.ProfileName, "earlier");
  // failWith makes the daemon answer the save command with ST_FAILED.
  fx->fake->failWith[CMD_SAVEPFILE] = ST_FAILED;
  Click(W().Button_Next);
  QCOMPARE(boxes.texts, QStringList{"Error in CreateProfile!"});
  QVERIFY(W().isVisible());
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  QVERIFY(W().Button_Next->isEnabled());
  QCOMPARE(W().Button_Next->text(), QString("&Save"));
  QCOMPARE(LastSavedProfile.ProfileName[0], '\0');
  QVERIFY(!fx->fake->HasProfile("Refused"));
  // Saving again once the daemon takes it.
  fx->fake->failWith.clear();
  Click(W().Button_Next);
  QVERIFY(fx->fake->HasProfile("Refused"));
}

// Cancels partway through the typed route, then checks that no save request was sent and that the
// next show starts from scratch.
void WizardTest::cancelAndFreshStart() {
  Boxes boxes;
  QVERIFY(fx->Start());
  ShowWizard();
  QTest::keyClicks(W().Frame_Name->Edit_ProfileName, "Dropped");
  Click(W().Frame_Name->ChkBx_VPN);
  Click(W().Button_Next);
  Click(W().Frame_Adapter->RdBtn_Rule[3]);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageTCPIP));
  fx->fake->ClearRequests();
  Click(W().Button_Cancel);
  QVERIFY(!W().isVisible());
  QCOMPARE(W().result(), int(QDialog::Rejected));
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
  // The next show starts from a fresh record on the name page.
  ShowWizard();
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageName));
  QCOMPARE(W().Frame_Name->Edit_ProfileName->text(), QString());
  QVERIFY(!W().Frame_Name->ChkBx_VPN->isChecked());
  QVERIFY(!W().Button_Next->isEnabled());
  QVERIFY(!W().Button_Back->isEnabled());
  QCOMPARE(W().Button_Next->text(), QString("&Next"));
  // The whole record must equal a value-initialized record with defaults, so nothing typed before
  // Cancel survives.
  LocationProfile fresh{};
  InitProfileDefaults(fresh);
  QVERIFY(std::memcmp(&W().Profile, &fresh, sizeof fresh) == 0);
  // CaptureSettings must be back to 0 on the fresh start.
  QCOMPARE(W().CaptureSettings, uint8_t(0));
  QVERIFY(W().Frame_AdvDNS->RdBtn_Current->isChecked());
  QVERIFY(SaveScreenshot(&W(), "wizard_fresh"));
}

// The callback runs while the wizard is modal. ran being true after trigger shows the action
// opened the wizard on its name page and the Cancel closed it.
void WizardTest::openedByTheMainWindow() {
  Boxes boxes;
  QVERIFY(fx->Start());
  QVERIFY(fx->w->Main.Action_CreateProfile->isEnabled());
  bool ran = false;
  WhenModal(&W(), [&] {
    ran = true;
    QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageName));
    Click(W().Button_Cancel);
  });
  fx->w->Main.Action_CreateProfile->trigger();
  QVERIFY(ran);
  QVERIFY(!W().isVisible());
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(WizardTest)
#include "test_wizard.moc"
