// The help: every Help button and the Help menu open their window's page
// through the one opener; the opener takes the browser command when
// "firefox" is on PATH, else xdg-open, else the program's own help window;
// and the pages themselves (present, titled, no broken link).
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>
#include <memory>
#include <mutex>

#include "FHelpViewer.h"
#include "LmWindows.h"
#include "TExecService.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UHelp.h"
#include "UService.h"
#include "common/paths.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

class HelpTest : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the first test, so every row of every test in this class runs after
  // UsePrivatePorts.
  void initTestCase() { UsePrivatePorts(); }
  void init();
  void cleanup();
  // Runs once after the last test, pairing with initTestCase.
  void cleanupTestCase() { StopUIProxy(); }

  void openerChoosesTheWay_data();
  void openerChoosesTheWay();
  void everyHelpButtonOpensItsPage_data();
  void everyHelpButtonOpensItsPage();
  void helpMenuOpensTheMainPage();
  void withoutABrowserTheHelpWindowShowsThePage();
  void pagesAreThereAndLinked();

private:
  // Builds the fake daemon with one Ethernet profile, connects the bus and creates the windows;
  // false means the daemon or the main window failed to start. Only the tests that click real
  // windows call it; the opener rows and the page check need no daemon.
  bool StartWindows();
  // Returns a copy taken under the lock, because the background runner appends to m_lines while
  // QTRY_COMPARE polls it from the test.
  QStringList Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
  std::unique_ptr<TLmWindows> w;
  // Guards m_lines between the background runner and the test's reads.
  std::mutex m_mutex;
  // Each command line the runner was given, in order, with lm_strip_root applied so it compares
  // equal to the expected strings of the data table.
  QStringList m_lines;
};

void HelpTest::init() {
  // A fresh sandbox and message recorder for every test; cleanup drops both last.
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before the new runner is installed, so no line from the previous test can be counted
    // in this one.
    m_lines.clear();
  }
  // No browser is ever started: the background runner only records.
  SetBackgroundRunner([this](const std::string &line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stripping the root turns the sandbox path into the installed path the expected commands are
    // written with.
    m_lines << QString::fromStdString(lm_strip_root(line));
    return 0;
  });
  // Paired with StopRefreshService in cleanup.
  StartRefreshService();
}

void HelpTest::cleanup() {
  // The help window is a single shared instance; closing it here keeps a window shown by one row
  // from being seen as visible in the next. Instance() can be null when no row opened it.
  if (auto *viewer = TForm_HelpViewer::Instance()) viewer->close();
  // The refresh target is cleared before the windows it points at are destroyed, so the refresh
  // service never reaches a deleted window.
  SetRefreshTarget({});
  w.reset();
  StopRefreshService();
  // The daemon goes after the windows and before Com_Finalize, the reverse of the order
  // StartWindows builds them in.
  fake.reset();
  Com_Finalize();
  // Waits for any recorded command to finish before the runner, which writes into this object, is
  // removed.
  QTRY_VERIFY(!BackgroundRunning());
  SetBackgroundRunner({});
  msgs.reset();
  sandbox.reset();
}

bool HelpTest::StartWindows() {
  fake = std::make_unique<FakeDaemon>();
  // Sets the daemon's profile and current profile, so the main window has something to show when
  // it starts.
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->SetCurrent("Office");
  // The bus is only initialised once the daemon is listening; a failed start ends here with
  // nothing else created.
  if (!fake->Start()) return false;
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  return w->Main.Start();
}

