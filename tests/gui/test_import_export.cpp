// Export and import windows against the test daemon over the real bus: the
// archive a partial export writes (size, mode, records byte for byte), the
// daemon failing half-way, import in both modes (renaming twice), names
// that would grow too long, hostile archives, and the main window's actions.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QFileInfo>
#include <QtTest>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "LmWindows.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UService.h"
#include "common/archive.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "URights.h"
#include "gui_test_env.h"
#include "profile/Frame80211.h"
#include "profile/FrameVPN.h"

namespace {

// A profile whose keys, MAC list and VPN line make a lost byte visible.
LocationProfile Rich(const std::string &name, int32_t linkType, uint8_t seed) {
  // Starts from lm_new_profile's defaults, then fills the fields below; the seed makes each
  // profile's bytes differ even when names do not.
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = linkType;
  // With a count of 2, only entry 1 is set here; entry 0 keeps the default from lm_new_profile.
  p.MacCount = 2;
  lm_set_text(p.MacEntries[1].Mac, "02004c4d0001");
  lm_set_text(p.MacEntries[1].Comment, name + " office switch");
  lm_set_text(p.Ssid, name + "-net");
  p.SecurityMode = 2;
  p.DataEncryption = 3;
  lm_set_text(p.KeyMaterial, "passphrase-of-" + name);
  lm_set_text(p.VpnProgram, "/usr/bin/vpn --profile " + name);
  p.reserved1[100] = seed; // reserved bytes travel too
  return p;
}

// Item texts in list order, as they show in the window.
QStringList Items(QListWidget *list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i)
    items << list->item(i)->text();
  return items;
}

// Sets the state of every item whose text matches, so two items showing the same text cannot be
// told apart with it.
void Check(QListWidget *list, const QString &text, bool on) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text)
      list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Compares the whole structure byte for byte, reserved bytes included, so any field dropped, cut
// or shifted on the way makes it false.
bool SameBytes(const LocationProfile &a, const LocationProfile &b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class ImportExportTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void exportTwoOfFiveProfiles();
  void fileDialogsAreMadeWhenFirstUsed();
  void exportNeedsACheckedProfile();
  void exportStopsWhenTheDaemonFailsHalfWay();
  void exportAsksBeforeReplacingAFile();
  void exportByOthersSaysKeysStayBehind();
  void importNewNamesLeavesThePanelOff();
  void importOverrideReplacesTheProfile();
  void importClashIsJudgedOnStoredBytes();
  void importRenameTwice();
  void importRefusesNamesThatGrowTooLong();
  void importGoesOnAfterAFailedSave();
  void importShowsWhatItChangesInWhatRunsAndAsks();
  void hostileArchives_data();
  void hostileArchives();
  void mainWindowActionsRoundTrip();

private:
  bool Start();
  // An absolute path in the sandbox's /home, where every archive of these tests is written or
  // chosen.
  QString File(const QString &name) const {
    return QString::fromStdString(sandbox->Path("/home/" + name.toStdString()));
  }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
};

void ImportExportTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  // Puts a file in /home so the folder is there before any archive is chosen or written in it.
  sandbox->Write("/home/.keep", "");
  // Every message box is answered Yes unless a test sets another answer.
  msgs = std::make_unique<MessageRecorder>(QMessageBox::Yes);
  fake = std::make_unique<FakeDaemon>();
  // Five profiles in this order, seeded 1 to 5; the export list must show them in the same order.
  fake->PutProfile(Rich("Office", LINK_ETHERNET, 1));
  fake->PutProfile(Rich("Home", LINK_WIRELESS, 2));
  fake->PutProfile(Rich("Cafe", LINK_AUTO, 3));
  fake->PutProfile(Rich("Airport", LINK_WIRELESS, 4));
  fake->PutProfile(Rich("Train", LINK_ETHERNET, 5));
  fake->SetCurrent("Office");
  StartRefreshService();
}

// Same teardown order as the help tests: refresh target, windows, refresh service, daemon, bus,
// then recorder and sandbox.
void ImportExportTest::cleanup() {
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  msgs.reset();
  sandbox.reset();
}

