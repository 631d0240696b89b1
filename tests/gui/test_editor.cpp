// The profile editor against the test daemon over the real bus: Edit from
// the profile manager (OK stores exactly what was changed, Cancel nothing),
// copy mode under a new name and onto an existing one (the overwrite
// question, No and Yes), a refused page check after "Yes" (the editor stays
// visible and usable), leaving a refused page, a failed save, and the
// status pictures' opener with its start page. Screenshots of every page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "FMain.h"
#include "FProfileEdit.h"
#include "TAnimate.h"
#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameSummary.h"
#include "FrameTCP_IP.h"
#include "FrameVPN.h"
#include "profile_test_util.h"

class EditorTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init() { fx = std::make_unique<LmFixture>(); }
  void cleanup() { fx.reset(); }
  void cleanupTestCase() { StopUIProxy(); }

  void editStoresWhatWasChanged();
  void cancelSavesNothing();
  void copyUnderANewName();
  void copyOntoAnExistingName();
  void refusedCheckAfterOverwriteKeepsTheEditorUsable();
  void leavingARefusedPage();
  void failedSave();
  void enterInAnOctetSavesWhatWasTyped();
  void statusPictureOpener();
  void statusPictureStartsFromTheStoredRecord();
  void copyNameFollowsTheWizardRules_data();
  void copyNameFollowsTheWizardRules();
  void copyNameIsCutWhileTyped_data();
  void copyNameIsCutWhileTyped();
  void largeStoredPortKept();

private:
  TForm_ProfileEdit &E() { return fx->w->ProfileEdit; }
  bool Open(const QString &name, bool copy, std::function<void()> inside);
  LocationProfile Stored(const std::string &name) {
    LocationProfile p{};
    (void)fx->fake->GetProfile(name, p);
    return p;
  }
  std::unique_ptr<LmFixture> fx;
};

bool EditorTest::Open(const QString &name, bool copy, std::function<void()> inside) {
  bool ran = false;
  WhenModal(&E(), [&] {
    ran = true;
    inside();
    if (E().isVisible()) Click(E().Button_Cancel);
  });
  TEditorOpening o;
  o.Caption = copy ? "Copy profile" : "Modify profile";
  o.Name = name.toStdString();
  o.CopyMode = copy;
  if (copy) o.ProposedName = TForm_ProfileManager::CopyName(o.Name);
  const bool ok = fx->w->ProfileManager.OpenEditor(o);
  if (!ran) qWarning("the editor did not show");
  return ok;
}

void EditorTest::editStoresWhatWasChanged() {
  Boxes boxes;
  QVERIFY(fx->Start());
  LocationProfile expected = Stored("Office");
  fx->fake->ClearRequests();
  const bool ok = Open("Office", false, [&] {
    QCOMPARE(E().windowTitle(), QString("Modify profile"));
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageGeneral));
    QCOMPARE(E().Frame_Summary->Edit_Name->text(), QString("Office"));
    QVERIFY(E().Frame_Summary->Edit_Name->isReadOnly());
    QCOMPARE(E().Frame_Summary->VirtualStringTree->topLevelItemCount(), 6);
    for (int i = 0; i < TForm_ProfileEdit::PageCount; ++i) {
      E().PageControl->setCurrentIndex(i);
      QVERIFY(SaveScreenshot(&E(), QStringLiteral("editor_page_%1").arg(i)));
    }
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageSecurity);
    Click(E().Frame_Firewall->ChkBx_Firewall);
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageVPN);
    // The VPN check box is shown in the editor.
    QVERIFY(E().Frame_VPN->ChkBx_VPN->isVisible());
    QVERIFY(!E().Frame_VPN->PageControl->isEnabled());
    Click(E().Frame_VPN->ChkBx_VPN);
    QTest::keyClicks(E().Frame_VPN->Edit_VPNProgramPath, QString(200, 'v'));
    QVERIFY(SaveScreenshot(&E(), "editor_vpn_changed"));
    Click(E().Button_OK); // stores the page shown
  });
  QVERIFY(ok);
  QVERIFY(boxes.texts.isEmpty());
  expected.FirewallEnabled = 1;
  expected.VpnEnabled = 1;
  std::memset(expected.VpnProgram, 'v', 127);
  const LocationProfile stored = Stored("Office");
  for (size_t i = 0; i < sizeof stored; ++i)
    if (reinterpret_cast<const char *>(&stored)[i] != reinterpret_cast<const char *>(&expected)[i])
      qWarning("byte %zu: %d, expected %d", i, reinterpret_cast<const char *>(&stored)[i],
               reinterpret_cast<const char *>(&expected)[i]);
  QVERIFY(std::memcmp(&stored, &expected, sizeof stored) == 0);
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 1);
}

