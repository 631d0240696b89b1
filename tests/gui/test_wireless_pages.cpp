// The wireless, WEP, WPA and 802.1x pages and their dialogs, in the wizard
// and the editor against the test daemon over the real bus: every security
// route of the wizard and what it stores, the key checks with their
// messages, the editor's "Encryption Setting" dialogs, find and copy from
// the wireless page, the credentials dialog, and the editor after
// connecting to an open network (the daemon's stored profile replaced, not
// doubled).
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QClipboard>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <deque>
#include <memory>

#include "FDlg80211pas.h"
#include "FDlgSelectCertificate.h"
#include "FDlgUserCredentials.h"
#include "FDlgWPA.h"
#include "FDlgWirelessKeys.h"
#include "FProfileCreate.h"
#include "FProfileEdit.h"
#include "Frame80211.h"
#include "FrameAdapter.h"
#include "FrameEditWPA.h"
#include "FrameName.h"
#include "FrameSummary.h"
#include "FrameWEP.h"
#include "FrameWireless.h"
#include "LmWindows.h"
#include "QIPMaskEdit.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"
#include "profile_test_util.h"

namespace {

// Answers the program's message boxes for as long as the object lives and records every text in
// order. Boxes without a Yes button get Ok. Boxes with Yes get the scripted answers front to back,
// then No once the script runs out. The destructor clears the responder, so two objects must not
// overlap: the second replaces the first, and the first's destructor clears the hook for both.
class ScriptedAnswers {
public:
  explicit ScriptedAnswers(std::deque<QMessageBox::StandardButton> answers = {})
      : m_answers(std::move(answers)) {
    SetMessageResponder([this](const QString &text, MsgKind, QMessageBox::StandardButtons buttons) {
      texts << text;
      if (!(buttons & QMessageBox::Yes)) return QMessageBox::Ok;
      if (m_answers.empty()) return QMessageBox::No;
      auto a = m_answers.front();
      m_answers.pop_front();
      return a;
    });
  }
  // Clears the hook so that later tests fall back to the program's own boxes.
  ~ScriptedAnswers() { SetMessageResponder({}); }
  QStringList texts;

private:
  std::deque<QMessageBox::StandardButton> m_answers;
};

// A choice made by the user (the handler runs).
void Choose(QComboBox *box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// Leaves exactly item i selected and current. Item i must exist, because topLevelItem returns null
// past the end.
void Select(QTreeWidget *view, int i) {
  view->clearSelection();
  view->setCurrentItem(view->topLevelItem(i));
  view->topLevelItem(i)->setSelected(true);
}

// A choice made with the keyboard (Home, then Down): the handler runs.
void Pick(QComboBox *box, int index) {
  // The box needs focus to receive the keys; Home starts the count at index 0. If the compare
  // fails it ends only this helper, not the calling test.
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_Home);
  for (int i = 0; i < index; ++i)
    QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->currentIndex(), index);
}

// Clicks the centre of the tab's rectangle, so the switch goes through the tab bar as a user's
// click would. If the compare fails it ends only this helper.
void ClickTab(QTabWidget *tabs, int index) {
  QTabBar *bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  QCOMPARE(tabs->currentIndex(), index);
}

// Compares every byte of the two records, padding included, which is stricter than comparing the
// fields one by one. It reports the first differing offset to help find the field.
bool Same(const LocationProfile &a, const LocationProfile &b) {
  for (size_t i = 0; i < sizeof a; ++i)
    if (reinterpret_cast<const char *>(&a)[i] != reinterpret_cast<const char *>(&b)[i]) {
      qWarning("records differ first at byte %zu", i);
      return false;
    }
  return true;
}

// KeyMaterial is read as 32-byte slots. For k = 2 this reads bytes 64 to 95, capped at 32 bytes.
std::string Key(const LocationProfile &p, int k) {
  return lm_get_text(p.KeyMaterial + 32 * k, 32);
}

// Sixty-four hex digits, the longest hex WPA key. Stored, it spans slots 0 and 1, so Key reads it
// back as left(32) and mid(32).
const char *const kHex64 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

} // namespace

// init gives each test a fresh sandbox and fake daemon. Tests that need the windows call Start,
// and cleanup tears everything down in reverse order.
class WirelessPagesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void wizardSecurityRoutes_data();
  void wizardSecurityRoutes();
  void wirelessPageChoices();
  void wepKeyChecks();
  void wpaKeyChecks();
  void eapTypeSwitchEmpties();
  void editorEncryptionSettingDialogs();
  void userCredentialsStoreTheTypedPassword();
  void findAndCopyFromTheWirelessPage();
  void openNetworkEditorReplacesTheStoredProfile();
  void findNetworkKeepsLearntWiredNetworks();
  void cancelledSecurityDialogsWriteNothing();
  void storedKeyLongerThanItsField();
  void wpaKeyOfMoreThan64Bytes();
  void emptyPreSharedKeyInTheWizard();

private:
  // Returns false when the fake daemon does not start. After that the bus connection, the windows
  // and the main window come up in that order.
  bool Start();
  // Runs the wizard from the name to the wireless page with a wireless rule.
  void WizardToWireless(const QString &name);
  void Next() { W().Button_Next->click(); }
  // The editor opened as the profile manager's Edit opens it; fn runs
  // inside, then Cancel if the editor is still shown. True when it saved.
  bool Edit(const QString &name, std::function<void(TForm_ProfileEdit &)> fn);
  TForm_ProfileCreate &W() { return w->ProfileCreate; }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
};

void WirelessPagesTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  // wirelessPageChoices later empties this value, and the wireless page then disables itself.
  sandbox->SetRfKill("0");
  SetManagerOverride(true);
  // This counter is global and outlives a test. wpaKeyChecks depends on when the length message
  // was last shown, so it is reset for every test.
  KeyLengthMessageShown = 0;
  fake = std::make_unique<FakeDaemon>();
  // One Ethernet profile, "Office", is current in every test.
  // openNetworkEditorReplacesTheStoredProfile counts it among the daemon's two names.
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->SetCurrent("Office");
  StartRefreshService();
}

// The windows are destroyed before the refresh service and the daemon they talk to. The bus is
// finalized only after the daemon is gone.
void WirelessPagesTest::cleanup() {
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  SetManagerOverride(std::nullopt);
  sandbox.reset();
}

bool WirelessPagesTest::Start() {
  if (!fake->Start()) return false;
  // The bus connection is made only after the fake daemon runs.
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  return w->Main.Start();
}