bool ImportExportTest::Start() {
  // The daemon must be listening before Com_Initialize connects to it.
  if (!fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  return w->Main.Start();
}

// A file dialog reads its whole folder when it is made: none exists once
// lm's windows are up, and each opens as designed when its button is used.
void ImportExportTest::fileDialogsAreMadeWhenFirstUsed() {
  QVERIFY(Start());
  QVERIFY(w->Main.isVisible());
  // Lets any queued work run first, so a dialog made lazily right after start would already be
  // counted.
  QCoreApplication::processEvents();
  for (QWidget *widget : QApplication::allWidgets())
    QVERIFY2(!qobject_cast<QFileDialog *>(widget), qPrintable(widget->objectName()));

  const QString lmDir = QString::fromStdString(lm_path(LM_DIR));
  // An empty title means the case does not check the title.
  struct Case {
    const char *name;
    std::function<void()> use; // what the user does
    QString title, folder;
    QStringList filters;
    QString suffix;
  } cases[] = {
      {"import (main window)", [&] { w->Main.Action_ImportProfiles->trigger(); }, "", lmDir,
       {"Location profile archive (*.kqz)"}, "kqz"},
      {"export OK",
       [&] {
         w->Export.show();
         QTest::mouseClick(w->Export.Button_OK, Qt::LeftButton);
       },
       "Save", lmDir, {"Location profile archive (*.kqz)"}, "kqz"},
      {"diagnostics Save As",
       [&] {
         w->Diagnose.show();
         QTest::mouseClick(w->Diagnose.Button_SaveAs, Qt::LeftButton);
       },
       "Save", lmDir, {"Text File(*.txt)"}, "txt"},
      {"VPN page Browse", [&] { w->ProfileEdit.Frame_VPN->Button_Browser->click(); },
       "Select my VPN program", "/usr/bin", {"All Files (*)"}, ""},
      {"802.1x CA file", [&] { w->Dlg80211.Frame_80211->Btn_selCA->click(); }, "", lmDir,
       {"CA certification (*.pem)", "*.* (*)"}, "kqz"},
  };
  for (const Case &c : cases) {
    QFileDialog *seen = nullptr;
    QString title, folder, suffix;
    QStringList filters;
    // c.use() blocks inside the dialog's own event loop, so a timer polling every 20 ms is what
    // sees the dialog, records its settings and closes it with Escape; it stops and deletes itself
    // after the first hit.
    auto *timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [&, timer] {
      auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!d) return;
      timer->stop();
      timer->deleteLater();
      seen = d;
      title = d->windowTitle();
      folder = d->directory().absolutePath();
      filters = d->nameFilters();
      suffix = d->defaultSuffix();
      QTest::keyClick(d, Qt::Key_Escape); // cancelled: nothing is chosen
    });
    timer->start();
    c.use();
    QVERIFY2(seen, c.name);
    if (!c.title.isEmpty()) QCOMPARE(title, c.title);
    QCOMPARE(folder, c.folder);
    QCOMPARE(filters, c.filters);
    QCOMPARE(suffix, c.suffix);
  }
  // Cancelling must show no message and must not fill the VPN program path.
  QVERIFY(msgs->texts.isEmpty());
  QVERIFY(w->ProfileEdit.Frame_VPN->Edit_VPNProgramPath->text().isEmpty());
}

