// Names are bytes: the name helper (stored bytes <-> shown text, typed text
// cut at a character within the byte limit, names that cannot be stored),
// and lm's windows with a profile whose stored name is not UTF-8: every
// request for it names exactly the stored bytes (profile manager's Delete
// and Edit, the main window's Connect), compared with what the test daemon
// received and stored.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "FMain.h"
#include "FProfileEdit.h"
#include "FDlgWPA.h"
#include "FProfileManager.h"
#include "FrameEditWPA.h"
#include "FrameSummary.h"
#include "FrameWireless.h"
#include "UNames.h"
#include "profile_test_util.h"

namespace {

// "Cafe" with the e-acute in Latin-1: not UTF-8.
const std::string kLatin = "Caf\xe9";

QByteArray B(const std::string &s) {
  return QByteArray::fromStdString(s);
}

// The names of the requests of one command received so far (as bytes, so
// that a failed comparison shows them).
QList<QByteArray> NamesSent(FakeDaemon &fake, uint32_t code) {
  QList<QByteArray> out;
  for (const auto &r : fake.Requests())
    if (r.size() >= 4 && *reinterpret_cast<const uint32_t *>(r.data()) == code)
      out.push_back(QByteArray::fromStdString(FakeDaemon::NameOf(r)));
  return out;
}

void ClickRow(QListWidget *list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

} // namespace

class NamesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void typedTextIsCutAtACharacter_data();
  void typedTextIsCutAtACharacter();
  void namesThatCannotBeStored_data();
  void namesThatCannotBeStored();
  void itemsCarryTheStoredBytes();
  void profileManagerDeletesByStoredBytes();
  void profileManagerEditsUnderStoredBytes();
  void failedDeleteIsNotSilent();
  void mainWindowConnectsByStoredBytes();
  void editorKeepsTheNetworkNameAndTakesTheTypedPassphrase();

private:
  std::unique_ptr<LmFixture> fx;
};

void NamesTest::init() {
  fx = std::make_unique<LmFixture>();
  fx->fake->AddProfile(kLatin, LINK_ETHERNET);
}

void NamesTest::cleanup() {
  fx.reset();
}

void NamesTest::typedTextIsCutAtACharacter_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("cut");
  const QString e = QString(QChar(0xe9));
  const QString smile = QString::fromUcs4(U"\U0001F600"); // 4 bytes, two UTF-16 units
  QTest::newRow("ASCII fits") << "Office" << 127 << QByteArray("Office") << false;
  QTest::newRow("127 ASCII") << QString(127, 'n') << 127 << QByteArray(127, 'n') << false;
  QTest::newRow("64 e-acute: 63 whole ones") << e.repeated(64) << 127 << e.repeated(63).toUtf8() << true;
  QTest::newRow("one byte short of a character")
      << QString(126, 'n') + e << 127 << QByteArray(126, 'n') << true;
  QTest::newRow("four-byte characters") << smile.repeated(32) << 127 << smile.repeated(31).toUtf8() << true;
  QTest::newRow("SSID limit") << e.repeated(17) << 32 << e.repeated(16).toUtf8() << true;
}

void NamesTest::typedTextIsCutAtACharacter() {
  QFETCH(QString, typed);
  QFETCH(int, limit);
  QFETCH(QByteArray, bytes);
  QFETCH(bool, cut);
  const TypedName t = TypedNameBytes(typed, size_t(limit));
  QVERIFY(t.ok);
  QCOMPARE(B(t.bytes), bytes);
  QCOMPARE(t.cut, cut);
  // The text kept in an edit is exactly the text of those bytes.
  QCOMPARE(CutTypedText(typed, size_t(limit)).toUtf8(), bytes);
}

void NamesTest::namesThatCannotBeStored_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("storable");
  QTest::newRow("plain") << "Home office" << true;
  QTest::newRow("non-ASCII") << QString::fromUtf8("Caf\u00e9 \u00fcber") << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("blanks") << "   " << false;
  QTest::newRow("dot") << "." << false;
  QTest::newRow("dot dot") << ".." << false;
  QTest::newRow("slash") << "a/b" << false;
  QTest::newRow("control character") << "a\tb" << false;
  QTest::newRow("half a UTF-16 pair") << QString("ab") + QChar(0xd83d) << false;
}