void HelpTest::openerChoosesTheWay_data() {
  QTest::addColumn<QStringList>("programs");
  QTest::addColumn<QString>("page");
  QTest::addColumn<bool>("installed");
  QTest::addColumn<int>("way");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("file");
  // The expected file column is built from LM_DIR because ChooseHelpOpening's File is compared
  // after lm_strip_root.
  const QString dir = QStringLiteral(LM_DIR "/help/");
  // With the browser command and xdg-open both on PATH the browser wins, and the command carries a
  // fixed 800 by 600 window size and the page's full path.
  QTest::newRow("firefox: the designed command line")
      << QStringList{"firefox", "xdg-open"} << "ContextHelp.htm" << true << int(HelpWay::Firefox)
      << "firefox -width 800 -height 600 /opt/orvex/lm/help/ContextHelp.htm"
      << dir + "ContextHelp.htm";
  QTest::newRow("firefox: a window's page")
      << QStringList{"firefox"} << "main.htm" << true << int(HelpWay::Firefox)
      << "firefox -width 800 -height 600 /opt/orvex/lm/help/main.htm" << dir + "main.htm";
  // Only a program of exactly the browser's name counts; a differently named browser is passed
  // over for xdg-open, whose output is sent to /dev/null.
  QTest::newRow("no firefox (Debian's firefox-esr): the desktop's browser")
      << QStringList{"firefox-esr", "xdg-open"} << "switching.htm" << true
      << int(HelpWay::XdgOpen) << "xdg-open /opt/orvex/lm/help/switching.htm &>/dev/null"
      << dir + "switching.htm";
  // With nothing on PATH no command is made (empty string) and the page goes to the help window.
  QTest::newRow("no browser at all: the help window")
      << QStringList{} << "main.htm" << true << int(HelpWay::Viewer) << "" << dir + "main.htm";
  // An unknown page name falls back to the index, ContextHelp.htm, in both the command and the
  // file.
  QTest::newRow("a page that is missing: the index")
      << QStringList{"firefox"} << "no-such-page.htm" << true << int(HelpWay::Firefox)
      << "firefox -width 800 -height 600 /opt/orvex/lm/help/ContextHelp.htm"
      << dir + "ContextHelp.htm";
  // With no help installed the opener picks the help window even though the browser is on PATH,
  // and the file is empty.
  QTest::newRow("no help installed: the help window says so")
      << QStringList{"firefox"} << "main.htm" << false << int(HelpWay::Viewer) << "" << "";
}

void HelpTest::openerChoosesTheWay() {
  QFETCH(QStringList, programs);
  QFETCH(QString, page);
  QFETCH(bool, installed);
  QFETCH(int, way);
  QFETCH(QString, command);
  QFETCH(QString, file);
  // While this object lives, the opener finds only the listed programs, which is how each row
  // picks its way.
  HelpPrograms path(programs);
  // Removing the sandbox's help directory is what makes this row see no help installed; the row
  // stops if it cannot be removed.
  if (!installed) QVERIFY(QFile::remove(QString::fromStdString(HelpDir())));
  // The Latin-1 bytes are held in name so constData stays valid for both ChooseHelpOpening and
  // ShowContextHelp.
  const QByteArray name = page.toLatin1();
  // ChooseHelpOpening only decides; nothing is run until ShowContextHelp below acts on the same
  // choice.
  const THelpOpening o = ChooseHelpOpening(name.constData());
  QCOMPARE(int(o.Way), way);
  QCOMPARE(QString::fromStdString(lm_strip_root(o.Command)), command);
  QCOMPARE(QString::fromStdString(lm_strip_root(o.File)), file);

  // What ShowContextHelp does with it: the command in the background, or
  // the help window.
  ShowContextHelp(name.constData());
  TForm_HelpViewer *viewer = TForm_HelpViewer::Instance();
  // On the help-window way nothing may reach the runner, and the window must show the file the
  // opener chose.
  if (way == int(HelpWay::Viewer)) {
    QVERIFY(viewer->isVisible());
    QVERIFY(Lines().isEmpty());
    if (installed) {
      QCOMPARE(viewer->TextBrowser_Help->source().toLocalFile(), QString::fromStdString(o.File));
    } else {
      // Without help installed there is no file to show, so the window's text says so instead.
      QVERIFY(viewer->TextBrowser_Help->toPlainText().contains("No help installed"));
      QVERIFY(SaveScreenshot(viewer, "help_viewer_not_installed"));
    }
  } else {
    // QTRY because the command runs in the background; exactly one line, the expected command,
    // must arrive, and the help window stays hidden.
    QTRY_COMPARE(Lines(), QStringList{command});
    QVERIFY(!viewer->isVisible());
  }
}