void ImportExportTest::exportTwoOfFiveProfiles() {
  QVERIFY(Start());
  TForm_Export &e = w->Export;
  e.show();
  // All five are listed and checked by default; unchecking three leaves Home and Airport.
  QCOMPARE(Items(e.CLBox_Profiles), (QStringList{"Office", "Home", "Cafe", "Airport", "Train"}));
  for (int i = 0; i < 5; ++i)
    QCOMPARE(e.CLBox_Profiles->item(i)->checkState(), Qt::Checked);
  for (const char *name : {"Office", "Cafe", "Train"})
    Check(e.CLBox_Profiles, name, false);
  QVERIFY(SaveScreenshot(&e, "export_two_of_five"));
  const QString file = File("two.kqz");
  // Preloads the save dialog's answer, so OK does not wait on a real dialog.
  ChooseFile(e.SaveDialog(), file);
  QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  QVERIFY(!e.isVisible());
  QVERIFY(msgs->texts.isEmpty());

  std::string bytes;
  QCOMPARE(lm_read_file(file.toStdString(), bytes), 0);
  // An 8-byte header, a 128-byte name per profile, then 8376 bytes per record: 8 + 256 + 16752 =
  // 17016 bytes for two profiles.
  QCOMPARE(bytes.size(), size_t(8 + 2 * 128 + 2 * 8376));
  struct stat st {};
  QCOMPARE(stat(file.toLocal8Bit().constData(), &st), 0);
  // Only the owner may read or write the archive, since its records hold keys.
  QCOMPARE(st.st_mode & 07777, mode_t(0600));
  ArchiveContent got;
  QCOMPARE(lm_archive_parse(bytes, "two.kqz", got), std::string());
  // Only checked profiles are written, in list order.
  QCOMPARE(got.names, (std::vector<std::string>{"Home", "Airport"}));
  LocationProfile home, airport;
  QVERIFY(fake->GetProfile("Home", home));
  QVERIFY(fake->GetProfile("Airport", airport));
  QVERIFY(SameBytes(got.records[0], home)); // keys and all: root is a manager
  QVERIFY(SameBytes(got.records[1], airport));
}

void ImportExportTest::exportNeedsACheckedProfile() {
  QVERIFY(Start());
  TForm_Export &e = w->Export;
  e.show();
  for (const QString &name : Items(e.CLBox_Profiles))
    Check(e.CLBox_Profiles, name, false);
  // OK is enabled exactly while at least one profile is checked.
  QVERIFY(!e.Button_OK->isEnabled());
  Check(e.CLBox_Profiles, "Cafe", true);
  QVERIFY(e.Button_OK->isEnabled());
  // Closes without writing, so nothing is left for cleanup.
  e.reject();
}

// A user who is not a manager gets the profiles without keys from the
// daemon: the window says so before anything is written, and No writes
// nothing.
void ImportExportTest::exportByOthersSaysKeysStayBehind() {
  QVERIFY(Start());
  // Makes the window act as for a user who is not a manager; reset before the checks below, so a
  // failing check cannot leave it set for the next test.
  SetManagerOverride(false);
  TForm_Export &e = w->Export;
  const QString file = File("others.kqz");
  e.show();
  msgs->answer = QMessageBox::No;
  ChooseFile(e.SaveDialog(), file);
  QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  // One question, shown before anything is written; answering No returns to the choice and leaves
  // no file.
  QCOMPARE(msgs->texts.size(), 1);
  QVERIFY(msgs->texts[0].startsWith("Keys and passwords are not exported"));
  QVERIFY(e.isVisible()); // back to the choice
  QVERIFY(!QFileInfo::exists(file));

  msgs->answer = QMessageBox::Yes;
  QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  SetManagerOverride(std::nullopt);
  // The second OK asks again (two texts in all), and Yes writes all five: 8 + 5·128 + 5·8376 =
  // 42528 bytes.
  QCOMPARE(msgs->texts.size(), 2);
  QVERIFY(!e.isVisible());
  std::string bytes;
  QCOMPARE(lm_read_file(file.toStdString(), bytes), 0);
  QCOMPARE(bytes.size(), size_t(8 + 5 * 128 + 5 * 8376));
}

void ImportExportTest::exportStopsWhenTheDaemonFailsHalfWay() {
  QVERIFY(Start());
  const QString file = File("old.kqz");
  sandbox->Write("/home/old.kqz", "the archive of last week");
  // The third profile cannot be fetched.
  fake->custom = [](uint32_t code, const char *req, int, char *reply, int *size) {
    if (code != CMD_GETPFILE || std::string(req + 4) != "Cafe") return false;
    const uint32_t status = ST_INVALID_NAME;
    memcpy(reply, &status, 4);
    *size = 4;
    return true;
  };
  TForm_Export &e = w->Export;
  e.show();
  ChooseFile(e.SaveDialog(), file);
  QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  QCOMPARE(msgs->texts.last(), QString("error in getting profile from Daemon"));
  std::string bytes;
  QCOMPARE(lm_read_file(file.toStdString(), bytes), 0);
  // The export reads every profile before it writes, so the old file keeps its content and no
  // partial archive is left.
  QCOMPARE(bytes, std::string("the archive of last week")); // untouched, nothing partial
  QVERIFY(!e.isVisible());
}

