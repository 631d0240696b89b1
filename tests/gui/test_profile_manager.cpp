// The profile manager against the test daemon over the real bus: the list,
// New, Edit and Copy through the wizard and editor seams, and every delete
// flow with its questions (the current profile, a refusal, the only profile
// ending in the first-run window), also by the Delete key.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QPlainTextEdit>
#include <QtTest>
#include <deque>
#include <memory>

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

// Answers message boxes from a script (Yes/No in order; OK for notices) and
// records every text.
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
  ~ScriptedAnswers() { SetMessageResponder({}); }
  QStringList texts;

private:
  std::deque<QMessageBox::StandardButton> m_answers;
};

QStringList Rows(QListWidget *list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i)
    rows << list->item(i)->text();
  return rows;
}

QStringList ComboItems(QComboBox *combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i)
    items << combo->itemText(i);
  return items;
}

void ClickRow(QListWidget *list, int row) {
  QRect r = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class ProfileManagerTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }

  void listsTheProfilesWithTheirKinds();
  void onlyAClickEnablesTheRowButtons();
  void newAddsTheProfileTheWizardSaved();
  void editAndCopyOpenTheEditor();
  void copyNameRule_data();
  void copyNameRule();
  void deleteFlows_data();
  void deleteFlows();
  void deleteKeyActsWhenReleased();
  void deletingTheOnlyProfileOpensTheFirstRunWindow();
  void othersMayOnlyLook();
  void othersOpenItReadOnlyFromTheMenu();

private:
  bool Start();
  TForm_ProfileManager &M() { return w->ProfileManager; }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
  int firstRuns = 0;
};

void ProfileManagerTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  fake = std::make_unique<FakeDaemon>();
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Home", LINK_WIRELESS);
  fake->AddProfile(" Padded", LINK_AUTO); // outer blanks: never a row
  fake->AddProfile("Cafe", LINK_AUTO);
  fake->AddProfile("Office2", LINK_ETHERNET);
  fake->SetCurrent("Office");
  firstRuns = 0;
  StartRefreshService();
}

void ProfileManagerTest::cleanup() {
  SetManagerOverride(std::nullopt);
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  fake.reset();
  Com_Finalize();
  sandbox.reset();
}

bool ProfileManagerTest::Start() {
  if (!fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  TMainWindowLinks links = w->Main.Links();
  links.FirstRun = [this] { ++firstRuns; };
  w->Main.SetLinks(links);
  if (!w->Main.Start()) return false;
  M().show();
  return QTest::qWaitForWindowExposed(&M());
}

void ProfileManagerTest::listsTheProfilesWithTheirKinds() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  QCOMPARE(M().windowTitle(), QString("Brelloc Lumetra"));
  QCOMPARE(Rows(M().ListView_Profiles), (QStringList{"Office", "Home", "Cafe", "Office2"}));
  // Each row's icon is the picture of its profile's adapter choice.
  const int kinds[] = {LINK_ETHERNET, LINK_WIRELESS, LINK_AUTO, LINK_ETHERNET};
  for (int i = 0; i < 4; ++i) {
    const QIcon icon = M().ListView_Profiles->item(i)->icon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(32).toImage(), M().ImgLst_ProfileTypes.at(kinds[i]).pixmap(32).toImage());
  }
  QVERIFY(!M().Button_Edit->isEnabled());
  QVERIFY(!M().Button_Delete->isEnabled());
  QVERIFY(!M().Button_Copy->isEnabled());
  QVERIFY(M().Button_New->isEnabled());
  QVERIFY(SaveScreenshot(&M(), "profile_manager_list"));
  QVERIFY(boxes.texts.isEmpty());
}

void ProfileManagerTest::onlyAClickEnablesTheRowButtons() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  QListWidget *list = M().ListView_Profiles;
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QVERIFY(!list->selectedItems().isEmpty());
  QVERIFY(!M().Button_Edit->isEnabled()); // arrow keys select, but do not enable
  ClickRow(list, 2);
  QCOMPARE(list->selectedItems().first()->text(), QString("Cafe"));
  QVERIFY(M().Button_Edit->isEnabled());
  QVERIFY(M().Button_Delete->isEnabled());
  QVERIFY(M().Button_Copy->isEnabled());
  QVERIFY(SaveScreenshot(&M(), "profile_manager_selected"));
  // A rebuild leaves nothing selected.
  M().UpdateListView();
  QVERIFY(!M().Button_Edit->isEnabled());
}