void EditorTest::cancelSavesNothing() {
  Boxes boxes;
  QVERIFY(fx->Start());
  const LocationProfile before = Stored("Office");
  fx->fake->ClearRequests();
  const bool ok = Open("Office", false, [&] {
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageSecurity);
    Click(E().Frame_Firewall->ChkBx_Firewall);
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageGeneral);
    Click(E().Button_Cancel);
  });
  QVERIFY(!ok);
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
  const LocationProfile after = Stored("Office");
  QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
}

void EditorTest::copyUnderANewName() {
  Boxes boxes;
  QVERIFY(fx->Start());
  LocationProfile expected = Stored("Office");
  const bool ok = Open("Office", true, [&] {
    QCOMPARE(E().windowTitle(), QString("Copy profile"));
    QVERIFY(!E().Frame_Summary->Edit_Name->isReadOnly());
    QCOMPARE(E().Frame_Summary->Edit_Name->text(), QString("Office2"));
    QVERIFY(SaveScreenshot(&E(), "editor_copy"));
    Click(E().Button_OK);
  });
  QVERIFY(ok);
  QVERIFY(boxes.texts.isEmpty());
  lm_set_text(expected.ProfileName, "Office2");
  const LocationProfile copy = Stored("Office2");
  QVERIFY(std::memcmp(&copy, &expected, sizeof copy) == 0);
  QVERIFY(fx->fake->HasProfile("Office"));
}

void EditorTest::copyOntoAnExistingName() {
  Boxes boxes;
  QVERIFY(fx->Start());
  fx->fake->ClearRequests();
  bool ok = Open("Office", true, [&] {
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageSecurity);
    E().Frame_Summary->Edit_Name->setText("Home");
    boxes.yes = false;
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, QStringList{"Profile Home exist! Overwirte it?"});
    // No: back on the General page with the focus in the name.
    QVERIFY(E().isVisible());
    QVERIFY(E().isEnabled());
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageGeneral));
    QCOMPARE(E().focusWidget(), E().Frame_Summary->Edit_Name);
    QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
    // Yes: saved over the existing profile.
    boxes.yes = true;
    Click(E().Button_OK);
  });
  QVERIFY(ok);
  LocationProfile expected = Stored("Office");
  lm_set_text(expected.ProfileName, "Home");
  const LocationProfile home = Stored("Home");
  QVERIFY(std::memcmp(&home, &expected, sizeof home) == 0);
}

void EditorTest::refusedCheckAfterOverwriteKeepsTheEditorUsable() {
  Boxes boxes;
  boxes.yes = true;
  QVERIFY(fx->Start());
  const LocationProfile home = Stored("Home");
  fx->fake->ClearRequests();
  const bool ok = Open("Office", true, [&] {
    E().Frame_Summary->Edit_Name->setText("Home");
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageTCPIP);
    Click(E().Frame_TCP_IP->RdBtn_SetIP); // 0.0.0.0: refused
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, (QStringList{"Profile Home exist! Overwirte it?", "IP can not be \"0.0.0.0\" !"}));
    QVERIFY(E().isVisible());
    QVERIFY(E().isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), &E());
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageTCPIP));
    QVERIFY(SaveScreenshot(&E(), "editor_overwrite_refused"));
    QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
    Click(E().Button_Cancel);
  });
  QVERIFY(!ok);
  const LocationProfile after = Stored("Home");
  QVERIFY(std::memcmp(&home, &after, sizeof home) == 0);
}