void NamesTest::namesThatCannotBeStored() {
  QFETCH(QString, typed);
  QFETCH(bool, storable);
  Boxes boxes;
  QCOMPARE(NameStoreProblem(typed).isEmpty(), storable);
  const std::string bytes = TypedProfileName(typed);
  QCOMPARE(bytes.empty(), !storable);
  // A refusal says why, once; a stored name says nothing.
  QCOMPARE(boxes.texts.size(), storable ? 0 : 1);
  if (storable) QCOMPARE(B(bytes), typed.toUtf8());
}

void NamesTest::itemsCarryTheStoredBytes() {
  const std::string bad = "\xff\xfe net \xc3"; // not UTF-8, ends inside a character
  QListWidget list;
  auto *item = new QListWidgetItem(&list);
  SetItemName(item, bad);
  QVERIFY(item->text().contains(QChar(0xfffd)));
  QCOMPARE(B(ItemName(item)), B(bad));
  QTreeWidget tree;
  auto *row = new QTreeWidgetItem(&tree);
  SetItemName(row, 1, bad);
  QCOMPARE(B(ItemName(row, 1)), B(bad));
  QComboBox combo;
  AddComboName(&combo, "Office");
  AddComboName(&combo, bad);
  AddComboName(&combo, kLatin);
  QCOMPARE(FindComboName(&combo, bad), 1);
  QCOMPARE(FindComboName(&combo, kLatin), 2);
  // Both show U+FFFD; only the bytes tell them apart.
  QCOMPARE(FindComboName(&combo, "Caf\xe8"), -1);
  combo.setCurrentIndex(2);
  QCOMPARE(B(CurrentComboName(&combo)), B(kLatin));
  // Unchanged shown text keeps its bytes; a changed one is what was typed.
  QCOMPARE(B(EditedName(NameText(bad), bad, 127)), B(bad));
  QCOMPARE(B(EditedName("Cafe2", bad, 127)), QByteArray("Cafe2"));
}

void NamesTest::profileManagerDeletesByStoredBytes() {
  Boxes boxes;
  boxes.yes = true;
  QVERIFY(fx->Start());
  TForm_ProfileManager &m = fx->w->ProfileManager;
  WhenModal(&m, [&] {
    QListWidget *list = m.ListView_Profiles;
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(2)->text(), QString::fromUtf8("Caf\uFFFD"));
    QVERIFY(SaveScreenshot(&m, "profile_manager_latin1_name"));
    ClickRow(list, 2);
    fx->fake->ClearRequests();
    QTest::mouseClick(m.Button_Delete, Qt::LeftButton);
    QCOMPARE(NamesSent(*fx->fake, CMD_DELPFILE), QList<QByteArray>{B(kLatin)});
    QVERIFY(!fx->fake->HasProfile(kLatin));
    QCOMPARE(list->count(), 2);
    QTest::mouseClick(m.Button_Close, Qt::LeftButton);
  });
  fx->w->Main.Links().ManageProfiles();
  // The main window no longer offers it.
  QCOMPARE(FindComboName(fx->w->Main.CmbBx_Selection, kLatin), -1);
  QCOMPARE(fx->w->Main.CmbBx_Selection->count(), 2);
  QCOMPARE(boxes.texts.size(), 1); // the question only
}

void NamesTest::profileManagerEditsUnderStoredBytes() {
  Boxes boxes;
  QVERIFY(fx->Start());
  TForm_ProfileManager &m = fx->w->ProfileManager;
  TForm_ProfileEdit &e = fx->w->ProfileEdit;
  bool edited = false;
  WhenModal(&m, [&] {
    WhenModal(&e, [&] {
      edited = true;
      QCOMPARE(e.Frame_Summary->Edit_Name->text(), QString::fromUtf8("Caf\uFFFD"));
      QTest::mouseClick(e.Button_OK, Qt::LeftButton);
    });
    ClickRow(m.ListView_Profiles, 2);
    fx->fake->ClearRequests();
    QTest::mouseClick(m.Button_Edit, Qt::LeftButton);
    QTest::mouseClick(m.Button_Close, Qt::LeftButton);
  });
  fx->w->Main.Links().ManageProfiles();
  QVERIFY(edited);
  // Fetched and saved under the stored bytes: no second profile appears.
  QCOMPARE(NamesSent(*fx->fake, CMD_GETPFILE), QList<QByteArray>{B(kLatin)});
  QCOMPARE(fx->Count(CMD_SAVEPFILE), 1);
  QCOMPARE(fx->fake->ProfileNames().size(), size_t(3));
  QVERIFY(fx->fake->HasProfile(kLatin));
  QVERIFY(boxes.texts.isEmpty());
}