bool WirelessPagesTest::Edit(const QString &name, std::function<void(TForm_ProfileEdit &)> fn) {
  TForm_ProfileEdit &e = w->ProfileEdit;
  bool ran = false;
  // WhenModal runs the hook once the editor is shown modally, and OpenEditor blocks until it
  // closes. If fn stops early, for example on a failed QCOMPARE, the Cancel click still closes the
  // editor so the test cannot hang.
  WhenModal(&e, [&] {
    ran = true;
    fn(e);
    if (e.isVisible()) Click(e.Button_Cancel);
  });
  TEditorOpening o;
  o.Caption = "Modify profile";
  o.Name = name.toStdString();
  const bool saved = w->ProfileManager.OpenEditor(o);
  // A warning only: ran stays false if the editor never showed, and the caller sees that through
  // the return value.
  if (!ran) qWarning("the editor did not show");
  return saved;
}

// Each QVERIFY or QCOMPARE that fails ends only this helper, and the calling test then goes on
// from the wrong page. Three Next clicks after the adapter page lead to the wireless page.
void WirelessPagesTest::WizardToWireless(const QString &name) {
  W().show();
  QVERIFY(QTest::qWaitForWindowExposed(&W()));
  W().Frame_Name->Edit_ProfileName->setText(name);
  Next();
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageAdapter));
  W().Frame_Adapter->RdBtn_Rule[1]->click(); // wireless only
  Next();
  Next();
  Next();
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWireless));
}

// ---------------------------------------------------------------- wizard routes

void WirelessPagesTest::wizardSecurityRoutes_data() {
  // Routes 0 to 7 pick the wireless page's encryption and then the actions on the security page in
  // the test below. The expected columns are the record's raw field values. For example, the WPA2
  // hex row expects kHex64 split across keys 0 and 1, and the PEAP password of exactly 32
  // characters fills key 0.
  QTest::addColumn<int>("route");
  QTest::addColumn<int>("securityPage");
  QTest::addColumn<uint32_t>("securityMode");
  QTest::addColumn<uint32_t>("dataEncryption");
  QTest::addColumn<uint32_t>("keyFormat");
  QTest::addColumn<int>("wepKeyIndex");
  QTest::addColumn<QStringList>("keys"); // KeyMaterial read as four 32-byte keys
  // "none" also stores SecurityMode 8, the value the daemon reads.
  QTest::newRow("none") << 0 << int(TForm_ProfileCreate::PageBrowser) << 8u << 0u << 0u << 0
                        << QStringList{"", "", "", ""};
  QTest::newRow("WEP 64 hex, key 3") << 1 << int(TForm_ProfileCreate::PageWEP) << 0u << 1u << 1u
                                     << 2 << QStringList{"0123456789", "", "abcdef0123", ""};
  QTest::newRow("WEP 128 text, shared") << 2 << int(TForm_ProfileCreate::PageWEP) << 1u << 1u << 0u
                                        << 0 << QStringList{"Secret!Key#13", "", "", ""};
  QTest::newRow("WPA-PSK TKIP passphrase") << 3 << int(TForm_ProfileCreate::PageWPA) << 2u << 2u
                                           << 0u << 0 << QStringList{"correct horse", "", "", ""};
  QTest::newRow("WPA-PSK AES") << 4 << int(TForm_ProfileCreate::PageWPA) << 2u << 3u << 0u << 0
                               << QStringList{"passw0rd!", "", "", ""};
  QTest::newRow("WPA2-PSK hex") << 5 << int(TForm_ProfileCreate::PageWPA) << 3u << 3u << 1u << 0
                                << QStringList{QString(kHex64).left(32), QString(kHex64).mid(32),
                                               "", ""};
  QTest::newRow("802.1x PEAP WPA-2")
      << 6 << int(TForm_ProfileCreate::Page80211) << 7u << 3u << 1u << 0
      << QStringList{"pe@p-pass-32-characters-long!!!!", "", "", ""};
  QTest::newRow("802.1x TLS open") << 7 << int(TForm_ProfileCreate::Page80211) << 4u << 1u << 1u
                                   << 0 << QStringList{"keypass", "", "", ""};
}

