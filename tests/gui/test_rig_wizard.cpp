// A profile made in the wizard against the real daemon: locd runs in the
// rig's laptop with no profile; the wizard creates an Ethernet profile that
// takes its address by DHCP, the daemon stores it, and "Yes" to the apply
// question applies it: the laptop gets a lease from the office network's
// real dnsmasq and the main window shows it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "FProfileCreate.h"
#include "FrameAdapter.h"
#include "FrameName.h"
#include "LmWindows.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "profile_test_util.h"
#include "support/rig.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";
}

class RigWizardTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void wizardProfileIsAppliedAndGetsALease();

private:
  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
};

void RigWizardTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office"}, true}, &err), err.c_str());
  locd = rig->Start(kLocd + " -d");
  QVERIFY2(lmrig::WaitUntil(
               [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; }, 15000),
           "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  StartRefreshService();
  QCOMPARE(Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0), 0);
}

void RigWizardTest::cleanup() {
  SetRefreshTarget({});
  StopRefreshService();
  Com_Finalize();
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s", rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
}

void RigWizardTest::wizardProfileIsAppliedAndGetsALease() {
  Boxes boxes;
  boxes.yes = true; // apply the new profile
  TLmWindows w;
  LinkMainWindow(w);
  TMainWindowLinks links = w.Main.Links();
  int firstRuns = 0;
  links.FirstRun = [&] { ++firstRuns; }; // no profile yet
  w.Main.SetLinks(links);
  SetRefreshTarget({&w.Main, [&w](const ProfileStatus &s) { return w.Main.AcceptStatus(s); },
                    [&w] { w.Main.RefreshStatus(); }});
  QVERIFY(w.Main.Start());
  QCOMPARE(firstRuns, 1);
  QCOMPARE(w.Main.CmbBx_Selection->count(), 0);

  TForm_ProfileCreate &z = w.ProfileCreate;
  z.show();
  z.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&z));
  QTest::keyClicks(z.Frame_Name->Edit_ProfileName, "wizard office");
  Click(z.Button_Next);
  Click(z.Frame_Adapter->RdBtn_Rule[0]); // Ethernet
  // Name, adapter, TCP/IP (DHCP), DNS, browser, firewall, summary.
  for (int i = 0; i < 5; ++i)
    Click(z.Button_Next);
  QCOMPARE(z.CurrentPage(), int(TForm_ProfileCreate::PageSummary));
  QVERIFY(SaveScreenshot(&z, "rig_wizard_summary"));
  Click(z.Button_Next); // Save, then Yes to the apply question: a real apply
  QCOMPARE(boxes.texts, QStringList{"Do you want to apply this profile: wizard office ?"});
  QVERIFY(!z.isVisible());

  // The daemon stored the profile in its file ...
  struct stat st {};
  QCOMPARE(stat(rig->Path("/opt/orvex/lm/location/wizard office.loc").c_str(), &st), 0);
  QCOMPARE(st.st_size, off_t(sizeof(LocationProfile)));
  // ... applied it, and the laptop holds a lease from the office network.
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  QCOMPARE(w.Main.CmbBx_Selection->currentText(), QString("wizard office"));
  QCOMPARE(w.Main.Label_ConnectionStatus->text(), QString("Operational"));
  const QString address = w.Main.Label_IPAddress->text();
  QVERIFY2(address.startsWith("10.231.1.1"), qPrintable(address));
  QCOMPARE(QString::fromStdString(rig->LaptopAddress()), address);
  QCOMPARE(lm_get_text(w.Main.CurProfileList().CurrentProfile), std::string("wizard office"));
  QVERIFY(SaveScreenshot(&w.Main, "rig_wizard_applied"));
}

QTEST_MAIN(RigWizardTest)
#include "test_rig_wizard.moc"