void ImportExportTest::exportAsksBeforeReplacingAFile() {
  QVERIFY(Start());
  const QString file = File("old.kqz");
  sandbox->Write("/home/old.kqz", "keep me");
  msgs->answer = QMessageBox::No;
  TForm_Export &e = w->Export;
  e.show();
  ChooseFile(e.SaveDialog(), file);
  QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  // Exactly one question, naming the full path, and No keeps the old content.
  QCOMPARE(msgs->texts, QStringList{file + " already exists.\nDo you want to replace it?"});
  std::string bytes;
  QCOMPARE(lm_read_file(file.toStdString(), bytes), 0);
  QCOMPARE(bytes, std::string("keep me"));
  QVERIFY(e.isVisible()); // the user may choose another file
  e.reject();
}

void ImportExportTest::importNewNamesLeavesThePanelOff() {
  QVERIFY(Start());
  const QString file = File("new.kqz");
  const LocationProfile lab = Rich("Lab", LINK_ETHERNET, 7),
                        hotel = Rich("Hotel", LINK_WIRELESS, 8);
  // The archive is made directly, not through the window, so the import is checked against known
  // bytes.
  QCOMPARE(lm_archive_write(file.toStdString(), {lab, hotel}), std::string());
  TForm_Import &im = w->Import;
  // Clears the daemon's request log so Codes lists only what the import sends.
  fake->ClearRequests();
  // WhenModal runs the lambda once the import window is up; Execute blocks until the lambda closes
  // it.
  WhenModal(&im, [&] {
    QCOMPARE(Items(im.CLBox_Profiles), (QStringList{"Lab", "Hotel"}));
    // No name in the archive clashes with a stored one, so the clash panel is off and the rename
    // tail cannot be edited.
    QVERIFY(!im.PanelMulti->isEnabled());
    QVERIFY(im.RdBtn_Override->isChecked());
    QVERIFY(!im.Edit_tail->isEnabled());
    QVERIFY(SaveScreenshot(&im, "import_new_names"));
    // Unchecking everything disables OK.
    Check(im.CLBox_Profiles, "Lab", false);
    Check(im.CLBox_Profiles, "Hotel", false);
    QVERIFY(!im.Button_OK->isEnabled());
    Check(im.CLBox_Profiles, "Lab", true);
    Check(im.CLBox_Profiles, "Hotel", true);
    QTest::mouseClick(im.Button_OK, Qt::LeftButton);
  });
  QVERIFY(im.Execute(file));
  // One save per profile and no other request: a new name needs no delete or lookup.
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_SAVEPFILE, CMD_SAVEPFILE}));
  LocationProfile got;
  QVERIFY(fake->GetProfile("Lab", got));
  QVERIFY(SameBytes(got, lab));
  QVERIFY(fake->GetProfile("Hotel", got));
  QVERIFY(SameBytes(got, hotel));
  QVERIFY(msgs->texts.isEmpty());
}

void ImportExportTest::importOverrideReplacesTheProfile() {
  QVERIFY(Start());
  const QString file = File("same.kqz");
  LocationProfile office = Rich("Office", LINK_WIRELESS, 42); // differs from the stored one
  QCOMPARE(lm_archive_write(file.toStdString(), {office, Rich("Lab", LINK_ETHERNET, 7)}),
           std::string());
  TForm_Import &im = w->Import;
  WhenModal(&im, [&] {
    // The panel is enabled because a checked name, Office, clashes with a stored profile.
    QVERIFY(im.PanelMulti->isEnabled()); // Office exists
    QVERIFY(im.RdBtn_Override->isChecked());
    QVERIFY(SaveScreenshot(&im, "import_clash_override"));
    // Only a checked clashing name enables the panel.
    Check(im.CLBox_Profiles, "Office", false);
    QVERIFY(!im.PanelMulti->isEnabled());
    Check(im.CLBox_Profiles, "Office", true);
    QTest::mouseClick(im.Button_OK, Qt::LeftButton);
  });
  QVERIFY(im.Execute(file));
  LocationProfile got;
  QVERIFY(fake->GetProfile("Office", got));
  QVERIFY(SameBytes(got, office));
  // Five stored plus Lab makes six: Office was replaced, not added a second time.
  QCOMPARE(fake->ProfileNames().size(), size_t(6));
}