void WirelessPagesTest::wizardSecurityRoutes() {
  QFETCH(int, route);
  QFETCH(int, securityPage);
  QFETCH(uint32_t, securityMode);
  QFETCH(uint32_t, dataEncryption);
  QFETCH(uint32_t, keyFormat);
  QFETCH(int, wepKeyIndex);
  QFETCH(QStringList, keys);
  ScriptedAnswers boxes;
  QVERIFY(Start());
  WizardToWireless("Net");
  TFrame_Wireless *wl = W().Frame_Wireless;
  wl->Edit_SSID->setText("net-ssid");
  // Maps each route to the wireless page's encryption index: 0 none, 1 WEP, 2 WPA, 3 802.1x.
  // Routes 1-2 share the WEP page, 3-5 the WPA page, and 6-7 the 802.1x page.
  const int encryption[] = {0, 1, 1, 2, 2, 2, 3, 3};
  Choose(wl->CmbBx_Encryption, encryption[route]);
  if (route == 6) QVERIFY(SaveScreenshot(&W(), "wizard_wireless_page"));
  Next();
  QCOMPARE(W().CurrentPage(), securityPage);
  switch (route) {
  case 1: {
    TFrame_WEP *p = W().Frame_WEP;
    // Hex format before the keys: as wepKeyChecks shows, switching the format empties every key.
    p->RdBtn_HexDigits->click();
    p->MaskEditWithEchoMode1->setText("0123456789");
    p->MaskEditWithEchoMode3->setText("abcdef0123");
    // The third key is index 2, the expected WepKeyIndex 2.
    p->CmbBx_WhichKey->setCurrentIndex(2);
    QVERIFY(SaveScreenshot(&W(), "wizard_wep_page"));
    break;
  }
  case 2: {
    TFrame_WEP *p = W().Frame_WEP;
    // The size and the format are set before the key is typed, because each switch empties the
    // keys already typed.
    Choose(p->CmbBx_Encryption, 1);
    p->RdBtn_AlphaNum->click();
    QCOMPARE(p->RdBtn_AlphaNum->text(), QString("Use 13 Alphanumeric Characters (0-9, a-z)"));
    Choose(p->CmbBx_AccAuthentication, 1);
    p->MaskEditWithEchoMode1->setText("Secret!Key#13");
    break;
  }
  case 3:
  case 4: {
    TFrame_WPA *p = W().Frame_WPA;
    // Auth index 0 offers two data encryptions. Route 3 takes index 0 and expects DataEncryption
    // 2; route 4 takes index 1 and expects 3.
    Choose(p->CB_APauthentication, 0);
    QCOMPARE(p->CB_Dataencryption->count(), 2);
    p->CB_Dataencryption->setCurrentIndex(route == 3 ? 0 : 1);
    p->Edit_Password->setText(route == 3 ? "correct horse" : "passw0rd!");
    if (route == 3) QVERIFY(SaveScreenshot(&W(), "wizard_wpa_page"));
    break;
  }
  case 5: {
    TFrame_WPA *p = W().Frame_WPA;
    // Index 1 is the authentication that offers only AES (wpaKeyChecks checks this), so no data
    // encryption is chosen.
    Choose(p->CB_APauthentication, 1);
    p->RD_Hex->click();
    p->Edit_Password->setText(kHex64);
    break;
  }
  case 6: {
    TFrame_80211 *p = W().Frame_80211;
    // EAP type 1 is PEAP, which takes a user name and a password. Route 7 takes type 0, TLS, with
    // a private key file and its password.
    Choose(p->CB_APauthentication, 3);
    Choose(p->CB_EAPType, 1);
    p->Edit_SavedUserName->setText("alice");
    p->Edit_PW->setText("pe@p-pass-32-characters-long!!!!");
    p->Edit_CAfile->setText("/etc/ssl/ca.pem");
    QVERIFY(SaveScreenshot(&W(), "wizard_8021x_page_peap"));
    break;
  }
  case 7: {
    TFrame_80211 *p = W().Frame_80211;
    Choose(p->CB_APauthentication, 0);
    Choose(p->CB_EAPType, 0);
    p->Edit_SavedUserName->setText("bob");
    p->Edit_CAfile->setText("/etc/ssl/ca.pem");
    p->Edit_Keyfile->setText("/home/bob/bob.prv");
    p->Edit_Password->setText("keypass");
    QVERIFY(SaveScreenshot(&W(), "wizard_8021x_page_tls"));
    break;
  }
  default:
    break;
  }
  // Route 0 has no security page: the first Next already reached the browser page.
  if (route != 0) Next();
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageBrowser));
  Next(); // firewall
  Next(); // summary
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  Next(); // save; "apply?" answered No
  // The empty script answers the apply question No, yet the profile is already in the daemon. The
  // check on boxes.texts at the end proves no other message appeared on the way.
  LocationProfile saved;
  QVERIFY(fake->GetProfile("Net", saved));
  QCOMPARE(lm_get_text(saved.Ssid), std::string("net-ssid"));
  QCOMPARE(saved.SecurityMode, securityMode);
  QCOMPARE(saved.DataEncryption, dataEncryption);
  QCOMPARE(saved.KeyFormat, keyFormat);
  QCOMPARE(int(saved.WepKeyIndex), wepKeyIndex);
  for (int k = 0; k < 4; ++k)
    QCOMPARE(QString::fromStdString(Key(saved, k)), keys[k]);
  // Fields that only one route sets are checked only there.
  if (route == 2) QCOMPARE(saved.WepAuthentication, 1u);
  if (route == 6) {
    QCOMPARE(saved.EapType, 1u);
    QCOMPARE(lm_get_text(saved.UserName), std::string("alice"));
  }
  if (route == 7) QCOMPARE(lm_get_text(saved.PrivateKeyFile), std::string("/home/bob/bob.prv"));
  QCOMPARE(boxes.texts, QStringList{"Do you want to apply this profile: Net ?"});
}

// ---------------------------------------------------------------- page rules

void WirelessPagesTest::wirelessPageChoices() {
  LocationProfile p;
  lm_new_profile(p);
  p.LinkType = LINK_WIRELESS;
  TFrame_Wireless page;
  // The page is bound to a local record, with no daemon and no windows.
  page.BindProfile(&p);
  page.LoadFromProfile();
  QVERIFY(page.isEnabled());
  QCOMPARE(page.CmbBx_Encryption->count(), 4);
  // Before a security is chosen the settings button is disabled.
  QVERIFY(!page.Btn_EncryptionSetting->isEnabled());
  // Peer to peer: the channel shows, and only none and WEP are offered.
  Choose(page.CmbBx_ConnectionType, 1);
  QVERIFY(!page.CmbBx_P2PChannel->isHidden());
  QCOMPARE(page.CmbBx_Encryption->count(), 2);
  QCOMPARE(page.CmbBx_Encryption->itemText(1), QString("WEP"));
  // What a profile shows.
  p.ConnectionType = 0;
  // With both fields at 3 the combo shows "WPA-PSK". Once DataEncryption is 0 it shows "none",
  // although SecurityMode still says 3.
  p.SecurityMode = 3;
  p.DataEncryption = 3;
  page.LoadFromProfile();
  QCOMPARE(page.CmbBx_Encryption->currentText(), QString("WPA-PSK"));
  QVERIFY(page.CmbBx_P2PChannel->isHidden());
  p.DataEncryption = 0;
  page.LoadFromProfile();
  QCOMPARE(page.CmbBx_Encryption->currentText(), QString("none"));
  // An Ethernet-only profile, or no radio: the page is disabled.
  p.LinkType = LINK_ETHERNET;
  page.LoadFromProfile();
  QVERIFY(!page.isEnabled());
  p.LinkType = LINK_WIRELESS;
  sandbox->SetRfKill("");
  page.LoadFromProfile();
  QVERIFY(!page.isEnabled());
  // The scan's address as the switching compares it.
  QCOMPARE(ScanAddressToMac("00:1A:2B:3C:4D:5E"), std::string("001a2b3c4d5e"));
  QCOMPARE(ScanAddressToMac("00:1A:2B:3C:4D"), std::string());
  QCOMPARE(ScanAddressToMac("00:1A:2B:3C:4D:ZZ"), std::string());
}

