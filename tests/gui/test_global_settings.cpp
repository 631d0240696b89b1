// The global settings dialog and the About box: values read once per run,
// Cancel keeps the stored values, OK writes all four keys (also the hidden
// ones) and then restarts the start-up script as a root action, Help.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <mutex>

#include "FAbout.h"
#include "FGlobalSettings.h"
#include "TExecService.h"
#include "URights.h"
#include "common/rights.h"
#include "UHelp.h"
#include "UService.h"
#include "common/fileutil.h"
#include "common/proto.h"
#include "gui_test_env.h"

// Each test gets a fresh sandbox holding a five-key settings file. The root and background runners
// are replaced by recorders, so nothing is actually run.
class GlobalSettingsTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();

  void showsTheStoredValues();
  void cancelKeepsTheStoredValuesAndTheFileIsReadOnce();
  void okWritesEveryKeyThenRestartsTheScript();
  void missingFileReadsFalse();
  void helpOpensTheHelpAndCancels();
  void readOnlyForOthers();
  void aboutBox();

private:
  // Returns whatever lm_read_file left in s; the read status is discarded.
  std::string Settings() const {
    std::string s;
    (void)lm_read_file(SettingFilePath(), s);
    return s;
  }
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<TForm_GlobalSettings> dlg;
  QStringList HelpLines() {
    std::lock_guard<std::mutex> lock(helpMutex);
    return helpLines;
  }
  std::mutex helpMutex;
  // rootLines holds the commands sent to the root runner. fileAtRestart is the settings file as it
  // was when that command arrived, which shows whether the writes came first.
  QStringList rootLines, helpLines;
  std::string fileAtRestart;
};

void GlobalSettingsTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  msgs = std::make_unique<MessageRecorder>();
  // appleyWithoutRoot, displayProcess and allowLocpop map to the users, process and HotKey boxes;
  // autoRun is absent. curProfile and rf belong to no box and must survive a save unchanged.
  sandbox->Write("/opt/orvex/lm/cfg/setting.conf",
                 "curProfile=Office\nappleyWithoutRoot=true\ndisplayProcess=true\n"
                 "allowLocpop=false\nrf=1\n");
  rootLines.clear();
  helpLines.clear();
  SetRootRunner([this](const std::string &line) {
    rootLines << QString::fromStdString(line);
    fileAtRestart = Settings();
    return 0;
  });
  // Runs on another thread, so helpLines is guarded by helpMutex, and HelpLines copies it under
  // the same lock.
  SetBackgroundRunner([this](const std::string &line) {
    // Runs on the background command's own thread.
    std::lock_guard<std::mutex> lock(helpMutex);
    helpLines << QString::fromStdString(line);
    return 0;
  });
  dlg = std::make_unique<TForm_GlobalSettings>();
}

// The dialog is destroyed before the runners it may call are removed.
void GlobalSettingsTest::cleanup() {
  dlg.reset();
  SetRootRunner({});
  SetBackgroundRunner({});
  msgs.reset();
  sandbox.reset();
}

void GlobalSettingsTest::showsTheStoredValues() {
  dlg->show();
  QCOMPARE(dlg->windowTitle(), QString("Global Settings"));
  QCOMPARE(dlg->size(), QSize(450, 400));
  QVERIFY(dlg->CheckBox_users->isChecked());
  QVERIFY(dlg->CheckBox_process->isChecked());
  QVERIFY(!dlg->CheckBox_HotKey->isChecked());
  QVERIFY(!dlg->CheckBox_AutoRun->isChecked());
  // Two of the four are not shown.
  QVERIFY(!dlg->CheckBox_users->isVisible());
  QVERIFY(!dlg->CheckBox_AutoRun->isVisible());
  QVERIFY(dlg->CheckBox_process->isVisible());
  QVERIFY(dlg->CheckBox_HotKey->isVisible());
  // Root is a manager: everything may be changed.
  QVERIFY(dlg->CheckBox_process->isEnabled());
  QVERIFY(dlg->Button_OK->isEnabled());
  QVERIFY(!dlg->Label_ReadOnly->isVisible());
  // The long captions wrap instead of being cut at the dialog's edge, and the
  // note needs no scroll bar.
  for (QCheckBox *b : {dlg->CheckBox_process, dlg->CheckBox_HotKey}) {
    // A caption counts as wrapped when the box is at least as tall as its text needs at its width.
    QVERIFY2(b->height() >= b->heightForWidth(b->width()), qPrintable(b->objectName()));
    QVERIFY(b->geometry().right() < dlg->width());
  }
  QVERIFY(!dlg->Memo_Note->verticalScrollBar()->isVisible());
  QVERIFY(SaveScreenshot(dlg.get(), "global_settings"));
  dlg->reject();
}