void NamesTest::failedDeleteIsNotSilent() {
  Boxes boxes;
  boxes.yes = true;
  QVERIFY(fx->Start());
  fx->fake->failWith[CMD_DELPFILE] = ST_INVALID_NAME;
  TForm_ProfileManager &m = fx->w->ProfileManager;
  WhenModal(&m, [&] {
    ClickRow(m.ListView_Profiles, 1);
    QTest::mouseClick(m.Button_Delete, Qt::LeftButton);
    QCOMPARE(m.ListView_Profiles->count(), 3); // still listed
    QTest::mouseClick(m.Button_Close, Qt::LeftButton);
  });
  fx->w->Main.Links().ManageProfiles();
  QCOMPARE(boxes.texts.size(), 2);
  QCOMPARE(boxes.texts[1], QString("Error in deleting profile: Home"));
}

void NamesTest::mainWindowConnectsByStoredBytes() {
  Boxes boxes;
  QVERIFY(fx->Start());
  TForm_Main &main = fx->w->Main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  QComboBox *combo = main.CmbBx_Selection;
  QCOMPARE(combo->count(), 3);
  // Picked with the keyboard, as a user does: the last entry.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_End);
  QCOMPARE(combo->currentIndex(), 2);
  QTRY_VERIFY(main.Button_Connect->isEnabled());
  fx->fake->ClearRequests();
  QTest::mouseClick(main.Button_Connect, Qt::LeftButton);
  QCOMPARE(NamesSent(*fx->fake, CMD_APPLYPFILE), QList<QByteArray>{B(kLatin)});
  for (const QByteArray &n : NamesSent(*fx->fake, CMD_GETPSTATUS)) QCOMPARE(n, B(kLatin));
  QCOMPARE(B(lm_get_text(main.CurProfileList().CurrentProfile)), B(kLatin));
  QVERIFY(SaveScreenshot(&main, "main_latin1_name"));
}

// The editor on a WPA profile whose network name is not UTF-8: the name is
// stored as it was, and the passphrase typed over the hidden one (a blank
// and a period in it) is stored as typed.
void NamesTest::editorKeepsTheNetworkNameAndTakesTheTypedPassphrase() {
  fx->sandbox->SetRfKill("0"); // a wireless radio
  Boxes boxes;
  QVERIFY(fx->Start());
  LocationProfile air;
  lm_new_profile(air);
  lm_set_text(air.ProfileName, "Air");
  air.LinkType = LINK_WIRELESS;
  lm_set_text(air.Ssid, "caf\xe9-n\xe9t");
  air.SecurityMode = 3;
  air.DataEncryption = 3;
  lm_set_text(air.KeyMaterial, "0ld-secret");
  fx->fake->PutProfile(air);
  TForm_ProfileEdit &e = fx->w->ProfileEdit;
  e.setWindowTitle("Modify profile");
  QVERIFY(e.LoadProfile("Air"));
  e.SetCopyMode(false);
  e.StartPage = TForm_ProfileEdit::PageWireless;
  bool typed = false;
  WhenModal(&e, [&] {
    TFrame_Wireless *wl = e.Frame_Wireless;
    QVERIFY(wl->isEnabled());
    QCOMPARE(wl->Edit_SSID->text(), QString::fromUtf8("caf\uFFFD-n\uFFFDt"));
    WhenModal(&fx->w->WPA, [&] {
      TMaskEditWithEchoMode *key = fx->w->WPA.Frame_WPA->Edit_Password;
      key->setFocus(Qt::TabFocusReason);
      QTest::keyClick(key, Qt::Key_End);
      QTest::keyClicks(key, "correct horse.");
      QCOMPARE(key->text(), QString("correct horse."));
      QVERIFY(SaveScreenshot(&fx->w->WPA, "dialog_wpa_passphrase_with_blank"));
      typed = true;
      QTest::mouseClick(fx->w->WPA.Btn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(wl->Btn_EncryptionSetting, Qt::LeftButton);
    QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  });
  e.exec();
  QVERIFY(typed);
  QVERIFY(boxes.texts.isEmpty());
  LocationProfile stored;
  QVERIFY(fx->fake->GetProfile("Air", stored));
  QVERIFY(std::memcmp(stored.Ssid, air.Ssid, sizeof air.Ssid) == 0);
  char key[sizeof air.KeyMaterial] = {};
  std::memcpy(key, "correct horse.", 14);
  QVERIFY(std::memcmp(stored.KeyMaterial, key, sizeof key) == 0);
}

QTEST_MAIN(NamesTest)
#include "test_names.moc"