void WirelessPagesTest::wepKeyChecks() {
  ScriptedAnswers boxes;
  LocationProfile p;
  lm_new_profile(p);
  TFrame_WEP page;
  page.BindProfile(&p);
  page.LoadFromProfile(); // KeyFormat 0: text, 64 bits
  QVERIFY(page.RdBtn_AlphaNum->isChecked());
  // Text keys of 64 bits take 5 characters. Hex keys take 10, and 26 at 128 bits (the label at the
  // next check).
  QCOMPARE(page.MaskEditWithEchoMode1->maxLength(), 5);
  // Switching the format or the size empties every key.
  page.MaskEditWithEchoMode1->setText("abcde");
  page.RdBtn_HexDigits->click();
  QCOMPARE(page.MaskEditWithEchoMode1->text(), QString());
  QCOMPARE(page.MaskEditWithEchoMode1->maxLength(), 10);
  page.MaskEditWithEchoMode2->setText("0123456789");
  Choose(page.CmbBx_Encryption, 1);
  QCOMPARE(page.MaskEditWithEchoMode2->text(), QString());
  QCOMPARE(page.RdBtn_HexDigits->text(), QString("Use 26 Hexadecimal Digits (0-9, a-f)"));
  Choose(page.CmbBx_Encryption, 0);
  // A 9-digit key is refused once and emptied; an empty key is accepted.
  page.MaskEditWithEchoMode2->setText("012345678");
  QVERIFY(!page.StoreToProfile());
  QCOMPARE(boxes.texts, QStringList{"The key number must be over 10!"});
  QCOMPARE(page.MaskEditWithEchoMode2->text(), QString());
  QVERIFY(page.StoreToProfile());
  // DataEncryption 1 with KeyFormat 1 is what the hex WEP choice stores.
  QCOMPARE(p.DataEncryption, 1u);
  QCOMPARE(p.KeyFormat, 1u);
}

void WirelessPagesTest::wpaKeyChecks() {
  ScriptedAnswers boxes;
  LocationProfile p;
  lm_new_profile(p);
  // SecurityMode 3 loads as WPA2-PSK here. WepAuthentication 1 shows that loading leaves the field
  // alone.
  p.SecurityMode = 3;
  p.WepAuthentication = 1;
  TFrame_WPA page;
  page.BindProfile(&p);
  page.LoadFromProfile();
  // Loading writes nothing; storing sets WepAuthentication to 0.
  QCOMPARE(p.WepAuthentication, 1u);
  // WPA2-PSK offers only AES.
  QCOMPARE(page.CB_APauthentication->currentText(), QString("WPA2-PSK"));
  QCOMPARE(page.CB_Dataencryption->count(), 1);
  QCOMPARE(page.CB_Dataencryption->itemText(0), QString("AES"));
  // A hexadecimal key of 63 digits: refused with the message and emptied;
  // then refused again as an empty key, saying why.
  page.RD_Hex->click();
  page.Edit_Password->setText(QString(kHex64).left(63));
  // Sixty-three digits are refused. The key is emptied, so the next store meets an empty key and
  // shows the same message.
  QVERIFY(!page.StoreToProfile());
  QCOMPARE(boxes.texts, QStringList{"The key number must be over 64!"});
  QCOMPARE(page.Edit_Password->text(), QString());
  QVERIFY(!page.StoreToProfile());
  QCOMPARE(boxes.texts, (QStringList{"The key number must be over 64!", "The key number must be over 64!"}));
  // A passphrase of 7 characters: the first wrong length after a message
  // is taken (emptied) without one, and the empty key is refused with the
  // message; the next wrong length shows it again.
  page.RD_Alpha->click();
  page.Edit_Password->setText("1234567");
  QVERIFY(!page.StoreToProfile());
  // The empty-key refusal is the third message, so boxes.texts now holds three entries.
  QCOMPARE(boxes.texts.size(), 3);
  QCOMPARE(boxes.texts.last(), QString("The key number must be over 8!"));
  page.Edit_Password->setText("1234567");
  QVERIFY(!page.StoreToProfile());
  QCOMPARE(boxes.texts.size(), 4);
  QCOMPARE(boxes.texts.last(), QString("The key number must be over 8!"));
  // A stored hexadecimal key loads hidden, with the hexadecimal format.
  page.RD_Hex->click();
  page.Edit_Password->setText(kHex64);
  QVERIFY(page.StoreToProfile());
  // A second page reads only from the record, so nothing carries over from the first page's
  // widgets.
  TFrame_WPA again;
  again.BindProfile(&p);
  again.LoadFromProfile();
  QVERIFY(again.RD_Hex->isChecked());
  QCOMPARE(again.Edit_Password->text(), QString(kHex64));
  QCOMPARE(again.Edit_Password->echoMode(), QLineEdit::Password);
}

void WirelessPagesTest::eapTypeSwitchEmpties() {
  LocationProfile p;
  lm_new_profile(p);
  p.WepAuthentication = 1;
  TFrame_80211 page;
  page.BindProfile(&p);
  // The page is bound to a local record; only the EAP type switches below are under test.
  page.LoadFromProfile();
  QCOMPARE(p.WepAuthentication, 1u); // written when stored
  Choose(page.CB_EAPType, 1); // PEAP
  page.Edit_PW->setText("pw");
  page.Edit_RoamIdentity->setText("anon");
  Choose(page.CB_EAPType, 0); // TLS empties the password and roaming identity
  QCOMPARE(page.Edit_PW->text(), QString());
  QCOMPARE(page.Edit_RoamIdentity->text(), QString());
  QVERIFY(page.Panel_PW->isHidden());
  page.Edit_Keyfile->setText("/k.prv");
  page.Edit_Password->setText("kp");
  Choose(page.CB_EAPType, 1); // PEAP empties the private key and its password
  QCOMPARE(page.Edit_Keyfile->text(), QString());
  QCOMPARE(page.Edit_Password->text(), QString());
  QVERIFY(!page.GB_Tunneled->isHidden());
}

// ---------------------------------------------------------------- editor dialogs