void EditorTest::leavingARefusedPage() {
  Boxes boxes;
  QVERIFY(fx->Start());
  const bool ok = Open("Office", false, [&] {
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageTCPIP);
    Click(E().Frame_TCP_IP->RdBtn_SetIP);
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageVPN);
    // Leaving is allowed; the page's message shows.
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageVPN));
    QCOMPARE(boxes.texts, QStringList{"IP can not be \"0.0.0.0\" !"});
    // Back on the page, OK shows its message and keeps the editor open.
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageTCPIP);
    Click(E().Frame_TCP_IP->RdBtn_SetIP);
    boxes.texts.clear();
    fx->fake->ClearRequests();
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, QStringList{"IP can not be \"0.0.0.0\" !"});
    QVERIFY(E().isVisible());
    QVERIFY(E().isEnabled());
    QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
    // A real address is saved.
    TypeAddress(E().Frame_TCP_IP->Frame_IP, "172.16.0.9", E().Frame_TCP_IP->LstBx_DNS);
    Click(E().Button_OK); // the latch refuses once more, silently
    QVERIFY(E().isVisible());
    Click(E().Button_OK);
  });
  QVERIFY(ok);
  const LocationProfile stored = Stored("Office");
  QCOMPARE(stored.UseDhcp, uint8_t(0));
  QCOMPARE(stored.IpAddress.b[0], uint8_t(172));
  QCOMPARE(stored.SubnetMask.b[0], uint8_t(255));
  QCOMPARE(stored.SubnetMask.b[3], uint8_t(0));
}

// Enter while the focus is still in an address octet presses OK with the
// typed octet committed: the stored address is the one typed.
void EditorTest::enterInAnOctetSavesWhatWasTyped() {
  Boxes boxes;
  QVERIFY(fx->Start());
  LocationProfile expected = Stored("Office");
  const bool ok = Open("Office", false, [&] {
    E().PageControl->setCurrentIndex(TForm_ProfileEdit::PageTCPIP);
    Click(E().Frame_TCP_IP->RdBtn_SetIP);
    TypeAddress(E().Frame_TCP_IP->Frame_NetMask, "255.255.255.0", E().Frame_TCP_IP->LstBx_DNS);
    TFrame_IPControl *ip = E().Frame_TCP_IP->Frame_IP;
    const char *parts[] = {"10", "1", "2", "33"};
    for (int i = 0; i < 4; ++i) {
      ip->Octet(i)->setFocus(Qt::TabFocusReason);
      ip->Octet(i)->selectAll();
      QTest::keyClicks(ip->Octet(i), parts[i]);
    }
    QTest::keyClick(ip->Octet(3), Qt::Key_Return); // still in the last octet
  });
  QVERIFY(ok);
  QVERIFY(boxes.texts.isEmpty());
  expected.UseDhcp = 0;
  expected.AutoDns = 0; // a fixed address takes fixed name servers
  lm_text_to_ip("10.1.2.33", expected.IpAddress);
  lm_text_to_ip("255.255.255.0", expected.SubnetMask);
  const LocationProfile stored = Stored("Office");
  for (size_t i = 0; i < sizeof stored; ++i)
    if (reinterpret_cast<const char *>(&stored)[i] != reinterpret_cast<const char *>(&expected)[i])
      qWarning("byte %zu: %d, expected %d", i, reinterpret_cast<const char *>(&stored)[i],
               reinterpret_cast<const char *>(&expected)[i]);
  QVERIFY(std::memcmp(&stored, &expected, sizeof stored) == 0);
}

void EditorTest::failedSave() {
  Boxes boxes;
  QVERIFY(fx->Start());
  fx->fake->failWith[CMD_SAVEPFILE] = ST_FAILED;
  const bool ok = Open("Office", false, [&] {
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, QStringList{"Error in saving location profile Office!"});
    QVERIFY(E().isVisible());
    QVERIFY(E().isEnabled());
  });
  QVERIFY(!ok);
}

void EditorTest::statusPictureOpener() {
  Boxes boxes;
  QVERIFY(fx->Start());
  // A copy mode left over from an earlier Copy does not stick.
  E().SetCopyMode(true);
  LocationProfile p = Stored("Home");
  for (int page : {int(TForm_ProfileEdit::PageSecurity), int(TForm_ProfileEdit::PageFireFox),
                   int(TForm_ProfileEdit::PageGeneral)}) {
    bool ran = false;
    WhenModal(&E(), [&] {
      ran = true;
      QCOMPARE(E().CurrentPage(), page);
      QVERIFY(E().Frame_Summary->Edit_Name->isReadOnly());
      QCOMPARE(E().CopyMode, uint8_t(0));
      Click(E().Button_Cancel);
    });
    fx->w->Main.Links().EditProfile(lm_get_text(p.ProfileName), page);
    QVERIFY(ran);
  }
  QCOMPARE(E().Frame_Summary->Edit_Name->text(), QString("Home"));
}

