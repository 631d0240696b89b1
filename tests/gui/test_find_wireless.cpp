// Find wireless against the test daemon over the real bus, opened as users
// open it: from the main window's "Find Wireless Networks..." (connect
// mode) and for the wireless page (selection mode); and locpop's copy,
// whose Connect does nothing. Scans are scripted in the test daemon.
#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "FFindWireless.h"
#include "FProfileEdit.h"
#include "LmWindows.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

// Answers Yes/No boxes from a script (then No) and OK boxes with OK;
// records every text.
class ScriptedAnswers {
public:
  // The responder lambda captures this, so the object must outlive every message box shown while
  // it is installed. Scripted answers are used from the front, one per question.
  explicit ScriptedAnswers(std::deque<QMessageBox::StandardButton> answers = {})
      : m_answers(std::move(answers)) {
    SetMessageResponder([this](const QString &text, MsgKind, QMessageBox::StandardButtons buttons) {
      texts << text;
      // A box without a Yes button is answered Ok and uses no scripted answer. With the script
      // {Yes, No}, an error box shown between the two questions still leaves No for the second
      // question.
      if (!(buttons & QMessageBox::Yes)) return QMessageBox::Ok;
      // Once the script runs out, every further question gets No, so a default-built object
      // declines all questions.
      if (m_answers.empty()) return QMessageBox::No;
      auto a = m_answers.front();
      m_answers.pop_front();
      return a;
    });
  }
  // Removing the responder here keeps later tests from calling into the lambda of a destroyed
  // object.
  ~ScriptedAnswers() { SetMessageResponder({}); }
  // Holds the texts of all boxes in the order they appeared, including those answered
  // automatically. Tests compare the whole list, which checks both which boxes came and how many.
  QStringList texts;

private:
  std::deque<QMessageBox::StandardButton> m_answers;
};

// The whole struct is zero-filled first, so Count starts at 0 and unused entries stay zero. Each
// entry is stored at index Count, which is then incremented, so Count ends equal to the number of
// entries given; an empty list yields Count 0.
AccessPointList Scan(std::initializer_list<AccessPointEntry> entries) {
  AccessPointList l;
  std::memset(&l, 0, sizeof l);
  for (const AccessPointEntry &e : entries)
    l.entries[l.Count++] = e;
  return l;
}

// Returns the text of every column of top-level row i. The row must exist, because the item is
// dereferenced without a check.
QStringList Row(QTreeWidget *view, int i) {
  QStringList out;
  QTreeWidgetItem *item = view->topLevelItem(i);
  for (int c = 0; c < view->columnCount(); ++c)
    out << item->text(c);
  return out;
}

// The old selection is cleared first so that only row i is selected. The row is made both current
// and selected, so it is found whichever of the two the form reads.
void Select(QTreeWidget *view, int i) {
  view->clearSelection();
  view->setCurrentItem(view->topLevelItem(i));
  view->topLevelItem(i)->setSelected(true);
}

// Counts how often a command code occurs in the daemon's request log, for example 2 for CMD_FINDWL
// after the open and one Re-Scan.
int CountOf(const std::vector<uint32_t> &codes, uint32_t code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// Runs fn once the finder is the modal window and its scan has returned.
void WhenScanned(TForm_FindWireless *f, std::function<void()> fn) {
  // The timer is parented to the form, so it is freed with the form even if its condition never
  // holds. It fires inside the modal loop that the form's exec runs.
  auto *timer = new QTimer(f);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, f, [f, timer, fn] {
    // The form is disabled while a request waits, so being the enabled active modal widget means
    // no request is pending. A non-empty tip then shows that the scan answer was applied: the tip
    // holds either the found-networks text or "No wireless found!".
    if (!f->isVisible() || QApplication::activeModalWidget() != f || !f->isEnabled()) return;
    if (f->Memo_Tip->toPlainText().isEmpty()) return;
    // The timer is stopped before fn, so fn's own event loops cannot fire it again. deleteLater is
    // used because this code runs inside the timer's own slot.
    timer->stop();
    timer->deleteLater();
    fn();
  });
  timer->start();
}

// Compared character for character with the recorded box texts, so this string must match the
// form's wording exactly.
const char *const kOpenQuestion =
    "You are connecting to an unsecured network \"Cafe Free\". Information sent over this "
    "network is not encrypted and might be visible to other people. Do you want to continue?";