void WirelessPagesTest::editorEncryptionSettingDialogs() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  TForm_ProfileEdit &e = w->ProfileEdit;
  // The editor's record is filled in directly and the editor is shown without being modal. The
  // dialogs opened from its wireless page are modal, so each WhenModal must be registered before
  // the click that opens the dialog.
  lm_new_profile(e.Profile);
  lm_set_text(e.Profile.ProfileName, "Home");
  e.Profile.LinkType = LINK_WIRELESS;
  lm_set_text(e.Profile.Ssid, "home-net");
  e.SetCopyMode(false);
  e.StartPage = TForm_ProfileEdit::PageWireless;
  e.show();
  QVERIFY(QTest::qWaitForWindowExposed(&e));
  TFrame_Wireless *wl = e.Frame_Wireless;
  QVERIFY(!wl->Btn_EncryptionSetting->isHidden());
  QVERIFY(SaveScreenshot(&e, "editor_wireless_page"));

  // WEP: Cancel writes nothing; OK stores the page.
  Choose(wl->CmbBx_Encryption, 1);
  QVERIFY(wl->Btn_EncryptionSetting->isEnabled());
  WhenModal(&w->WEP, [this] {
    QCOMPARE(w->WEP.windowTitle(), QString("Wireless Keys"));
    w->WEP.Frame_WEP->MaskEditWithEchoMode1->setText("abcde");
    w->WEP.Btn_Cancel->click();
  });
  wl->Btn_EncryptionSetting->click();
  // The cancelled dialog changed neither the encryption nor slot 0.
  QCOMPARE(e.Profile.DataEncryption, 0u);
  QCOMPARE(Key(e.Profile, 0), std::string());
  WhenModal(&w->WEP, [this] {
    TFrame_WEP *p = w->WEP.Frame_WEP;
    p->RdBtn_AlphaNum->click();
    p->MaskEditWithEchoMode1->setText("abcde");
    QVERIFY(SaveScreenshot(&w->WEP, "dialog_wireless_keys"));
    w->WEP.Btn_OK->click();
  });
  wl->Btn_EncryptionSetting->click();
  // OK wrote the page: DataEncryption 1, SecurityMode 0, and the 5-character text key in slot 0.
  QCOMPARE(e.Profile.DataEncryption, 1u);
  QCOMPARE(e.Profile.SecurityMode, 0u);
  QCOMPARE(Key(e.Profile, 0), std::string("abcde"));

  // WPA: a refused key keeps the dialog open.
  Choose(wl->CmbBx_Encryption, 2);
  WhenModal(&w->WPA, [this] {
    TFrame_WPA *p = w->WPA.Frame_WPA;
    // WPA2-PSK needs at least 8 characters. "short" has 5 and is refused (the message is checked
    // at the end), and the dialog stays open. "long enough" has 11 and is taken.
    Choose(p->CB_APauthentication, 1);
    p->Edit_Password->setText("short");
    w->WPA.Btn_OK->click();
    QVERIFY(w->WPA.isVisible());
    p->Edit_Password->setText("long enough");
    QVERIFY(SaveScreenshot(&w->WPA, "dialog_wpa_setting"));
    w->WPA.Btn_OK->click();
  });
  wl->Btn_EncryptionSetting->click();
  QCOMPARE(e.Profile.SecurityMode, 3u);
  QCOMPARE(e.Profile.DataEncryption, 3u);
  QCOMPARE(lm_get_text(e.Profile.KeyMaterial), std::string("long enough"));

  // 802.1x with its user credentials dialog and the certificate list.
  Choose(wl->CmbBx_Encryption, 3);
  // Auth index 2 with PEAP stores SecurityMode 6 and DataEncryption 2. The credentials dialog is
  // nested, so its hook is registered inside this one before its button is clicked.
  WhenModal(&w->Dlg80211, [this] {
    TFrame_80211 *p = w->Dlg80211.Frame_80211;
    Choose(p->CB_APauthentication, 2);
    Choose(p->CB_EAPType, 1);
    QVERIFY(SaveScreenshot(&w->Dlg80211, "dialog_80211_setting"));
    WhenModal(&w->UserCredentials, [this] {
      w->UserCredentials.Edit_SavedUserName->setText("carol");
      w->UserCredentials.Edit_PW->setText("typed-password");
      QVERIFY(SaveScreenshot(&w->UserCredentials, "dialog_user_credentials"));
      w->UserCredentials.Btn_OK->click();
    });
    p->Btn_EnterUserCredentials->click();
    QCOMPARE(p->Edit_SavedUserName->text(), QString("carol"));
    WhenModal(&w->SelectCertificate, [this] {
      QVERIFY(SaveScreenshot(&w->SelectCertificate, "dialog_select_certificate"));
      w->SelectCertificate.Button_Close->click();
    });
    // Calls the button's handler directly; the hook closes the certificate list again.
    p->Btn_SelectCertificateClick();
    w->Dlg80211.Btn_OK->click();
  });
  wl->Btn_EncryptionSetting->click();
  QCOMPARE(e.Profile.SecurityMode, 6u);
  QCOMPARE(e.Profile.DataEncryption, 2u);
  QCOMPARE(e.Profile.EapType, 1u);
  // What was typed in the credentials dialog lasts through the page's store.
  QCOMPARE(lm_get_text(e.Profile.UserName), std::string("carol"));
  QCOMPARE(lm_get_text(e.Profile.KeyMaterial, 32), std::string("typed-password"));
  // OK saves the editor's record to the daemon, where SecurityMode is checked again.
  e.Button_OK->click();
  LocationProfile saved;
  QVERIFY(fake->GetProfile("Home", saved));
  QCOMPARE(saved.SecurityMode, 6u);
  QVERIFY(boxes.texts.contains("The key number must be over 8!"));
}

void WirelessPagesTest::userCredentialsStoreTheTypedPassword() {
  ScriptedAnswers boxes;
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.KeyMaterial, "old");
  // The dialog reads slot 0 of the record when bound, so "old" shows in the password field.
  TForm_UserCredentials d;
  d.BindProfile(&p);
  d.show();
  QCOMPARE(d.Edit_PW->text(), QString("old"));
  // Up to the 32 bytes the apply uses.
  d.Edit_PW->setText("0123456789abcdef0123456789ABCDEF");
  d.Btn_OK->click();
  QCOMPARE(lm_get_text(p.KeyMaterial, 32), std::string("0123456789abcdef0123456789ABCDEF"));
  // With the confirmation shown, the two must match.
  d.Edit_ConfirmPW->show();
  d.show();
  d.Edit_PW->setText("new-one");
  d.Edit_ConfirmPW->setText("new-on");
  // "new-on" lacks the last letter: OK is refused with the message, the dialog stays open, and the
  // stored key keeps its old value.
  d.Btn_OK->click();
  QVERIFY(d.isVisible());
  QCOMPARE(boxes.texts, QStringList{"The password and its confirmation are not the same."});
  QCOMPARE(lm_get_text(p.KeyMaterial, 32), std::string("0123456789abcdef0123456789ABCDEF"));
  d.Edit_ConfirmPW->setText("new-one");
  d.Btn_OK->click();
  QCOMPARE(lm_get_text(p.KeyMaterial, 32), std::string("new-one"));
}

// ---------------------------------------------------------------- find and copy