// Names that are not UTF-8 all show as U+FFFD; the clash check compares the
// stored bytes: "Caf\xe9" clashes with itself, "Caf\xe8" with nothing.
void ImportExportTest::importClashIsJudgedOnStoredBytes() {
  // Stored before Start, so the window sees it among the daemon's names.
  fake->PutProfile(Rich("Caf\xe9", LINK_ETHERNET, 5));
  QVERIFY(Start());
  const QString file = File("latin.kqz");
  const LocationProfile other = Rich("Caf\xe8", LINK_ETHERNET, 6);
  const LocationProfile same = Rich("Caf\xe9", LINK_WIRELESS, 7);
  QCOMPARE(lm_archive_write(file.toStdString(), {other, same}), std::string());
  TForm_Import &im = w->Import;
  WhenModal(&im, [&] {
    QListWidget *list = im.CLBox_Profiles;
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), list->item(1)->text()); // both "Caf\uFFFD"
    // Both rows show the same text, so Check by text would change both; a click selects the one
    // row and Space toggles its box.
    auto toggle = [&](int row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      QTest::keyClick(list, Qt::Key_Space);
    };
    QVERIFY(im.PanelMulti->isEnabled());
    toggle(1); // only "Caf\xe8" checked: a new name
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    QVERIFY(!im.PanelMulti->isEnabled());
    toggle(1);
    QVERIFY(im.PanelMulti->isEnabled());
    QVERIFY(im.RdBtn_Override->isChecked());
    QTest::mouseClick(im.Button_OK, Qt::LeftButton);
  });
  QVERIFY(im.Execute(file));
  LocationProfile got;
  QVERIFY(fake->GetProfile("Caf\xe8", got));
  QVERIFY(SameBytes(got, other));
  QVERIFY(fake->GetProfile("Caf\xe9", got));
  QVERIFY(SameBytes(got, same));
}

void ImportExportTest::importRenameTwice() {
  // With Office_bak taken, renaming Office must apply the tail a second time.
  fake->PutProfile(Rich("Office_bak", LINK_ETHERNET, 9));
  QVERIFY(Start());
  const QString file = File("rename.kqz");
  const LocationProfile office = Rich("Office", LINK_WIRELESS, 42);
  const LocationProfile home = Rich("Home", LINK_WIRELESS, 43);
  const LocationProfile lab = Rich("Lab", LINK_ETHERNET, 44);
  QCOMPARE(lm_archive_write(file.toStdString(), {office, home, lab}), std::string());
  LocationProfile storedOffice, storedHome;
  QVERIFY(fake->GetProfile("Office", storedOffice));
  QVERIFY(fake->GetProfile("Home", storedHome));
  TForm_Import &im = w->Import;
  WhenModal(&im, [&] {
    QTest::mouseClick(im.RdBtn_Rename, Qt::LeftButton);
    QVERIFY(im.RdBtn_Rename->isChecked());
    QVERIFY(im.Edit_tail->isEnabled());
    // The tail text is preset to "_bak".
    QCOMPARE(im.Edit_tail->text(), QString("_bak"));
    QVERIFY(SaveScreenshot(&im, "import_clash_rename"));
    // Renaming needs a text to add.
    im.Edit_tail->clear();
    // OK stays disabled while the tail is empty, since renaming would then change no name.
    QVERIFY(!im.Button_OK->isEnabled());
    QTest::keyClicks(im.Edit_tail, "_bak");
    QVERIFY(im.Button_OK->isEnabled());
    QTest::mouseClick(im.Button_OK, Qt::LeftButton);
  });
  QVERIFY(im.Execute(file));
  LocationProfile got;
  // Office and Office_bak are taken: Office_bak_bak; Home: Home_bak; Lab as it is.
  QVERIFY(fake->GetProfile("Office_bak_bak", got));
  LocationProfile want = office;
  lm_set_text(want.ProfileName, "Office_bak_bak");
  QVERIFY(SameBytes(got, want)); // every other byte kept
  QVERIFY(fake->GetProfile("Home_bak", got));
  QVERIFY(fake->GetProfile("Lab", got));
  QVERIFY(SameBytes(got, lab));
  // The existing ones are untouched.
  QVERIFY(fake->GetProfile("Office", got));
  QVERIFY(SameBytes(got, storedOffice));
  QVERIFY(fake->GetProfile("Home", got));
  QVERIFY(SameBytes(got, storedHome));
  QVERIFY(msgs->texts.isEmpty());
}