void GlobalSettingsTest::cancelKeepsTheStoredValuesAndTheFileIsReadOnce() {
  dlg->show();
  QTest::mouseClick(dlg->CheckBox_HotKey, Qt::LeftButton);
  QVERIFY(dlg->CheckBox_HotKey->isChecked());
  QTest::mouseClick(dlg->Button_Cancel, Qt::LeftButton);
  QVERIFY(!dlg->isVisible());
  // Another program changes the file meanwhile: this run does not see it.
  sandbox->Write("/opt/orvex/lm/cfg/setting.conf", "displayProcess=false\nallowLocpop=true\n");
  dlg->show();
  QVERIFY(!dlg->CheckBox_HotKey->isChecked()); // the stored value, not the changed box
  QVERIFY(dlg->CheckBox_process->isChecked()); // the value read at the first showing
  dlg->reject();
  QVERIFY(rootLines.isEmpty());
}

void GlobalSettingsTest::okWritesEveryKeyThenRestartsTheScript() {
  dlg->show();
  QTest::mouseClick(dlg->CheckBox_HotKey, Qt::LeftButton);
  QTest::mouseClick(dlg->CheckBox_process, Qt::LeftButton);
  QVERIFY(SaveScreenshot(dlg.get(), "global_settings_changed"));
  QTest::mouseClick(dlg->Button_OK, Qt::LeftButton);
  QCOMPARE(dlg->result(), int(QDialog::Accepted));
  // Keys keep their order and changed values stay in place. autoRun, which was missing, is
  // appended as false; curProfile and rf are kept.
  const std::string want = "curProfile=Office\nappleyWithoutRoot=true\ndisplayProcess=false\n"
                           "allowLocpop=true\nrf=1\nautoRun=false\n";
  QCOMPARE(Settings(), want);
  // The restart comes after the writes, as the fixed root action.
  QCOMPARE(rootLines, QStringList{QString::fromStdString(RootCommandLine(lm_root_action_command(RA_RESTART_INUI)))});
  QVERIFY(rootLines[0].contains("/opt/orvex/lm/inui.sh restart"));
  QCOMPARE(fileAtRestart, want);
  // The next showing shows what was saved.
  dlg->show();
  QVERIFY(dlg->CheckBox_HotKey->isChecked());
  QVERIFY(!dlg->CheckBox_process->isChecked());
  dlg->reject();
}

void GlobalSettingsTest::missingFileReadsFalse() {
  ::unlink(SettingFilePath().c_str());
  dlg->show();
  for (QCheckBox *b :
       {dlg->CheckBox_users, dlg->CheckBox_process, dlg->CheckBox_HotKey, dlg->CheckBox_AutoRun})
    QVERIFY(!b->isChecked());
  // Reading a missing file creates it empty, and every box shows unchecked.
  QVERIFY(::access(SettingFilePath().c_str(), F_OK) == 0); // created empty
  dlg->reject();
}

void GlobalSettingsTest::helpOpensTheHelpAndCancels() {
  HelpPrograms browsers({"firefox"});
  dlg->show();
  QTest::mouseClick(dlg->CheckBox_HotKey, Qt::LeftButton);
  QTest::mouseClick(dlg->Button_Help, Qt::LeftButton);
  // Help closes the dialog as Rejected and writes nothing: allowLocpop stays false despite the
  // click on HotKey.
  QCOMPARE(dlg->result(), int(QDialog::Rejected));
  // QTRY waits because the help command runs on the background thread.
  QTRY_COMPARE(HelpLines(),
               QStringList{QString::fromStdString(ContextHelpCommand(HelpPage::GlobalSettings))});
  QTRY_VERIFY(!BackgroundRunning());
  QVERIFY(rootLines.isEmpty());
  QVERIFY(Settings().find("allowLocpop=false") != std::string::npos);
}

void GlobalSettingsTest::readOnlyForOthers() {
  // Without manager rights, every box and OK are disabled and the read-only label shows; only
  // Cancel works.
  SetManagerOverride(false);
  dlg->show();
  for (QCheckBox *b :
       {dlg->CheckBox_users, dlg->CheckBox_process, dlg->CheckBox_HotKey, dlg->CheckBox_AutoRun})
    QVERIFY(!b->isEnabled());
  QVERIFY(!dlg->Button_OK->isEnabled());
  QVERIFY(dlg->Label_ReadOnly->isVisible());
  QVERIFY(dlg->Button_Cancel->isEnabled());
  QVERIFY(SaveScreenshot(dlg.get(), "global_settings_read_only"));
  const std::string before = Settings();
  QTest::mouseClick(dlg->Button_Cancel, Qt::LeftButton);
  // Restored right after Cancel, before checks that can end the test early, because cleanup does
  // not reset the override.
  SetManagerOverride(std::nullopt);
  QCOMPARE(Settings(), before);
  QVERIFY(rootLines.isEmpty());
}

void GlobalSettingsTest::aboutBox() {
  TForm_AboutDlg about;
  about.show();
  QCOMPARE(about.windowTitle(), QString("About"));
  QCOMPARE(about.size(), QSize(457, 350));
  // Version and build texts are compared exactly.
  QCOMPARE(about.Label_Version->text(), QString("Version: 1.00"));
  QCOMPARE(about.Label_Build->text(), QString("build: R63D18EN"));
  QVERIFY(SaveScreenshot(&about, "about"));
  QTest::mouseClick(about.OKBtn, Qt::LeftButton);
  QCOMPARE(about.result(), int(QDialog::Accepted));
}

QTEST_MAIN(GlobalSettingsTest)
#include "test_global_settings.moc"