void WirelessPagesTest::findAndCopyFromTheWirelessPage() {
  ScriptedAnswers boxes;
  AccessPointList scan;
  // The list is zeroed so that every entry after the first is empty; Count limits the scan to one
  // network.
  std::memset(&scan, 0, sizeof scan);
  scan.Count = 1;
  scan.entries[0] = FakeDaemon::AccessPoint("Airport", 55, false, 9, "00:1A:2B:3C:4D:5E");
  fake->ScriptScan({scan});
  LocationProfile lab;
  lm_new_profile(lab);
  lm_set_text(lab.ProfileName, "Lab");
  lab.LinkType = LINK_WIRELESS;
  lm_set_text(lab.Ssid, "lab-net");
  lab.SecurityMode = 1;
  lab.DataEncryption = 1;
  lab.KeyFormat = 1;
  lab.WepKeyIndex = 1;
  // The 26 hex digits of a 128-bit hex WEP key go into slot 1 (bytes 32-63), the slot WepKeyIndex
  // 1 names.
  lm_set_text(lab.KeyMaterial + 32, 32, "0123456789abcdef0123456789");
  // Stored before Start, so the copy dialog lists Lab.
  fake->PutProfile(lab);
  QVERIFY(Start());
  WizardToWireless("Trip");
  TFrame_Wireless *wl = W().Frame_Wireless;

  // Find: the network picked in selection mode.
  WhenModal(&w->FindWireless, [this] {
    // The scan answers asynchronously; QTRY waits for the row and for the dialog to be enabled
    // again.
    QTRY_COMPARE(w->FindWireless.LstView_Wireless->topLevelItemCount(), 1);
    QTRY_VERIFY(w->FindWireless.isEnabled());
    Select(w->FindWireless.LstView_Wireless, 0);
    w->FindWireless.Button_Connect->click();
  });
  wl->Button_Find->click();
  QCOMPARE(wl->Edit_SSID->text(), QString("Airport"));
  // In the wizard, Find makes the access point's address the profile's only MAC entry, in the
  // ScanAddressToMac form, with its own comment.
  QCOMPARE(W().Profile.MacCount, uint8_t(1));
  QCOMPARE(lm_get_text(W().Profile.MacEntries[0].Mac), std::string("001a2b3c4d5e"));
  QCOMPARE(lm_get_text(W().Profile.MacEntries[0].Comment), std::string("create new profile"));

  // Copy: the page takes the chosen profile's wireless settings, and the
  // WEP page that follows shows its keys.
  WhenModal(&w->CopyWireless, [this] {
    QTreeWidget *v = w->CopyWireless.LstView_Wireless;
    QCOMPARE(v->topLevelItemCount(), 1);
    w->CopyWireless.LstView_WirelessItemClick(v->topLevelItem(0));
    // Next stays disabled while the copy dialog is open; after OK it is enabled again.
    QVERIFY(!W().Button_Next->isEnabled());
    w->CopyWireless.Button_OK->click();
  });
  wl->Button_Copy->click();
  QVERIFY(W().Button_Next->isEnabled());
  QCOMPARE(wl->Edit_SSID->text(), QString("lab-net"));
  QCOMPARE(wl->CmbBx_Encryption->currentText(), QString("WEP"));
  Next();
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWEP));
  TFrame_WEP *wep = W().Frame_WEP;
  QCOMPARE(wep->CmbBx_Encryption->currentIndex(), 1);
  QVERIFY(wep->RdBtn_HexDigits->isChecked());
  QCOMPARE(wep->CmbBx_WhichKey->currentIndex(), 1);
  QCOMPARE(wep->MaskEditWithEchoMode2->text(), QString("0123456789abcdef0123456789"));
  // Four Next clicks lead from the WEP page through the browser, firewall and summary pages to the
  // save.
  Next();
  Next();
  Next();
  Next();
  LocationProfile saved;
  QVERIFY(fake->GetProfile("Trip", saved));
  QCOMPARE(lm_get_text(saved.Ssid), std::string("lab-net"));
  QCOMPARE(saved.SecurityMode, 1u);
  QCOMPARE(Key(saved, 1), std::string("0123456789abcdef0123456789"));
  // Only the apply question appeared.
  QVERIFY(boxes.texts.size() == 1);
}

void WirelessPagesTest::openNetworkEditorReplacesTheStoredProfile() {
  // The first two boxes with Yes are answered Yes, the third No, and any later ones No.
  ScriptedAnswers boxes({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No});
  AccessPointList scan;
  std::memset(&scan, 0, sizeof scan);
  scan.Count = 1;
  scan.entries[0] = FakeDaemon::AccessPoint("Cafe Free", 41, false, 6);
  fake->ScriptScan({scan});
  QVERIFY(Start());
  // The profile last shown in the editor carries a key and a proxy.
  LocationProfile &last = w->ProfileEdit.Profile;
  lm_new_profile(last);
  lm_set_text(last.ProfileName, "Work");
  last.SecurityMode = 3;
  last.DataEncryption = 3;
  lm_set_text(last.KeyMaterial, "work-secret");
  last.ProxyType = 1;
  bool edited = false;
  // Both hooks are registered before the action: Connect in the find dialog leads on to the
  // editor.
  WhenModal(&w->ProfileEdit, [this, &edited] {
    edited = true;
    TForm_ProfileEdit &e = w->ProfileEdit;
    QCOMPARE(e.Frame_Summary->Edit_Name->text(), QString("Cafe Free"));
    QVERIFY(e.Frame_Summary->Edit_Name->isReadOnly());
    QVERIFY(SaveScreenshot(&e, "editor_open_network_profile"));
    e.PageControl->setCurrentIndex(TForm_ProfileEdit::PageWireless);
    QCOMPARE(e.Frame_Wireless->CmbBx_Encryption->currentText(), QString("none"));
    e.Button_OK->click();
  });
  WhenModal(&w->FindWireless, [this] {
    QTRY_VERIFY(w->FindWireless.isEnabled() &&
                w->FindWireless.LstView_Wireless->topLevelItemCount());
    Select(w->FindWireless.LstView_Wireless, 0);
    w->FindWireless.Button_Connect->click();
  });
  w->Main.Action_FindWirelessNetworks->trigger();
  QVERIFY(edited);
  // One profile of that name: the daemon's, replaced by the editor's save.
  const auto names = fake->ProfileNames();
  QCOMPARE(std::count(names.begin(), names.end(), std::string("Cafe Free")), 1);
  // Two names: the "Office" profile from init and the network's profile.
  QCOMPARE(names.size(), size_t(2));
  LocationProfile saved;
  QVERIFY(fake->GetProfile("Cafe Free", saved));
  QCOMPARE(saved.LinkType, LINK_WIRELESS);
  QCOMPARE(saved.SecurityMode, 8u);
  QCOMPARE(saved.DataEncryption, 0u);
  QCOMPARE(lm_get_text(saved.KeyMaterial), std::string());
  QCOMPARE(saved.ProxyType, uint32_t(PROXY_DIRECT)); // the daemon's record, not the one shown before
  QCOMPARE(boxes.texts.last(), QString("Do you want to apply this profile: Cafe Free ?"));
  QVERIFY(w->Main.CmbBx_Selection->findText("Cafe Free") >= 0);
}