const char *const kEncryptedMessage =
    "Unable to connect to the selected wireless network. You may need to cofigure your system "
    "to support the authentication method that is in use. Contact your network administrator.";

} // namespace

// init and cleanup give each test a fresh sandbox and daemon. Start is called inside each test, so
// a test can script the daemon before the bus and windows come up.
class FindWirelessTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void listsWhatTheScanFinds();
  void scanWithoutResult();
  void windowTakesNoInputWhileARequestWaits();
  void connectThroughTheOneProfile();
  void connectThroughSeveralProfilesChooser();
  void connectFailures_data();
  void connectFailures();
  void encryptedNetworkWithoutProfile();
  void openNetworkQuestions_data();
  void openNetworkQuestions();
  void openNetworkEditorStartsFromTheStoredRecord();
  void selectionModeHandsOverTheEntry();
  void locpopConnectDoesNothing();

private:
  // Returns false at the first step that fails, so tests wrap it in QVERIFY. w may already exist
  // on failure; cleanup resets it either way.
  bool Start();
  // Opens the finder from the main window; fn runs once the scan is in.
  void OpenFromMain(std::function<void(TForm_FindWireless *)> fn);
  // All opens from the main window share this one finder object, so a mode set on it persists
  // between opens.
  TForm_FindWireless &F() { return w->FindWireless; }

  // cleanup releases these in the reverse order: windows, then daemon, then sandbox.
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
};

// "Office" (wired) is current and "Home" is the only wireless profile. The first scan returns
// three access points: name, signal, encrypted flag, channel and address. Corp is given channel
// 255, which the list shows as an empty cell. The second scan, used by Re-Scan, returns only
// Home-net at signal 80.
void FindWirelessTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  sandbox->SetRfKill("0");
  // Forces the manager check to pass, so Find Wireless is enabled; cleanup restores it with
  // nullopt.
  SetManagerOverride(true);
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS); // network "Home-net"
  fake->SetCurrent("Office");
  fake->ScriptScan({Scan({FakeDaemon::AccessPoint("Home-net", 78, true, 11, "00:1A:2B:3C:4D:5E"),
                          FakeDaemon::AccessPoint("Cafe Free", 41, false, 6, "02:00:00:00:00:01"),
                          FakeDaemon::AccessPoint("Corp", 63, true, 255, "02:00:00:00:00:02")}),
                    Scan({FakeDaemon::AccessPoint("Home-net", 80, true, 11)})});
  StartRefreshService();
}

// The refresh target is detached before the windows it may point to are destroyed. Teardown runs
// in the reverse order of init and Start.
void FindWirelessTest::cleanup() {
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  SetManagerOverride(std::nullopt);
  sandbox.reset();
}

bool FindWirelessTest::Start() {
  if (!fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  if (!w->Main.Start()) return false;
  return QTest::qWaitForWindowExposed(&w->Main);
}

// trigger runs the finder modally and returns only after it closes, so fn runs inside trigger.
// That is why capturing ran by reference is sound. If the finder never becomes modal, trigger
// returns with ran still false.
void FindWirelessTest::OpenFromMain(std::function<void(TForm_FindWireless *)> fn) {
  bool ran = false;
  WhenScanned(&F(), [this, fn, &ran] {
    ran = true;
    fn(&F());
    // A failed QVERIFY inside fn returns only from fn. The finder is therefore still rejected
    // here, so trigger returns and the test does not hang.
    if (F().isVisible()) F().reject();
  });
  QVERIFY(w->Main.Action_FindWirelessNetworks->isEnabled());
  w->Main.Action_FindWirelessNetworks->trigger();
  QVERIFY(ran);
  QVERIFY(!F().isVisible());
}

void FindWirelessTest::listsWhatTheScanFinds() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  OpenFromMain([this](TForm_FindWireless *f) {
    QCOMPARE(f->windowTitle(), QString("Finding Wireless Network"));
    QCOMPARE(f->size(), QSize(740, 480));
    QCOMPARE(f->Button_Connect->text(), QString("&Connect"));
    QVERIFY(f->Memo_Tip->toPlainText().startsWith("The following wireless networks were found.\n"
                                                  "Select the Network name(SSID) of the wireless"));
    QVERIFY(f->Memo_Tip->toPlainText().endsWith("Otherwise,a new profile will be created "
                                                "automatically."));
    QTreeWidget *v = f->LstView_Wireless;
    QCOMPARE(v->headerItem()->text(1), QString("Signal Strengh"));
    QCOMPARE(v->topLevelItemCount(), 3);
    QCOMPARE(Row(v, 0),
             (QStringList{"Home-net", "78", "Enabled", "IEEE 802.11g", "11", "00:1A:2B:3C:4D:5E"}));
    QCOMPARE(Row(v, 1), (QStringList{"Cafe Free", "41", "Disabled", "IEEE 802.11g", "6",
                                     "02:00:00:00:00:01"}));
    // A cell whose channel the scan did not learn shows no number.
    QCOMPARE(Row(v, 2)[4], QString());
    QVERIFY(SaveScreenshot(f, "find_wireless_list"));
    // Re-Scan takes the daemon's next answer.
    f->Button_ReScan->click();
    QCOMPARE(v->topLevelItemCount(), 1);
    QCOMPARE(Row(v, 0)[1], QString("80"));
  });
  // One scan when the finder opened and one for Re-Scan.
  QCOMPARE(CountOf(fake->Codes(), CMD_FINDWL), 2);
  QVERIFY(boxes.texts.isEmpty());
}