void HelpTest::everyHelpButtonOpensItsPage_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("page");
  // Each row names a window and a button by objectName, and the page constant its click must open.
  QTest::newRow("main window") << "Form_Main" << "Button_Help" << HelpPage::Main;
  QTest::newRow("profile manager")
      << "Form_ProfileManager" << "Button_Help" << HelpPage::ProfileManager;
  QTest::newRow("new profile wizard") << "Form_ProfileCreate" << "Button_Help" << HelpPage::Wizard;
  QTest::newRow("profile editor") << "Form_ProfileEdit" << "Button_Help" << HelpPage::Editor;
  QTest::newRow("automatic switching")
      << "Form_AutoSwitch" << "Button_Help" << HelpPage::AutoSwitch;
  QTest::newRow("global settings")
      << "Form_GlobalSettings" << "Button_Help" << HelpPage::GlobalSettings;
  // The first-run window has two help buttons: one opens its own page, the other (Learn more)
  // opens the index.
  QTest::newRow("first-run window: Help")
      << "Form_FirstWindow" << "fw_help" << HelpPage::FirstWindow;
  QTest::newRow("first-run window: Learn more")
      << "Form_FirstWindow" << "fw_help2" << HelpPage::Index;
  QTest::newRow("find wireless") << "Form_FindWireless" << "Button_Help"
                                 << HelpPage::FindWireless;
}

void HelpTest::everyHelpButtonOpensItsPage() {
  QFETCH(QString, window);
  QFETCH(QString, button);
  QFETCH(QString, page);
  // The browser is put on PATH so the click ends as a recorded command, which is easier to compare
  // than the help window.
  HelpPrograms path({"firefox"});
  QVERIFY(StartWindows());
  QWidget *form = nullptr;
  // Windows are matched by objectName; if two shared a name, the last one would be used.
  for (QWidget *candidate : w->All())
    if (candidate->objectName() == window) form = candidate;
  QVERIFY2(form, qPrintable(window));
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form));
  auto *help = form->findChild<QPushButton *>(button);
  QVERIFY2(help, qPrintable(button));
  // A hidden or disabled button would swallow the click without opening anything, so both are
  // checked before the click.
  QVERIFY(help->isVisible() && help->isEnabled());
  QTest::mouseClick(help, Qt::LeftButton);
  const QByteArray name = page.toLatin1();
  // The expected line is built with ContextHelpCommand for the same page, so the test does not
  // repeat the command format here.
  QTRY_COMPARE(Lines(), QStringList{QString::fromStdString(
                            lm_strip_root(ContextHelpCommand(name.constData())))});
  // Without this, a page missing from the help directory would pass: the opener would quietly fall
  // back to the index.
  QVERIFY(QFile::exists(QString::fromStdString(HelpDir() + "/") + page));
  form->hide();
}

void HelpTest::helpMenuOpensTheMainPage() {
  HelpPrograms path({"firefox"});
  QVERIFY(StartWindows());
  w->Main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w->Main));
  QMenuBar *bar = w->Main.MainMenu;
  QMenu *menu = w->Main.Menu_Help;
  // Clicks the centre of the Help title in the menu bar; the popup opens asynchronously, hence the
  // QTRY before its item is clicked.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  QTRY_VERIFY(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w->Main.Action_Help).center());
  QTRY_COMPARE(Lines(), QStringList{QString::fromStdString(
                            lm_strip_root(ContextHelpCommand(HelpPage::Main)))});
}