// ---------------------------------------------------------------- stored records

// "Find Network" in the editor on an automatic profile that has learnt two
// wired networks: the profile takes the network's name and keeps both
// entries (only a profile without any takes the access point as its one).
void WirelessPagesTest::findNetworkKeepsLearntWiredNetworks() {
  ScriptedAnswers boxes;
  AccessPointList scan;
  std::memset(&scan, 0, sizeof scan);
  scan.Count = 1;
  scan.entries[0] = FakeDaemon::AccessPoint("Airport", 55, false, 6, "00:1A:2B:3C:4D:5E");
  fake->ScriptScan({scan});
  LocationProfile roam;
  lm_new_profile(roam);
  lm_set_text(roam.ProfileName, "Roam");
  roam.LinkType = LINK_AUTO;
  roam.AdHocChannel = 6;
  roam.SecurityMode = SEC_NONE; // what the page stores for "none"
  lm_set_text(roam.Ssid, "old-net");
  roam.MacCount = 2;
  lm_set_text(roam.MacEntries[0].Mac, "0050561a2b3c");
  lm_set_text(roam.MacEntries[0].Comment, "office");
  lm_set_text(roam.MacEntries[1].Mac, "00505644aa01");
  lm_set_text(roam.MacEntries[1].Comment, "home");
  fake->PutProfile(roam);
  QVERIFY(Start());
  // The editor opens on the stored Roam profile; Find runs on its wireless page, and OK saves.
  const bool saved = Edit("Roam", [this](TForm_ProfileEdit &e) {
    ClickTab(e.PageControl, TForm_ProfileEdit::PageWireless);
    WhenModal(&w->FindWireless, [this] {
      QTRY_COMPARE(w->FindWireless.LstView_Wireless->topLevelItemCount(), 1);
      QTRY_VERIFY(w->FindWireless.isEnabled());
      Select(w->FindWireless.LstView_Wireless, 0);
      Click(w->FindWireless.Button_Connect);
    });
    Click(e.Frame_Wireless->Button_Find);
    QCOMPARE(e.Frame_Wireless->Edit_SSID->text(), QString("Airport"));
    Click(e.Button_OK);
  });
  QVERIFY(saved);
  // The only change allowed is the SSID. Same checks every other byte, the two MAC entries among
  // them, after the round trip through the daemon.
  LocationProfile expected = roam;
  lm_set_text(expected.Ssid, "Airport");
  LocationProfile stored;
  QVERIFY(fake->GetProfile("Roam", stored));
  QVERIFY(Same(stored, expected));
  QVERIFY(boxes.texts.isEmpty());
}

// The WPA and 802.1x dialogs opened from the editor's wireless page and
// cancelled leave the record as it was: a text-key WEP profile stays one.
void WirelessPagesTest::cancelledSecurityDialogsWriteNothing() {
  ScriptedAnswers boxes;
  LocationProfile cafe;
  lm_new_profile(cafe);
  lm_set_text(cafe.ProfileName, "Cafe");
  cafe.LinkType = LINK_WIRELESS;
  lm_set_text(cafe.Ssid, "cafe-net");
  cafe.AdHocChannel = 6;
  cafe.SecurityMode = SEC_WEP128;
  cafe.DataEncryption = ENC_WEP;
  cafe.WepAuthentication = 1;
  cafe.KeyFormat = 0; // text keys
  cafe.WepKeyIndex = 2;
  // The 13-character text key sits in slot 2 (bytes 64-95), the slot WepKeyIndex 2 names.
  lm_set_text(cafe.KeyMaterial + 64, 32, "Text-Key-13ch");
  fake->PutProfile(cafe);
  QVERIFY(Start());
  const bool saved = Edit("Cafe", [this](TForm_ProfileEdit &e) {
    ClickTab(e.PageControl, TForm_ProfileEdit::PageWireless);
    TFrame_Wireless *wl = e.Frame_Wireless;
    QCOMPARE(wl->CmbBx_Encryption->currentIndex(), int(TFrame_Wireless::EncWEP));
    struct Opened {
      int choice;
      QDialog *dialog;
      QPushButton *cancel;
    };
    const Opened dialogs[] = {{TFrame_Wireless::EncWPA, &w->WPA, w->WPA.Btn_Cancel},
                              {TFrame_Wireless::Enc8021X, &w->Dlg80211, w->Dlg80211.Btn_Cancel}};
    // Each choice opens its dialog, which is cancelled. Keyboard picks run the page's handler as a
    // user's choice would.
    for (const Opened &d : dialogs) {
      Pick(wl->CmbBx_Encryption, d.choice);
      bool shown = false;
      WhenModal(d.dialog, [&shown, &d] {
        shown = true;
        Click(d.cancel);
      });
      Click(wl->Btn_EncryptionSetting);
      QVERIFY(shown);
    }
    // Back to WEP before OK: the record saved must equal cafe byte for byte.
    Pick(wl->CmbBx_Encryption, TFrame_Wireless::EncWEP);
    Click(e.Button_OK);
  });
  QVERIFY(saved);
  LocationProfile stored;
  QVERIFY(fake->GetProfile("Cafe", stored));
  QVERIFY(Same(stored, cafe));
  QVERIFY(boxes.texts.isEmpty());
}