void FindWirelessTest::scanWithoutResult() {
  ScriptedAnswers boxes;
  // An empty script gives a scan with no entries.
  fake->ScriptScan({});
  QVERIFY(Start());
  OpenFromMain([this](TForm_FindWireless *f) {
    QCOMPARE(f->Memo_Tip->toPlainText(), QString("No wireless found!"));
    QCOMPARE(f->LstView_Wireless->topLevelItemCount(), 0);
    QCOMPARE(f->AccessPoints.Count, uint8_t(0));
    QVERIFY(SaveScreenshot(f, "find_wireless_none"));
    // The log is emptied so that only requests caused by Connect are counted.
    fake->ClearRequests();
    f->Button_Connect->click();
    QVERIFY(fake->Codes().empty());
    QVERIFY(f->isVisible());
  });
  QVERIFY(boxes.texts.isEmpty());
}

void FindWirelessTest::windowTakesNoInputWhileARequestWaits() {
  ScriptedAnswers boxes;
  // While the daemon serves the scan and the connect, ask the window's
  // thread how the window looks (it keeps running events meanwhile).
  std::vector<std::pair<uint32_t, bool>> seen;
  // This hook runs on the daemon's thread. The blocking queued call runs the check on the window's
  // thread and waits for it, which works because that thread keeps running events while its
  // request is outstanding.
  fake->custom = [this, &seen](uint32_t code, const char *, int, char *, int *) {
    if (code == CMD_FINDWL || code == CMD_CONNECT_WIRELESS || code == CMD_GETPLIST_WL) {
      bool enabled = true;
      QMetaObject::invokeMethod(
          &F(), [this, &enabled] { enabled = F().isEnabled() && F().Button_ReScan->isEnabled(); },
          Qt::BlockingQueuedConnection);
      seen.emplace_back(code, enabled);
    }
    return false;
  };
  QVERIFY(Start());
  OpenFromMain([this](TForm_FindWireless *f) {
    QVERIFY(f->isEnabled());
    Select(f->LstView_Wireless, 0);
    f->Button_Connect->click();
  });
  // The hook is removed before seen, which it references, goes out of scope.
  fake->custom = nullptr;
  // Three commands were seen: the scan on opening, then the profile list and the connect after
  // Connect.
  QCOMPARE(seen.size(), size_t(3));
  for (const auto &[code, enabled] : seen) {
    QVERIFY2(!enabled, qPrintable(QString("enabled during command %1").arg(code)));
  }
}

void FindWirelessTest::connectThroughTheOneProfile() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  OpenFromMain([this](TForm_FindWireless *f) {
    fake->ClearRequests();
    Select(f->LstView_Wireless, 0);
    f->Button_Connect->click();
    // Success closes the window.
    QVERIFY(!f->isVisible());
  });
  const auto codes = fake->Codes();
  // One matching profile gives exactly the profile list, then the connect, with no chooser and no
  // apply.
  QCOMPARE(codes, (std::vector<uint32_t>{CMD_GETPLIST_WL, CMD_CONNECT_WIRELESS}));
  // The scan entry itself went to the daemon.
  AccessPointEntry sent;
  // Each request starts with a 4-byte command code, and the connect carries the selected scan
  // entry right after it.
  std::memcpy(&sent, fake->Requests()[1].data() + 4, sizeof sent);
  QCOMPARE(lm_get_text(sent.Essid), std::string("Home-net"));
  QCOMPARE(lm_get_text(sent.Address), std::string("00:1A:2B:3C:4D:5E"));
  QCOMPARE(fake->Current(), std::string("Home"));
  QVERIFY(boxes.texts.isEmpty());
}