void ImportExportTest::importRefusesNamesThatGrowTooLong() {
  // 124 letters plus the four-character tail makes 128, one more than the 127 the message names.
  const std::string longName(124, 'L'); // taken; + "_bak" = 128 characters
  fake->AddProfile(longName, LINK_ETHERNET);
  QVERIFY(Start());
  const QString file = File("long.kqz");
  QCOMPARE(lm_archive_write(file.toStdString(),
                            {Rich(longName, LINK_ETHERNET, 1), Rich("Home", LINK_WIRELESS, 2)}),
           std::string());
  TForm_Import &im = w->Import;
  fake->ClearRequests();
  WhenModal(&im, [&] {
    // Set directly rather than clicked; the test only needs the rename mode chosen.
    im.RdBtn_Rename->setChecked(true);
    QTest::mouseClick(im.Button_OK, Qt::LeftButton);
  });
  QVERIFY(im.Execute(file));
  QCOMPARE(msgs->texts.size(), 1);
  QVERIFY2(
      msgs->texts[0].startsWith("Error In importing profile: " + QString::fromStdString(longName)),
      qPrintable(msgs->texts[0]));
  QVERIFY(msgs->texts[0].contains("127 characters"));
  // The long name is refused before any request; Home clashes too and is saved as Home_bak, the
  // only save.
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_SAVEPFILE})); // the rest is imported
  QVERIFY(fake->HasProfile("Home_bak"));
}

void ImportExportTest::importGoesOnAfterAFailedSave() {
  QVERIFY(Start());
  const QString file = File("bad.kqz");
  LocationProfile bad = Rich("a/b", LINK_ETHERNET, 1); // the daemon refuses such a name
  QCOMPARE(lm_archive_write(file.toStdString(), {bad, Rich("Lab", LINK_ETHERNET, 2)}),
           std::string());
  // For a save request whose name (from byte 8) is a/b, the hook replies with an error status;
  // every other request goes through.
  fake->custom = [](uint32_t code, const char *req, int, char *reply, int *size) {
    if (code != CMD_SAVEPFILE || std::string(req + 8) != "a/b") return false;
    const uint32_t status = ST_INVALID_NAME;
    memcpy(reply, &status, 4);
    *size = 4;
    return true;
  };
  TForm_Import &im = w->Import;
  WhenModal(&im, [&] { QTest::mouseClick(im.Button_OK, Qt::LeftButton); });
  QVERIFY(im.Execute(file));
  // The failure is reported once by name and the import goes on to save Lab.
  QCOMPARE(msgs->texts, QStringList{"Error In importing profile: a/b"});
  QVERIFY(fake->HasProfile("Lab"));
}