void HelpTest::withoutABrowserTheHelpWindowShowsThePage() {
  // An empty PATH sends the click to the help window instead of a browser.
  HelpPrograms path({});
  QVERIFY(StartWindows());
  TForm_ProfileManager &manager = w->ProfileManager;
  manager.show();
  QVERIFY(QTest::qWaitForWindowExposed(&manager));
  QTest::mouseClick(manager.Button_Help, Qt::LeftButton);
  TForm_HelpViewer *viewer = TForm_HelpViewer::Instance();
  QTRY_VERIFY(viewer->isVisible());
  QVERIFY(Lines().isEmpty());
  const QString dir = QString::fromStdString(HelpDir() + "/");
  QCOMPARE(viewer->TextBrowser_Help->source().toLocalFile(), dir + HelpPage::ProfileManager);
  // The title comes from the page's own title element, so this also checks the right file was
  // loaded.
  QCOMPARE(viewer->TextBrowser_Help->documentTitle(), QString("Lumetra Help: Manage Location Profiles"));
  QVERIFY(SaveScreenshot(viewer, "help_viewer_profile_manager"));
  // The index, and back.
  QTest::mouseClick(viewer->Button_Contents, Qt::LeftButton);
  QCOMPARE(viewer->TextBrowser_Help->source().toLocalFile(), dir + HelpPage::Index);
  QVERIFY(SaveScreenshot(viewer, "help_viewer_index"));
  QVERIFY(viewer->Button_Back->isEnabled());
  QTest::mouseClick(viewer->Button_Back, Qt::LeftButton);
  QCOMPARE(viewer->TextBrowser_Help->source().toLocalFile(), dir + HelpPage::ProfileManager);
  // Escape closes it, as the close button does.
  QTest::keyClick(viewer, Qt::Key_Escape);
  QTRY_VERIFY(!viewer->isVisible());
  QVERIFY(manager.isVisible());
}

void HelpTest::pagesAreThereAndLinked() {
  // Reads the pages from the source tree, so this test needs no installed help directory.
  const QDir dir(QStringLiteral(LM_SOURCE_DIR "/dist/help"));
  // Every page a button or the menu can open must be present under its constant's name.
  for (const char *page :
       {HelpPage::Index, HelpPage::Main, HelpPage::ProfileManager, HelpPage::Wizard,
        HelpPage::Editor, HelpPage::AutoSwitch, HelpPage::GlobalSettings, HelpPage::FirstWindow,
        HelpPage::FindWireless})
    QVERIFY2(dir.exists(QString::fromLatin1(page)), page);
  // Every page needs a non-empty title after the fixed help-title prefix.
  const QRegularExpression title(QStringLiteral("<title>Lumetra Help: [^<]+</title>"));
  const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  const QRegularExpression anchor(QStringLiteral("id=\"([^\"]*)\""));
  const QStringList pages = dir.entryList({"*.htm"}, QDir::Files);
  // At least as many pages as the nine constants listed above.
  QVERIFY(pages.size() >= 9);
  QStringList linked;
  for (const QString &name : pages) {
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY2(title.match(html).hasMatch(), qPrintable(name));
    for (auto it = href.globalMatch(html); it.hasNext();) {
      const QString target = it.next().captured(1);
      // Links to the web are not followed or checked.
      if (target.startsWith("http://") || target.startsWith("https://")) continue;
      // A target is split at '#': "main.htm#top" gives file main.htm and id top; "#top" has an
      // empty file part and means the page itself.
      const QString file = target.section('#', 0, 0);
      const QString id = target.section('#', 1);
      const QString path = file.isEmpty() ? dir.filePath(name) : dir.filePath(file);
      QVERIFY2(QFile::exists(path), qPrintable(name + ": " + target));
      // Collects every linked file name, for the reachability check at the end.
      linked << QFileInfo(path).fileName();
      if (id.isEmpty()) continue;
      QFile t(path);
      QVERIFY(t.open(QIODevice::ReadOnly));
      // An id link passes only if some id attribute in the target page equals it exactly.
      bool found = false;
      const QString other = QString::fromUtf8(t.readAll());
      for (auto a = anchor.globalMatch(other); a.hasNext();)
        if (a.next().captured(1) == id) found = true;
      QVERIFY2(found, qPrintable(name + ": " + target));
    }
  }
  // Every page is reachable from some page.
  for (const QString &name : pages)
    if (name != HelpPage::Index) QVERIFY2(linked.contains(name), qPrintable(name));
}

QTEST_MAIN(HelpTest)
#include "test_help.moc"
