// lm's main window against the real daemon: locd runs in the rig's laptop
// (network namespace with a real dnsmasq behind the cable), the window runs
// in this test program and reaches it through the bus socket under the
// rig's root. UDP notifications stay inside the laptop's namespace; status
// changes reach the window through the bus callback.
#include <QComboBox>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

#include "FMain.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "URadio.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "support/accounts.h"
#include "support/rig.h"
#include "support/sysfs_trees.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";

// An Ethernet profile that takes its address by DHCP.
bool WriteProfile(const std::string &path, const std::string &name) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, &p, sizeof p) == static_cast<ssize_t>(sizeof p);
  return close(fd) == 0 && ok;
}
} // namespace

class RigTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void connectAndDisconnectAgainstLocd();
  void rootActionsOfProgramsThatAreNotRoot();

private:
  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
};

void RigTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office"}, true}, &err), err.c_str());
  QVERIFY(WriteProfile(rig->Path("/opt/orvex/lm/location/office.loc"), "office"));
  locd = rig->Start(kLocd + " -d");
  QVERIFY2(lmrig::WaitUntil(
               [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; },
               15000),
           "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  msgs = std::make_unique<MessageRecorder>();
  StartRefreshService();
  QCOMPARE(Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0), 0);
}

void RigTest::cleanup() {
  SetRefreshTarget({});
  StopRefreshService();
  Com_Finalize();
  msgs.reset();
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s", rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
}

void RigTest::connectAndDisconnectAgainstLocd() {
  TForm_Main w;
  SetRefreshTarget({&w, [&w](const ProfileStatus &s) { return w.AcceptStatus(s); },
                    [&w] { w.RefreshStatus(); }});
  QVERIFY(w.Start());
  // Start-up: the list and the status of the first profile (none is applied).
  QCOMPARE(w.CmbBx_Selection->count(), 1);
  QCOMPARE(w.CmbBx_Selection->currentText(), QString("office"));
  QCOMPARE(w.Label_CurrentProfile->text(), QString());
  QVERIFY(w.GrpBx_Status->isVisible());
  QCOMPARE(w.GrpBx_Status->title(), QString("Status for office"));
  QCOMPARE(w.Label_ConnectionStatus->text(), QString("Disconnected"));
  QVERIFY(w.Action_Connect->isEnabled()); // the laptop has eth0

  // Connect: a real apply with a lease from the office network's dnsmasq,
  // while the window keeps handling its events.
  StallMeter stalls;
  QTimer timer;
  timer.setInterval(10);
  int ticksDuringWait = 0;
  connect(&timer, &QTimer::timeout, [&] {
    stalls.Tick();
    if (ProxyWaitDepth() > 0) ++ticksDuringWait;
  });
  QElapsedTimer clock;
  clock.start();
  stalls.Start();
  timer.start();
  QTest::mouseClick(w.Button_Connect, Qt::LeftButton);
  timer.stop();
  qInfo("apply took %lld ms", clock.elapsed());
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  qInfo("GUI thread held up at most %lld ms (a figure, not checked)", stalls.WorstMs());
  // The window's thread ran its timer while the apply waited: the bus call
  // was not made on it.
  QVERIFY(ticksDuringWait > 0);
  QCOMPARE(w.Label_ConnectionStatus->text(), QString("Operational"));
  const QString address = w.Label_IPAddress->text();
  QVERIFY2(address.startsWith("10.231.1.1"), qPrintable(address));
  QCOMPARE(QString::fromStdString(rig->LaptopAddress()), address);
  QCOMPARE(w.Button_Connect->text(), QString("&Disconnect"));
  QCOMPARE(lm_get_text(w.CurProfileList().CurrentProfile), std::string("office"));
  QVERIFY(w.MainControlsEnabled());

  // Disconnect: the daemon takes the configuration down again. (Its stop
  // waits for dhcpcd to leave, longer than the one second the stop and the
  // status request are given, so the window learns the outcome when the
  // profile is picked again; normally the quick status datagram tells it.)
  clock.restart();
  QTest::mouseClick(w.Button_Connect, Qt::LeftButton);
  qInfo("disconnect took %lld ms", clock.elapsed());
  QVERIFY(w.MainControlsEnabled());
  QTRY_COMPARE(QString::fromStdString(rig->LaptopAddress()), QString());
  qInfo("address gone after %lld ms", clock.elapsed());
  auto pickAgain = [&] {
    emit w.CmbBx_Selection->activated(0);
    return w.Label_ConnectionStatus->text() == QString("Disconnected");
  };
  QTRY_VERIFY_WITH_TIMEOUT(pickAgain(), 10000);
  QCOMPARE(w.Label_IPAddress->text(), QString("Not Assigned"));
  QCOMPARE(w.Button_Connect->text(), QString("&Connect"));
  QVERIFY(msgs->texts.isEmpty());
}

// RunAsRoot in a program that is not root, against the real locd: a member
// of the group lumetra gets the radio switched by the daemon (the recording
// loccli shows exactly which command ran); another user gets the refusal in
// words and nothing runs.
void RigTest::rootActionsOfProgramsThatAreNotRoot() {
  // The laptop's own group file, whatever groups the host has.
  QVERIFY(lmrig::UseGroupFile(*rig, lmtest::GroupFile()));
  // The daemon reads the group database at most once a second and has
  // already read it (without the group) at start-up: let that reading age.
  QTest::qWait(1100);
  for (const auto &[path, content] : systree::ThinkPad()) {
    const std::string full = rig->Path(path);
    QCOMPARE(system(("mkdir -p '" + full.substr(0, full.rfind('/')) + "'").c_str()), 0);
    QFile f(QString::fromStdString(full));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.c_str());
  }
  lmrig::OpenToUsers(*rig, "/opt/orvex/lm/cfg");
  for (bool manager : {true, false}) {
    const lmtest::Sender sender = manager ? lmtest::Sender::Manager : lmtest::Sender::Other;
    const size_t before = rig->StandinLog().size();
    lmrig::Result r = rig->Call([&] {
      if (!lmtest::Become(sender)) return std::string("cannot become ") + lmtest::NameOf(sender);
      QStringList texts;
      SetMessageResponder([&texts](const QString &t, MsgKind, QMessageBox::StandardButtons) {
        texts << t;
        return QMessageBox::Ok;
      });
      bool ran = RunAsRoot(RadioToolCommand("setradiooff"));
      return std::string(ran ? "ran" : "not run") + "|" + texts.join("/").toStdString();
    });
    const std::string ran = rig->StandinLog().substr(before);
    if (manager) {
      QCOMPARE(QString::fromStdString(r.out), QString("ran|"));
      QCOMPARE(ran, std::string("loccli setradiooff\n"));
    } else {
      QCOMPARE(r.out,
               std::string("not run|Only members of the group lumetra may change location profiles"));
      QCOMPARE(ran, std::string());
      QVERIFY(rig->ErrorLog().find("refused command 114 from uid " +
                                   std::to_string(lmtest::kOtherUid)) != std::string::npos);
    }
  }
}

QTEST_MAIN(RigTest)
#include "test_rig.moc"