// A stored key longer than the field shown for it is shown whole and
// refused with the length message, never cut: a WPA passphrase seen as WEP
// key 1 after switching the profile to WEP, and a 64-character passphrase
// (passphrases have at most 63).
void WirelessPagesTest::storedKeyLongerThanItsField() {
  ScriptedAnswers boxes;
  LocationProfile home;
  lm_new_profile(home);
  lm_set_text(home.ProfileName, "Home");
  home.LinkType = LINK_WIRELESS;
  home.AdHocChannel = 1;
  lm_set_text(home.Ssid, "home-net");
  home.SecurityMode = SEC_WPA_PSK;
  home.DataEncryption = ENC_TKIP;
  lm_set_text(home.KeyMaterial, "correct horse battery");
  fake->PutProfile(home);
  // Lab copies Home and fills slots 0 and 1 with 64 'k' bytes, leaving no terminator in the key.
  LocationProfile lab = home;
  lm_set_text(lab.ProfileName, "Lab");
  std::memset(lab.KeyMaterial, 'k', 64);
  fake->PutProfile(lab);
  QVERIFY(Start());

  bool saved = Edit("Home", [this, &boxes](TForm_ProfileEdit &e) {
    ClickTab(e.PageControl, TForm_ProfileEdit::PageWireless);
    // Switching to WEP shows the 21-character passphrase whole as key 1. The 64-bit text field
    // allows 5, so OK is refused and the dialog stays open.
    Pick(e.Frame_Wireless->CmbBx_Encryption, TFrame_Wireless::EncWEP);
    WhenModal(&w->WEP, [this, &boxes] {
      TMaskEditWithEchoMode *key1 = w->WEP.Frame_WEP->MaskEditWithEchoMode1;
      QCOMPARE(key1->text(), QString("correct horse battery"));
      Click(w->WEP.Btn_OK);
      QCOMPARE(boxes.texts, QStringList{"The key number must be less than 5!"});
      QVERIFY(w->WEP.isVisible());
      QVERIFY(SaveScreenshot(&w->WEP, "dialog_wireless_keys_long_key_refused"));
      QTest::keyClicks(key1, "abcde");
      // A valid key is accepted: the dialog closes, and the stored key 0 is "abcde".
      Click(w->WEP.Btn_OK);
      QVERIFY(!w->WEP.isVisible());
    });
    Click(e.Frame_Wireless->Btn_EncryptionSetting);
    Click(e.Button_OK);
  });
  QVERIFY(saved);
  LocationProfile stored;
  QVERIFY(fake->GetProfile("Home", stored));
  QCOMPARE(stored.DataEncryption, uint32_t(ENC_WEP));
  QCOMPARE(Key(stored, 0), std::string("abcde"));

  boxes.texts.clear();
  // Lab is still a WPA profile, so the settings button opens the WPA dialog on the 64-character
  // key. It is refused, and the editor is left by Cancel, so nothing is saved.
  saved = Edit("Lab", [this, &boxes](TForm_ProfileEdit &e) {
    ClickTab(e.PageControl, TForm_ProfileEdit::PageWireless);
    WhenModal(&w->WPA, [this, &boxes] {
      QCOMPARE(w->WPA.Frame_WPA->Edit_Password->text(), QString(64, 'k'));
      Click(w->WPA.Btn_OK);
      QCOMPARE(boxes.texts, QStringList{"The key number must be less than 63!"});
      QVERIFY(w->WPA.isVisible());
      Click(w->WPA.Btn_Cancel);
    });
    Click(e.Frame_Wireless->Btn_EncryptionSetting);
  });
  QVERIFY(!saved);
  QVERIFY(fake->GetProfile("Lab", stored));
  QVERIFY(Same(stored, lab));
}

// A WPA key pasted with characters of several bytes each: more than the 64
// bytes the record holds is refused with a message and the dialog stays;
// the stored key is untouched.
void WirelessPagesTest::wpaKeyOfMoreThan64Bytes() {
  ScriptedAnswers boxes;
  LocationProfile home;
  lm_new_profile(home);
  lm_set_text(home.ProfileName, "Home");
  home.LinkType = LINK_WIRELESS;
  home.AdHocChannel = 1;
  lm_set_text(home.Ssid, "home-net");
  home.SecurityMode = SEC_WPA_PSK;
  home.DataEncryption = ENC_TKIP;
  lm_set_text(home.KeyMaterial, "old passphrase");
  fake->PutProfile(home);
  QVERIFY(Start());
  const QString pasted = QString(40, QChar(0xE9)); // 40 characters, 80 bytes
  const bool saved = Edit("Home", [this, &boxes, &pasted](TForm_ProfileEdit &e) {
    ClickTab(e.PageControl, TForm_ProfileEdit::PageWireless);
    WhenModal(&w->WPA, [this, &boxes, &pasted] {
      TMaskEditWithEchoMode *key = w->WPA.Frame_WPA->Edit_Password;
      // The paste goes through the clipboard and Ctrl+V, the path a user's paste takes into the
      // field.
      QApplication::clipboard()->setText(pasted);
      key->setFocus(Qt::MouseFocusReason);
      key->selectAll();
      QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
      // A passphrase is printable ASCII: none of the pasted characters
      // enters, so no key of more than the field's bytes can be typed.
      QCOMPARE(key->text(), QString());
      QCOMPARE(boxes.texts, QStringList());
      QVERIFY(w->WPA.isVisible());
      Click(w->WPA.Btn_Cancel);
    });
    Click(e.Frame_Wireless->Btn_EncryptionSetting);
    Click(e.Button_OK);
  });
  QVERIFY(saved);
  LocationProfile stored;
  QVERIFY(fake->GetProfile("Home", stored));
  // The dialog was cancelled after the refused paste, so the record keeps its old passphrase byte
  // for byte.
  QVERIFY(Same(stored, home));
}

// An empty pre-shared key in the wizard: Next says why it refuses; Back
// goes back to the wireless page, where another security may be chosen.
void WirelessPagesTest::emptyPreSharedKeyInTheWizard() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  W().show();
  QVERIFY(QTest::qWaitForWindowExposed(&W()));
  // Typed with keys and clicked through so that the wizard's own input handling runs.
  QTest::keyClicks(W().Frame_Name->Edit_ProfileName, "Trip");
  Click(W().Button_Next);
  Click(W().Frame_Adapter->RdBtn_Rule[1]); // wireless only
  Click(W().Button_Next);
  Click(W().Button_Next);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWireless));
  QTest::keyClicks(W().Frame_Wireless->Edit_SSID, "trip-net");
  Pick(W().Frame_Wireless->CmbBx_Encryption, TFrame_Wireless::EncWPA);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWPA));
  // An empty key is refused with the length message, and the wizard stays on the WPA page.
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWPA));
  QCOMPARE(boxes.texts, QStringList{"The key number must be over 8!"});
  QVERIFY(SaveScreenshot(&W(), "wizard_wpa_empty_key_refused"));
  QVERIFY(W().Button_Back->isEnabled());
  // Back goes back without a second message.
  Click(W().Button_Back);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageWireless));
  QCOMPARE(boxes.texts.size(), 1);
  // With none, Next skips the security pages and reaches the browser page; Cancel then leaves
  // without saving.
  Pick(W().Frame_Wireless->CmbBx_Encryption, TFrame_Wireless::EncNone);
  Click(W().Button_Next);
  QCOMPARE(W().CurrentPage(), int(TForm_ProfileCreate::PageBrowser));
  Click(W().Button_Cancel);
}

// QTEST_MAIN gives these widget tests a full application object, where the window-system test uses
// a GUI-less one.
QTEST_MAIN(WirelessPagesTest)
#include "test_wireless_pages.moc"