// Replacing a profile can plant a command that root runs at the next
// apply, or change what the system trusts: before anything is stored the
// window shows what changes against the stored profiles and asks. No
// stores nothing and leaves the window open.
void ImportExportTest::importShowsWhatItChangesInWhatRunsAndAsks() {
  LocationProfile stored = Rich("Office", LINK_ETHERNET, 1);
  stored.FirewallEnabled = 1;
  // The stored Office has its firewall on and a private key, so the import shows both changing.
  lm_set_text(stored.PrivateKeyFile, "/etc/ssl/office.key");
  fake->PutProfile(stored);
  QVERIFY(Start());
  LocationProfile office = stored;
  office.VpnEnabled = 1;
  // The newline shows in the question as \x0a, so a line break cannot hide part of the command.
  lm_set_text(office.VpnProgram, "/tmp/planted\n--quiet");
  lm_set_text(office.CaCertFile, "/tmp/ca.pem");
  lm_set_text(office.PrivateKeyFile, "");
  office.ProxyType = 2;
  office.HttpProxy.b[0] = 10;
  office.HttpProxy.b[3] = 8;
  office.HttpPort = 3128;
  office.FirewallEnabled = 0;
  // A new profile is compared with nothing stored, so its enabled VPN program shows as a change
  // from off.
  LocationProfile lab = Rich("Lab", LINK_ETHERNET, 7); // new, with a VPN program it runs
  lab.VpnEnabled = 1;
  LocationProfile home;
  QVERIFY(fake->GetProfile("Home", home));
  // Home differs only in a reserved byte, so it is imported without being named in the question.
  home.reserved1[100] = 99; // differs, but in nothing that runs or trusts
  const QString file = File("planted.kqz");
  QCOMPARE(lm_archive_write(file.toStdString(), {office, home, lab}), std::string());
  const QString question = "Importing changes what these profiles run and trust:\n\n"
                           "Office\n"
                           "  VPN program (run as root): off -> \"/tmp/planted\\x0a--quiet\"\n"
                           "  CA certificate: none -> \"/tmp/ca.pem\"\n"
                           "  Private key: \"/etc/ssl/office.key\" -> none\n"
                           "  Proxy: direct -> manual: http 10.0.0.8:3128\n"
                           "  Firewall: on -> off\n\n"
                           "Lab\n"
                           "  VPN program (run as root): off -> \"/usr/bin/vpn --profile Lab\"\n\n"
                           "Import them?";
  TForm_Import &im = w->Import;
  // No is answered first, then Yes, on the same archive and window.
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    msgs->texts.clear();
    msgs->answer = answer;
    fake->ClearRequests();
    bool stillOpen = false;
    WhenModal(&im, [&] {
      QTest::mouseClick(im.Button_OK, Qt::LeftButton);
      // Read right after OK: after No the window is still open and is rejected here to end
      // Execute; after Yes it has already closed.
      stillOpen = im.isVisible();
      if (stillOpen) im.reject();
    });
    QCOMPARE(im.Execute(file), answer == QMessageBox::Yes);
    QCOMPARE(msgs->texts, QStringList{question});
    QCOMPARE(stillOpen, answer == QMessageBox::No);
    // No must send no save at all; Yes sends one save for each of the three profiles.
    const std::vector<uint32_t> saves =
        answer == QMessageBox::Yes
            ? std::vector<uint32_t>{CMD_SAVEPFILE, CMD_SAVEPFILE, CMD_SAVEPFILE}
            : std::vector<uint32_t>{};
    std::vector<uint32_t> got;
    for (uint32_t c : fake->Codes())
      if (c == CMD_SAVEPFILE) got.push_back(c);
    QCOMPARE(got, saves);
  }
  LocationProfile now;
  QVERIFY(fake->GetProfile("Office", now));
  // After the Yes round the stored Office equals the imported one byte for byte.
  QVERIFY(SameBytes(now, office));
  QVERIFY(fake->HasProfile("Lab"));
}