// An apply lm did not start itself (automatic switching, locpop, lmctl):
// lm's status is the daemon's notification, whose profile has its keys
// blanked. Each status picture opens the editor on the stored record, so
// OK keeps the stored key; a failed fetch opens nothing.
void EditorTest::statusPictureStartsFromTheStoredRecord() {
  Boxes boxes;
  LocationProfile home{};
  QVERIFY(fx->fake->GetProfile("Home", home));
  lm_set_text(home.Ssid, "Home-net");
  home.SecurityMode = SEC_WPA2_PSK;
  home.DataEncryption = ENC_AES;
  std::memcpy(home.KeyMaterial, "correct horse battery staple", 28);
  fx->fake->PutProfile(home);
  QVERIFY(fx->Start());
  auto status = MakeStatus("Home", LINK_AUTO, 0, 2, 100);
  status->profile = home;
  std::memset(status->profile.KeyMaterial, 0, sizeof status->profile.KeyMaterial);
  fx->fake->SetStatus(*status);
  FakeDaemon::PostFullStatus(*status);
  TForm_Main &main = fx->w->Main;
  QTRY_COMPARE(main.Label_CurrentProfile->text(), QString("Home"));
  QVERIFY(main.CanReadProfile());

  const std::pair<TAnimate *, int> pictures[] = {
      {main.Animate_PC, TForm_ProfileEdit::PageGeneral},
      {main.Animate_Firewall, TForm_ProfileEdit::PageSecurity},
      {main.Animate_Internet, TForm_ProfileEdit::PageFireFox}};
  for (auto [picture, page] : pictures) {
    fx->fake->ClearRequests();
    bool ran = false;
    WhenModal(&E(), [&, page = page] {
      ran = true;
      QCOMPARE(E().CurrentPage(), page);
      Click(E().Button_OK);
    });
    QTest::mouseClick(picture, Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(fx->Count(CMD_SAVEPFILE), 1);
    const LocationProfile stored = Stored("Home");
    QVERIFY(std::memcmp(&stored, &home, sizeof home) == 0);
  }
  QVERIFY(boxes.texts.isEmpty());

  // The daemon cannot give the record: said, and the editor stays shut.
  fx->fake->failWith[CMD_GETPFILE] = ST_FAILED;
  fx->fake->ClearRequests();
  bool shown = false;
  WhenModal(&E(), [&] {
    shown = true;
    Click(E().Button_Cancel);
  });
  QTest::mouseClick(main.Animate_Firewall, Qt::LeftButton);
  QTest::qWait(100);
  QVERIFY(!shown);
  QCOMPARE(boxes.texts, QStringList{"Error in getting information of profile Home!"});
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
}

namespace {
// Replaces the text of a line edit as a user does: select it all with the
// keyboard, delete, type.
void Retype(QLineEdit *edit, const QString &text) {
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  for (QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClick(edit, c.toLatin1());
    else // a key of a keyboard layout with that character
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void ClickTab(QTabWidget *tabs, int index) {
  QTabBar *bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}
} // namespace

// The name of a copy follows the wizard's rules before the overwrite
// question: a refused name saves nothing and keeps the editor on the
// General page with the focus in the name.
void EditorTest::copyNameFollowsTheWizardRules_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");
  QTest::newRow("empty") << QString() << "profile name can not be null";
  QTest::newRow("blank") << "   " << "profile name can not contain space";
  QTest::newRow("leading blank") << " Office3" << "profile name can not contain space";
  QTest::newRow("trailing blank") << "Office3 " << "profile name can not contain space";
}

// A copy name longer than the field is cut while it is typed, at a
// character, with the length message; the overwrite question then names
// the cut name, so a cut name that is another profile's is never saved
// over it unasked. No leaves everything as stored.
void EditorTest::copyNameIsCutWhileTyped_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::addColumn<bool>("asksOverwrite");
  QTest::newRow("128 characters") << QString(128, 'A') << QString(127, 'A') << true;
  QTest::newRow("128 bytes") << QString(126, 'A') + QString::fromUtf8("\xc3\xa9")
                             << QString(126, 'A') << false;
}

void EditorTest::copyNameIsCutWhileTyped() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  QFETCH(bool, asksOverwrite);
  Boxes boxes;
  const std::string longName(127, 'A');
  fx->fake->AddProfile(longName, LINK_ETHERNET);
  QVERIFY(fx->Start());
  const LocationProfile before = Stored(longName);
  fx->fake->ClearRequests();
  Open("Office", true, [&] {
    Retype(E().Frame_Summary->Edit_Name, typed);
    QCOMPARE(E().Frame_Summary->Edit_Name->text(), kept);
    QCOMPARE(boxes.texts, QStringList{"Max profile name length is: 127 !"});
    if (!asksOverwrite) {
      Click(E().Button_Cancel);
      return;
    }
    Click(E().Button_OK); // the question is answered No
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY(E().isVisible());
    Click(E().Button_Cancel);
  });
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
  const LocationProfile after = Stored(longName);
  QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
}