void FindWirelessTest::connectThroughSeveralProfilesChooser() {
  ScriptedAnswers boxes;
  // A second profile for Home-net gives two candidates, so the chooser appears.
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, "Home 5G");
  p.LinkType = LINK_AUTO;
  lm_set_text(p.Ssid, "Home-net");
  fake->PutProfile(p);
  QVERIFY(Start());
  bool chooserShown = false;
  // Registered before the finder opens; it fires when the chooser becomes modal during Connect.
  WhenModal(&w->MultiProfiles, [this, &chooserShown] {
    chooserShown = true;
    TForm_MultiProfiles &m = w->MultiProfiles;
    QCOMPARE(m.LstVw_Profiles->topLevelItemCount(), 2);
    QCOMPARE(Row(m.LstVw_Profiles, 1), (QStringList{"Home 5G", "Home-net"}));
    Select(m.LstVw_Profiles, 1);
    QVERIFY(SaveScreenshot(&m, "find_wireless_chooser"));
    m.Button_Conncet->click();
  });
  OpenFromMain([this](TForm_FindWireless *f) {
    fake->ClearRequests();
    Select(f->LstView_Wireless, 0);
    f->Button_Connect->click();
    QVERIFY(!f->isVisible());
  });
  QVERIFY(chooserShown);
  // One connect request (the daemon names both profiles), then the chosen
  // one is applied by name.
  const auto codes = fake->Codes();
  QCOMPARE(CountOf(codes, CMD_CONNECT_WIRELESS), 1);
  QCOMPARE(CountOf(codes, CMD_APPLYPFILE), 1);
  // The first 4 bytes of each request hold its command code; the apply request must name the
  // chosen profile.
  for (const auto &r : fake->Requests()) {
    uint32_t code;
    std::memcpy(&code, r.data(), 4);
    if (code == CMD_APPLYPFILE) QCOMPARE(FakeDaemon::NameOf(r), std::string("Home 5G"));
  }
  QCOMPARE(fake->Current(), std::string("Home 5G"));
  QVERIFY(boxes.texts.isEmpty());
}

// failing 0 means no command fails. In the last row, a second Home-net profile brings up the
// chooser, which is then cancelled. Each row expects exactly one box.
void FindWirelessTest::connectFailures_data() {
  QTest::addColumn<int>("failing"); // the command that fails
  QTest::addColumn<uint32_t>("status");
  QTest::addColumn<bool>("cancelChooser");
  QTest::addColumn<QString>("message");
  QTest::newRow("no profile list")
      << int(CMD_GETPLIST_WL) << uint32_t(ST_FAILED) << false << "GetWirelessProfileList Error!";
  QTest::newRow("apply fails") << int(CMD_CONNECT_WIRELESS) << uint32_t(ST_FAILED) << false
                               << "Connect Wireless Error!";
  QTest::newRow("refused") << int(CMD_CONNECT_WIRELESS) << uint32_t(ST_NOT_ALLOWED) << false
                           << NotAllowedMessage();
  QTest::newRow("chooser cancelled") << 0 << uint32_t(0) << true << "Connect Wireless Error!";
}

void FindWirelessTest::connectFailures() {
  QFETCH(int, failing);
  QFETCH(uint32_t, status);
  QFETCH(bool, cancelChooser);
  QFETCH(QString, message);
  ScriptedAnswers boxes;
  // failWith makes the daemon answer the given command with the given status.
  if (failing) fake->failWith[failing] = status;
  if (cancelChooser) {
    LocationProfile p;
    lm_new_profile(p);
    lm_set_text(p.ProfileName, "Home 5G");
    p.LinkType = LINK_WIRELESS;
    lm_set_text(p.Ssid, "Home-net");
    fake->PutProfile(p);
  }
  QVERIFY(Start());
  if (cancelChooser)
    WhenModal(&w->MultiProfiles, [this] { w->MultiProfiles.Button_Cancel->click(); });
  OpenFromMain([this](TForm_FindWireless *f) {
    Select(f->LstView_Wireless, 0);
    f->Button_Connect->click();
    // A failure leaves the window open for another try.
    QVERIFY(f->isVisible());
    QVERIFY(f->isEnabled());
  });
  QCOMPARE(boxes.texts, QStringList{message});
  // No failure leads to an apply, and the current profile stays "Office".
  QCOMPARE(CountOf(fake->Codes(), CMD_APPLYPFILE), 0);
  QCOMPARE(fake->Current(), std::string("Office"));
}