void ImportExportTest::hostileArchives_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("message"); // after "Error in reading file: <file>: "
  // A valid two-profile archive that each row changes in one place: version at byte 0, count at
  // byte 4, 128-byte names from byte 8, records after them.
  const std::string good = lm_archive_bytes({Rich("Lab", LINK_ETHERNET, 1), Rich("Hotel", 2, 2)});
  // Overwrites four bytes at the given offset in a copy of the good archive.
  auto word = [&](size_t at, uint32_t v) {
    QByteArray b = QByteArray::fromStdString(good);
    memcpy(b.data() + at, &v, 4);
    return b;
  };
  auto cut = [&](size_t n) { return QByteArray::fromStdString(good.substr(0, n)); };
  QByteArray unterminated = QByteArray::fromStdString(good);
  // Fills the first name slot with 128 letters, so no terminator is left in it.
  memset(unterminated.data() + 8, 'x', 128);
  QTest::newRow("wrong version") << word(0, 1) << "VERSION";
  // The huge count is refused by the 64 limit before any size is worked out from it.
  QTest::newRow("huge count")
      << word(4, 0xFFFFFFF0u)
      << "it claims to hold 4294967280 profiles; an archive holds at most 64.";
  QTest::newRow("count above 64") << word(4, 65)
                                  << "it claims to hold 65 profiles; an archive holds at most 64.";
  // A count of 40 puts the names at 8..5128; the first record ends at 13504, inside the 17016-byte
  // file, but the second would end at 21880, past its end.
  QTest::newRow("count larger than the file")
      << word(4, 40) << "the file ends inside profile 2 of 40.";
  QTest::newRow("empty file") << cut(0) << "the file ends inside its header.";
  QTest::newRow("cut in the header") << cut(6) << "the file ends inside its header.";
  // Cut at 138 bytes, inside the names, which end at 264.
  QTest::newRow("cut in the names") << cut(8 + 130) << "the file ends inside the profile names.";
  QTest::newRow("cut in the first record")
      << cut(8 + 256 + 100) << "the file ends inside profile 1 of 2.";
  QTest::newRow("cut in the last record")
      << cut(good.size() - 1) << "the file ends inside profile 2 of 2.";
  QTest::newRow("unterminated name") << unterminated << "the name of profile 1 has no terminator.";
  // A count of 1 puts the single record at 136..8512, and the 17016-byte file has bytes left over.
  QTest::newRow("count smaller than the data")
      << word(4, 1) << "the file holds more than its 1 profile.";
  // Overwrites the first four bytes of the second record.
  QTest::newRow("a record of another format")
      << word(8 + 256 + 8376, 0x00010B01) << "profile 2 is of format 68353, not 68609.";
}

void ImportExportTest::hostileArchives() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, message);
  QVERIFY(Start());
  const QString file = File("hostile.kqz");
  sandbox->Write("/home/hostile.kqz", bytes.toStdString());
  fake->ClearRequests();
  QVERIFY(!w->Import.Execute(file)); // ends at once, the window never shows
  QVERIFY(!w->Import.isVisible());
  // A wrong version gets its own message; every other row is the reading error followed by the
  // row's text.
  const QString want = message == "VERSION" ? file + " Version is 1 is incorrect Version : 68609"
                                            : "Error in reading file: " + file + ": " + message;
  QCOMPARE(msgs->texts, QStringList{want});
  // A refused archive sends no request at all.
  QVERIFY(fake->Codes().empty()); // nothing imported
}

void ImportExportTest::mainWindowActionsRoundTrip() {
  QVERIFY(Start());
  QVERIFY(w->Main.Action_ExportProfiles->isEnabled());
  QVERIFY(w->Main.Action_ImportProfiles->isEnabled());
  const QString file = File("all.kqz");
  // Export every profile through the menu action.
  WhenModal(&w->Export, [&] {
    ChooseFile(w->Export.SaveDialog(), file);
    QTest::mouseClick(w->Export.Button_OK, Qt::LeftButton);
  });
  // The action opens the export window, which WhenModal drives with the preloaded file.
  w->Main.Action_ExportProfiles->trigger();
  QVERIFY(QFileInfo::exists(file));
  // Two profiles are lost; the import through the menu brings them back.
  QVERIFY(RequestDeleteProfile("Cafe", false));
  QVERIFY(RequestDeleteProfile("Train", false));
  // Reloads the main window's list after the deletes, leaving three names.
  QVERIFY(w->Main.LoadProfiles(false));
  QCOMPARE(w->Main.CmbBx_Selection->count(), 3);
  ChooseFile(w->Main.OpenDialog(), file);
  WhenModal(&w->Import, [&] {
    // Only Cafe and Train stay checked; neither is stored any more, so nothing clashes and the
    // panel is off.
    for (const char *name : {"Office", "Home", "Airport"})
      Check(w->Import.CLBox_Profiles, name, false);
    QVERIFY(!w->Import.PanelMulti->isEnabled());
    QTest::mouseClick(w->Import.Button_OK, Qt::LeftButton);
  });
  w->Main.Action_ImportProfiles->trigger();
  // The main window reloaded by itself after the import: five names again.
  QCOMPARE(w->Main.CmbBx_Selection->count(), 5); // the main window reloaded
  QVERIFY(fake->HasProfile("Cafe"));
  QVERIFY(fake->HasProfile("Train"));
  QVERIFY(msgs->texts.isEmpty());
}

QTEST_MAIN(ImportExportTest)
#include "test_import_export.moc"