// A user who is not a manager sees the list and why the changing buttons
// stay off; the Delete key does nothing either.
void ProfileManagerTest::othersMayOnlyLook() {
  ScriptedAnswers boxes;
  SetManagerOverride(false);
  const bool started = Start();
  SetManagerOverride(std::nullopt);
  QVERIFY(started);
  QVERIFY(!M().Button_New->isEnabled());
  QVERIFY(M().Memo_Tips->toPlainText().contains(NotAllowedMessage()));
  QListWidget *list = M().ListView_Profiles;
  ClickRow(list, 2);
  QVERIFY(M().Button_Edit->isEnabled()); // the profile may still be looked at
  QVERIFY(!M().Button_Delete->isEnabled());
  QVERIFY(!M().Button_Copy->isEnabled());
  QVERIFY(SaveScreenshot(&M(), "profile_manager_read_only"));
  fake->ClearRequests();
  QTest::keyClick(list, Qt::Key_Delete);
  QCOMPARE(Rows(list), (QStringList{"Office", "Home", "Cafe", "Office2"}));
  for (uint32_t code : fake->Codes())
    QVERIFY(code != CMD_DELPFILE);
}

// A user who is not a manager opens the manager from lm's menu as a user
// does (Location Profiles, Manage Profiles...): the profiles are listed and
// may be looked at, nothing can be changed, and a line says why.
void ProfileManagerTest::othersOpenItReadOnlyFromTheMenu() {
  ScriptedAnswers boxes;
  SetManagerOverride(false);
  QVERIFY(fake->Start());
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  QVERIFY(w->Main.Start());
  w->Main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w->Main));
  QVERIFY(w->Main.ReadOnly());
  QVERIFY(w->Main.Label_ReadOnly->isVisible());

  QMenuBar *bar = w->Main.MainMenu;
  QMenu *menu = w->Main.Menu_Profiles;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  QTRY_VERIFY(menu->isVisible());
  QAction *manage = w->Main.Action_ManageProfiles;
  QVERIFY(manage->isEnabled());
  QVERIFY(!w->Main.Action_CreateProfile->isEnabled());
  QVERIFY(!w->Main.Action_ImportProfiles->isEnabled());

  // The manager runs modally: look at it from inside its loop, then close
  // it with its Close button.
  bool seen = false;
  QStringList rows;
  bool newEnabled = true, deleteEnabled = true, copyEnabled = true, editEnabled = false;
  QString tips;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, [&] {
    if (!M().isVisible() || seen) return;
    seen = true;
    poll.stop();
    rows = Rows(M().ListView_Profiles);
    tips = M().Memo_Tips->toPlainText();
    ClickRow(M().ListView_Profiles, 1);
    newEnabled = M().Button_New->isEnabled();
    editEnabled = M().Button_Edit->isEnabled();
    deleteEnabled = M().Button_Delete->isEnabled();
    copyEnabled = M().Button_Copy->isEnabled();
    (void)SaveScreenshot(&M(), "profile_manager_read_only_from_menu");
    QTest::mouseClick(M().Button_Close, Qt::LeftButton);
  });
  poll.start();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(manage).center());
  QTRY_VERIFY(seen);
  QTRY_VERIFY(!M().isVisible());
  QCOMPARE(rows, (QStringList{"Office", "Home", "Cafe", "Office2"}));
  QVERIFY(tips.contains(NotAllowedMessage()));
  QVERIFY(editEnabled); // a profile may still be looked at in the editor
  QVERIFY(!newEnabled);
  QVERIFY(!deleteEnabled);
  QVERIFY(!copyEnabled);
}

void ProfileManagerTest::newAddsTheProfileTheWizardSaved() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  // The wizard at the seam: saves a wireless profile the way the wizard does.
  bool save = true;
  TMainWindowLinks links = w->Main.Links();
  links.CreateProfile = [&] {
    QVERIFY(!M().isEnabled()); // the manager waits disabled meanwhile
    if (!save) return;
    LocationProfile p;
    lm_new_profile(p);
    lm_set_text(p.ProfileName, "Airport");
    p.LinkType = LINK_WIRELESS;
    QVERIFY(SaveProfileAndRemember(&p, true));
  };
  w->Main.SetLinks(links);
  SetName(LastSavedProfile.ProfileName, "stale from an earlier save");
  QTest::mouseClick(M().Button_New, Qt::LeftButton);
  QCOMPARE(Rows(M().ListView_Profiles),
           (QStringList{"Office", "Home", "Cafe", "Office2", "Airport"}));
  QVERIFY(fake->HasProfile("Airport"));
  QVERIFY(M().isEnabled());
  // Cancelled wizard: nothing saved, no row (the stale name is not taken).
  save = false;
  QTest::mouseClick(M().Button_New, Qt::LeftButton);
  QCOMPARE(M().ListView_Profiles->count(), 5);
  QVERIFY(M().isVisible());
}