void FindWirelessTest::encryptedNetworkWithoutProfile() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  OpenFromMain([this](TForm_FindWireless *f) {
    fake->ClearRequests();
    Select(f->LstView_Wireless, 2); // "Corp", encrypted, no profile
    f->Button_Connect->click();
    QVERIFY(f->isVisible());
  });
  QCOMPARE(boxes.texts, QStringList{kEncryptedMessage});
  // For an encrypted network without a profile, only the profile list is requested; nothing is
  // connected and no profile is created.
  QCOMPARE(fake->Codes(), std::vector<uint32_t>{CMD_GETPLIST_WL});
  QVERIFY(!fake->HasProfile("Corp"));
}

void FindWirelessTest::openNetworkQuestions_data() {
  // Stored as ints and converted back to StandardButton in the test. The first answer is for the
  // open-network question, the second for the save question.
  QTest::addColumn<QList<int>>("answers"); // the Yes/No answers, in order
  QTest::addColumn<bool>("connected");
  QTest::newRow("not continued") << QList<int>{QMessageBox::No} << false;
  QTest::newRow("connected, not edited") << QList<int>{QMessageBox::Yes, QMessageBox::No} << true;
}

void FindWirelessTest::openNetworkQuestions() {
  QFETCH(QList<int>, answers);
  QFETCH(bool, connected);
  std::deque<QMessageBox::StandardButton> script;
  for (int a : answers)
    script.push_back(static_cast<QMessageBox::StandardButton>(a));
  ScriptedAnswers boxes(script);
  QVERIFY(Start());
  OpenFromMain([this, connected](TForm_FindWireless *f) {
    fake->ClearRequests();
    Select(f->LstView_Wireless, 1); // "Cafe Free", open, no profile
    f->Button_Connect->click();
    // No to either question: the window stays open.
    QVERIFY(f->isVisible());
    // Connecting and then declining to save still leaves the finder open.
    QCOMPARE(CountOf(fake->Codes(), CMD_CONNECT_WIRELESS), connected ? 1 : 0);
  });
  QStringList expected{kOpenQuestion};
  if (connected) expected << "Do you want to save this profile?";
  QCOMPARE(boxes.texts, expected);
  // The daemon stored the profile for the network (only when connected),
  // once, and the main window lists it after the finder ended.
  QCOMPARE(fake->HasProfile("Cafe Free"), connected);
  const auto names = fake->ProfileNames();
  QCOMPARE(std::count(names.begin(), names.end(), std::string("Cafe Free")), connected ? 1 : 0);
  QCOMPARE(w->Main.CmbBx_Selection->findText("Cafe Free") >= 0, connected);
  QCOMPARE(CountOf(fake->Codes(), CMD_SAVEPFILE), 0);
}

