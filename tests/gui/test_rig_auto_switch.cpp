// The automatic switching dialog against the real daemon: the Ethernet list
// that the dialog saves is the one the daemon's switching follows. A cable
// moved into a network whose profile the user unticked does not apply that
// profile (the current one stays); once ticked again, the same move applies
// it.
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "FAutoSwitch.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "support/rig.h"
#include "switch_rig.h"

using namespace swrig;

class RigAutoSwitchTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void untickedProfileIsSkippedByTheRealSwitching();

private:
  // Opens the dialog, sets the tick of `name` in the Ethernet list, OK.
  void SetIncluded(const QString &name, bool included);
  bool Current(const std::string &name) {
    return Setting(*rig).find("curProfile=" + name + "\n") != std::string::npos;
  }
  std::string Log() { return lmrig::ReadFile(locd.log); }
  // Cable out (a switching run of its own), then into `net`.
  void MoveCable(const std::string &net);

  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
  size_t downs = 0;
};

void RigAutoSwitchTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office", "home"}, true}, &err), err.c_str());
  // office and home, each known to its profile by its DHCP server; the
  // Ethernet switch list on with both included.
  Store(*rig, Profile("office", LINK_ETHERNET, "", {MacText(rig->net("office").mac)}));
  Store(*rig, Profile("home", LINK_ETHERNET, "", {MacText(rig->net("home").mac)}));
  auto cfg = std::make_unique<SwitchConfig>();
  std::memset(cfg.get(), 0, sizeof *cfg);
  cfg->eth.Enabled = 1;
  for (const char *n : {"office", "home"}) {
    EthernetSwitchEntry &e = cfg->eth.entries[cfg->eth.Count++];
    lm_set_text(e.ProfileName, n);
    e.MacCount = 1;
    e.Included = 1;
  }
  StoreSwitch(*rig, *cfg);
  StoreSettings(*rig, "office", 0);
  locd = rig->Start(LocdCommand());
  QVERIFY2(WaitStarted(*rig), "locd did not finish starting");
  QVERIFY(Current("office"));
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  msgs = std::make_unique<MessageRecorder>();
  QCOMPARE(Com_Initialize(1, LockFilePath().c_str(), nullptr, 0), 0);
  downs = 0;
}

void RigAutoSwitchTest::cleanup() {
  Com_Finalize();
  msgs.reset();
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s\n%s", Log().c_str(), rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
}

void RigAutoSwitchTest::SetIncluded(const QString &name, bool included) {
  TForm_AutoSwitch dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QVERIFY2(msgs->texts.isEmpty(), qPrintable(msgs->texts.join('\n')));
  QVERIFY(dlg.ChkBx_Ethernet->isChecked());
  QCOMPARE(dlg.LstView_Ethernet->topLevelItemCount(), 2);
  QTreeWidgetItem *row = nullptr;
  for (int i = 0; i < dlg.LstView_Ethernet->topLevelItemCount(); ++i)
    if (dlg.LstView_Ethernet->topLevelItem(i)->text(0) == name)
      row = dlg.LstView_Ethernet->topLevelItem(i);
  QVERIFY(row);
  // Each profile knows its network's server.
  QCOMPARE(row->text(1), QString("1"));
  row->setCheckState(0, included ? Qt::Checked : Qt::Unchecked);
  dlg.PageControl->setCurrentWidget(dlg.TbSht_Ethernet);
  SaveScreenshot(&dlg, included ? "rig_auto_switch_ticked" : "rig_auto_switch_unticked");
  dlg.Button_OK->click();
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QVERIFY2(msgs->texts.isEmpty(), qPrintable(msgs->texts.join('\n')));
}

void RigAutoSwitchTest::MoveCable(const std::string &net) {
  QVERIFY(rig->Unplug());
  ++downs;
  QVERIFY2(lmrig::WaitUntil([&] { return Occurrences(Log(), "eth link down\n") >= downs; }, 15000),
           "the pulled cable is a switching run");
  QVERIFY(rig->Plug(net));
}

void RigAutoSwitchTest::untickedProfileIsSkippedByTheRealSwitching() {
  const std::string homeServer = MacText(rig->net("home").mac);
  const std::string skipped = "no included profile knows mac " + homeServer + "\n";

  // home unticked: the cable into home finds its server but no included
  // profile, so the current profile (office, by DHCP) is applied there again
  // instead of home's.
  SetIncluded("home", false);
  if (QTest::currentTestFailed()) return;
  MoveCable("home");
  if (QTest::currentTestFailed()) return;
  QVERIFY2(lmrig::WaitUntil([&] { return Log().find(skipped) != std::string::npos; }, 40000),
           "the switching run did not probe the home network");
  QVERIFY2(lmrig::WaitUntil([&] { return AddressIn(*rig, "eth0", "home") && Current("office"); },
                            40000),
           Setting(*rig).c_str());
  QVERIFY(Log().find("switch apply eth: home") == std::string::npos);

  // Back to the office, home ticked again: the same move now applies home.
  MoveCable("office");
  if (QTest::currentTestFailed()) return;
  QVERIFY(lmrig::WaitUntil([&] { return AddressIn(*rig, "eth0", "office"); }, 40000));
  SetIncluded("home", true);
  if (QTest::currentTestFailed()) return;
  MoveCable("home");
  if (QTest::currentTestFailed()) return;
  QVERIFY2(lmrig::WaitUntil([&] { return Current("home"); }, 40000),
           "the ticked profile was not applied");
  QVERIFY(lmrig::WaitUntil([&] { return AddressIn(*rig, "eth0", "home"); }, 20000));
  QCOMPARE(Occurrences(Log(), skipped), size_t(1));
}

QTEST_MAIN(RigAutoSwitchTest)
#include "test_rig_auto_switch.moc"