void ProfileManagerTest::editAndCopyOpenTheEditor() {
  ScriptedAnswers boxes;
  QVERIFY(Start());
  std::vector<TEditorOpening> opened;
  bool ok = false;
  M().OpenEditor = [&](const TEditorOpening &o) {
    opened.push_back(o);
    if (ok && o.CopyMode) fake->AddProfile(o.ProposedName, LINK_AUTO); // saved
    return ok;
  };
  ClickRow(M().ListView_Profiles, 0);
  fake->ClearRequests();
  // Cancelled edit: no reload.
  QTest::mouseClick(M().Button_Edit, Qt::LeftButton);
  QCOMPARE(opened.size(), size_t(1));
  QCOMPARE(opened[0].Caption, QString("Modify profile"));
  QCOMPARE(opened[0].Name, std::string("Office"));
  QVERIFY(!opened[0].CopyMode);
  QVERIFY(fake->Codes().empty());
  QCOMPARE(M().ListView_Profiles->selectedItems().size(), 1);
  // A saved copy reloads the main window's list and the rows.
  ok = true;
  ClickRow(M().ListView_Profiles, 2);
  QTest::mouseClick(M().Button_Copy, Qt::LeftButton);
  QCOMPARE(opened.size(), size_t(2));
  QCOMPARE(opened[1].Caption, QString("Copy profile"));
  QCOMPARE(opened[1].Name, std::string("Cafe"));
  QVERIFY(opened[1].CopyMode);
  QCOMPARE(opened[1].ProposedName, std::string("Cafe2"));
  QCOMPARE(fake->Codes().front(), uint32_t(CMD_GETPLIST));
  QCOMPARE(Rows(M().ListView_Profiles),
           (QStringList{"Office", "Home", "Cafe", "Office2", "Cafe2"}));
  QVERIFY(!M().Button_Edit->isEnabled());
  QVERIFY(M().isEnabled());
}

void ProfileManagerTest::copyNameRule_data() {
  // Names are bytes: the proposal never exceeds the field (127 bytes) and
  // never ends inside a character; bytes that are not UTF-8 stay as they are.
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QByteArray>("proposed");
  QTest::newRow("plain") << QByteArray("Office") << QByteArray("Office2");
  QTest::newRow("ends in 2") << QByteArray("Office2") << QByteArray("Office22");
  QTest::newRow("trailing blanks") << QByteArray("Office  ") << QByteArray("Office2");
  QTest::newRow("inner blanks kept") << QByteArray("Home office") << QByteArray("Home office2");
  QTest::newRow("not UTF-8") << QByteArray("Caf\xe9") << QByteArray("Caf\xe9" "2");
  QTest::newRow("full, ASCII") << QByteArray(127, 'a') << QByteArray(126, 'a') + "2";
  // "x" and 63 x U+00E9: 127 bytes; the cut backs off the last whole "e-acute".
  QByteArray full = "x" + QString(63, QChar(0xe9)).toUtf8();
  QTest::newRow("full, two-byte characters") << full << "x" + QString(62, QChar(0xe9)).toUtf8() + "2";
}

void ProfileManagerTest::copyNameRule() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, proposed);
  QCOMPARE(QByteArray::fromStdString(TForm_ProfileManager::CopyName(name.toStdString())), proposed);
}

using CodeList = QList<uint32_t>;
Q_DECLARE_METATYPE(CodeList)

void ProfileManagerTest::deleteFlows_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("answers"); // Y/N to the questions, in order
  QTest::addColumn<uint32_t>("deleteStatus");
  QTest::addColumn<CodeList>("codes");
  QTest::addColumn<bool>("deleted");
  QTest::addColumn<QStringList>("texts");
  const QString q1 = "Do you want to delete the profile: %1?";
  QTest::newRow("no to the question")
      << "Cafe"
      << "N" << uint32_t(ST_OK) << CodeList{} << false << QStringList{q1.arg("Cafe")};
  QTest::newRow("another profile")
      << "Cafe"
      << "Y" << uint32_t(ST_OK) << CodeList{CMD_DELPFILE} << true << QStringList{q1.arg("Cafe")};
  QTest::newRow("current profile, no")
      << "Office"
      << "YN" << uint32_t(ST_OK) << CodeList{} << false
      << QStringList{q1.arg("Office"), "Office is current profile! delete it?"};
  QTest::newRow("current profile, yes")
      << "Office"
      << "YY" << uint32_t(ST_OK) << CodeList{CMD_STOPPFILE, CMD_DELPFILE} << true
      << QStringList{q1.arg("Office"), "Office is current profile! delete it?"};
  QTest::newRow("daemon fails") << "Cafe"
                                << "Y" << uint32_t(ST_INVALID_NAME) << CodeList{CMD_DELPFILE}
                                << false
                                << QStringList{q1.arg("Cafe"), "Error in deleting profile: Cafe"};
  QTest::newRow("not a manager") << "Cafe"
                                 << "Y" << uint32_t(ST_NOT_ALLOWED) << CodeList{CMD_DELPFILE}
                                 << false << QStringList{q1.arg("Cafe"), NotAllowedMessage()};
}