// Yes to saving the new profile of an open network: the editor starts from
// the record the daemon has just stored, not from the record shown in it
// before (another profile's security, proxy, firewall, VPN and wired
// networks); OK saves that record unchanged.
void FindWirelessTest::openNetworkEditorStartsFromTheStoredRecord() {
  // Yes to continuing, Yes to saving, No to applying, in the order the three questions appear.
  ScriptedAnswers boxes({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No});
  QVERIFY(Start());
  // The profile last shown in the editor.
  LocationProfile &last = w->ProfileEdit.Profile;
  lm_new_profile(last);
  lm_set_text(last.ProfileName, "Work");
  last.LinkType = LINK_AUTO;
  last.UseDhcp = 0;
  last.AutoDns = 0;
  last.MacCount = 1;
  lm_set_text(last.MacEntries[0].Mac, "001122334455");
  lm_set_text(last.Ssid, "corp-net");
  last.SecurityMode = SEC_8021X_WPA2;
  last.DataEncryption = ENC_AES;
  last.EapType = 1;
  lm_set_text(last.UserName, "alice");
  lm_set_text(last.KeyMaterial, "s3cret-password");
  last.ProxyType = 2;
  lm_set_text(last.NoProxyFor, "localhost");
  last.FirewallEnabled = 1;
  last.VpnEnabled = 1;
  lm_set_text(last.VpnProgram, "/usr/bin/vpnc");

  bool editorShown = false;
  LocationProfile seen{}, stored{};
  WhenModal(&w->ProfileEdit, [this, &editorShown, &seen, &stored] {
    editorShown = true;
    seen = w->ProfileEdit.Profile;
    QVERIFY(fake->GetProfile("Cafe Free", stored));
    QVERIFY(!w->FindWireless.isVisible());
    // A CopyMode of 0 keeps the stored profile's name.
    QCOMPARE(w->ProfileEdit.CopyMode, uint8_t(0)); // the name stays the stored profile's
    QCOMPARE(w->ProfileEdit.StartPage, int(TForm_ProfileEdit::PageGeneral));
    QVERIFY(SaveScreenshot(&w->ProfileEdit, "editor_open_network"));
    QTest::mouseClick(w->ProfileEdit.Button_OK, Qt::LeftButton);
  });
  OpenFromMain([](TForm_FindWireless *f) {
    Select(f->LstView_Wireless, 1);
    f->Button_Connect->click();
    QVERIFY(!f->isVisible()); // hidden for the editor, then closed
  });
  QVERIFY(editorShown);
  // The editor showed byte for byte the record the daemon stored.
  QVERIFY(std::memcmp(&seen, &stored, sizeof seen) == 0);
  LocationProfile saved{};
  QVERIFY(fake->GetProfile("Cafe Free", saved));
  // OK saved the record without changing it, and the name appears once.
  QVERIFY(std::memcmp(&saved, &stored, sizeof saved) == 0);
  const auto names = fake->ProfileNames();
  QCOMPARE(std::count(names.begin(), names.end(), std::string("Cafe Free")), 1);
  QVERIFY(w->Main.CmbBx_Selection->findText("Cafe Free") >= 0);
  QCOMPARE(boxes.texts, (QStringList{kOpenQuestion, "Do you want to save this profile?",
                                     "Do you want to apply this profile: Cafe Free ?"}));
}

void FindWirelessTest::selectionModeHandsOverTheEntry() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  TForm_FindWireless &f = F();
  // Selection mode relabels Connect as OK and hands the entry back instead of connecting.
  f.SetSelectMode(true);
  int result = -1;
  WhenScanned(&f, [&f] {
    QCOMPARE(f.Button_Connect->text(), QString("&OK"));
    QVERIFY(SaveScreenshot(&f, "find_wireless_select"));
    // Nothing chosen: OK does nothing.
    f.Button_Connect->click();
    QVERIFY(f.isVisible());
    Select(f.LstView_Wireless, 1);
    f.Button_Connect->click();
  });
  // exec is called directly rather than through the main window; the scan callback runs inside it.
  result = f.exec();
  QCOMPARE(result, int(QDialog::Accepted));
  // SelectedEntry points to the scan entry of row 1, "Cafe Free".
  QCOMPARE(f.SelectedIndex, 1);
  QVERIFY(f.SelectedEntry());
  QCOMPARE(lm_get_text(f.SelectedEntry()->Essid), std::string("Cafe Free"));
  QCOMPARE(CountOf(fake->Codes(), CMD_CONNECT_WIRELESS), 0);
  // Back to connect mode for the main window.
  f.SetSelectMode(false);
  QCOMPARE(f.Button_Connect->text(), QString("&Connect"));
  QVERIFY(boxes.texts.isEmpty());
}

void FindWirelessTest::locpopConnectDoesNothing() {
  ScriptedAnswers boxes;
  QVERIFY(fake->Start());
  // A standalone finder outside the window set, built without Com_Initialize.
  TForm_FindWireless f; // as locpop builds it: connecting stays off
  WhenScanned(&f, [this, &f] {
    QCOMPARE(f.LstView_Wireless->topLevelItemCount(), 3);
    fake->ClearRequests();
    // Connect on every row sends no request and shows no box.
    for (int row : {0, 1, 2}) {
      Select(f.LstView_Wireless, row);
      f.Button_Connect->click();
    }
    QVERIFY(f.isVisible());
    f.Button_Cancel->click();
  });
  QCOMPARE(f.exec(), int(QDialog::Rejected));
  QVERIFY(fake->Codes().empty());
  QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(FindWirelessTest)
#include "test_find_wireless.moc"