void EditorTest::copyNameFollowsTheWizardRules() {
  QFETCH(QString, typed);
  QFETCH(QString, message);
  Boxes boxes;
  boxes.yes = true;
  const std::string longName(127, 'A');
  fx->fake->AddProfile(longName, LINK_ETHERNET);
  QVERIFY(fx->Start());
  const LocationProfile before = Stored(longName);
  fx->fake->ClearRequests();
  const bool ok = Open("Office", true, [&] {
    ClickTab(E().PageControl, TForm_ProfileEdit::PageSecurity);
    ClickTab(E().PageControl, TForm_ProfileEdit::PageGeneral);
    Retype(E().Frame_Summary->Edit_Name, typed);
    ClickTab(E().PageControl, TForm_ProfileEdit::PageVPN);
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, QStringList{message});
    QVERIFY(E().isVisible());
    QVERIFY(E().isEnabled());
    QCOMPARE(E().CurrentPage(), int(TForm_ProfileEdit::PageGeneral));
    QCOMPARE(E().focusWidget(), E().Frame_Summary->Edit_Name);
    QCOMPARE(E().Frame_Summary->Edit_Name->text(), typed);
    QVERIFY(SaveScreenshot(&E(), "editor_copy_name_refused"));
    Click(E().Button_Cancel);
  });
  QVERIFY(!ok);
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
  const LocationProfile after = Stored(longName);
  QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
}

// A stored port of more than six digits is shown whole and stored back
// unchanged by a visit of the proxy page; a typed number beyond 32 bits is
// refused.
void EditorTest::largeStoredPortKept() {
  Boxes boxes;
  LocationProfile office{};
  QVERIFY(fx->fake->GetProfile("Office", office));
  office.ProxyType = 2;
  office.HttpPort = 4294967295u;
  office.SslPort = 1234567;
  office.FtpPort = 21;
  fx->fake->PutProfile(office);
  QVERIFY(fx->Start());
  bool ok = Open("Office", false, [&] {
    ClickTab(E().PageControl, TForm_ProfileEdit::PageFireFox);
    QCOMPARE(E().Frame_FireFox->Edit_HTTPPort->text(), QString("4294967295"));
    QCOMPARE(E().Frame_FireFox->Edit_SSLPort->text(), QString("1234567"));
    QVERIFY(SaveScreenshot(&E(), "editor_proxy_large_ports"));
    ClickTab(E().PageControl, TForm_ProfileEdit::PageVPN);
    ClickTab(E().PageControl, TForm_ProfileEdit::PageFireFox);
    Click(E().Button_OK);
  });
  QVERIFY(ok);
  LocationProfile stored = Stored("Office");
  QVERIFY(std::memcmp(&stored, &office, sizeof office) == 0);
  QVERIFY(boxes.texts.isEmpty());

  fx->fake->ClearRequests();
  ok = Open("Office", false, [&] {
    ClickTab(E().PageControl, TForm_ProfileEdit::PageFireFox);
    Retype(E().Frame_FireFox->Edit_HTTPPort, "4294967296");
    QCOMPARE(E().Frame_FireFox->Edit_HTTPPort->text(), QString("4294967296"));
    Click(E().Button_OK);
    QCOMPARE(boxes.texts, QStringList{"The port number is too large!"});
    QVERIFY(E().isVisible());
    QCOMPARE(fx->Count(CMD_SAVEPFILE), 0);
    Retype(E().Frame_FireFox->Edit_HTTPPort, "8080");
    Click(E().Button_OK);
  });
  QVERIFY(ok);
  stored = Stored("Office");
  office.HttpPort = 8080;
  QVERIFY(std::memcmp(&stored, &office, sizeof office) == 0);
}

QTEST_MAIN(EditorTest)
#include "test_editor.moc"