void ProfileManagerTest::deleteFlows() {
  QFETCH(QString, name);
  QFETCH(QString, answers);
  QFETCH(uint32_t, deleteStatus);
  QFETCH(CodeList, codes);
  QFETCH(bool, deleted);
  QFETCH(QStringList, texts);
  std::deque<QMessageBox::StandardButton> script;
  for (QChar c : answers)
    script.push_back(c == 'Y' ? QMessageBox::Yes : QMessageBox::No);
  ScriptedAnswers boxes(script);
  if (deleteStatus == ST_NOT_ALLOWED)
    fake->refused.insert(CMD_DELPFILE);
  else if (deleteStatus != ST_OK)
    fake->failWith[CMD_DELPFILE] = deleteStatus;
  QVERIFY(Start());
  const QStringList before = Rows(M().ListView_Profiles);
  ClickRow(M().ListView_Profiles, before.indexOf(name));
  fake->ClearRequests();
  QTest::mouseClick(M().Button_Delete, Qt::LeftButton);

  QCOMPARE(boxes.texts, texts);
  CodeList sent;
  for (uint32_t c : fake->Codes())
    sent << c;
  QCOMPARE(sent, codes);
  for (const auto &req : fake->Requests())
    QCOMPARE(FakeDaemon::NameOf(req), NameBytes(name));
  QStringList after = before;
  if (deleted) after.removeAll(name);
  QCOMPARE(Rows(M().ListView_Profiles), after);
  QCOMPARE(fake->HasProfile(NameBytes(name)), !deleted);
  QVERIFY(M().isEnabled());
  QVERIFY(M().isVisible());
  const ProfileList &cached = w->Main.CurProfileList();
  if (deleted) {
    // The main window forgets the profile and its cached current name.
    QVERIFY(!ComboItems(w->Main.CmbBx_Selection).contains(name));
    QCOMPARE(lm_get_text(cached.CurrentProfile), std::string());
    for (int i = 0; i < cached.Count; ++i)
      QVERIFY(lm_get_text(cached.entries[i].ProfileName) != NameBytes(name));
    QVERIFY(!M().Button_Delete->isEnabled());
  } else {
    QVERIFY(ComboItems(w->Main.CmbBx_Selection).contains(name));
    QCOMPARE(lm_get_text(cached.CurrentProfile), std::string("Office"));
  }
  QCOMPARE(firstRuns, 0);
}

void ProfileManagerTest::deleteKeyActsWhenReleased() {
  ScriptedAnswers boxes({QMessageBox::Yes, QMessageBox::Yes});
  QVERIFY(Start());
  QListWidget *list = M().ListView_Profiles;
  ClickRow(list, 1); // Home
  fake->ClearRequests();
  // Pressing alone does nothing; the release deletes.
  QTest::keyPress(list, Qt::Key_Delete);
  QVERIFY(boxes.texts.isEmpty());
  QTest::keyRelease(list, Qt::Key_Delete);
  QCOMPARE(boxes.texts, QStringList{"Do you want to delete the profile: Home?"});
  QVERIFY(!fake->HasProfile("Home"));
  // Anywhere in the window: the key released on a button.
  ClickRow(list, list->count() - 1); // Office2
  M().Button_New->setFocus();
  QTest::keyRelease(M().Button_New, Qt::Key_Delete);
  QCOMPARE(boxes.texts.size(), 2);
  QVERIFY(!fake->HasProfile("Office2"));
  QCOMPARE(Rows(list), (QStringList{"Office", "Cafe"}));
}

void ProfileManagerTest::deletingTheOnlyProfileOpensTheFirstRunWindow() {
  fake.reset(new FakeDaemon);
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->SetCurrent("Office");
  ScriptedAnswers boxes({QMessageBox::Yes, QMessageBox::Yes});
  QVERIFY(Start());
  QVERIFY(w->Main.isVisible());
  ClickRow(M().ListView_Profiles, 0);
  fake->ClearRequests();
  QTest::mouseClick(M().Button_Delete, Qt::LeftButton);
  QCOMPARE(fake->Codes(), (std::vector<uint32_t>{CMD_STOPPFILE, CMD_DELPFILE}));
  QVERIFY(fake->ProfileNames().empty());
  // Both windows hide, then the first-run window comes.
  QVERIFY(!M().isVisible());
  QVERIFY(!w->Main.isVisible());
  QTRY_COMPARE(firstRuns, 1);
  QCOMPARE(M().ListView_Profiles->count(), 0);
}

QTEST_MAIN(ProfileManagerTest)
#include "test_profile_manager.moc"
