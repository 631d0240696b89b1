// Profiles travel between two machines: lm exports two profiles from the
// real locd of one rig, and imports the archive through the first-run
// window into the real locd of a second rig, which has none; both imported
// profiles then apply there and get leases from their networks' dnsmasq.
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "LmWindows.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "UService.h"
#include "common/archive.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "support/rig.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";

// An Ethernet profile that takes its address by DHCP, with a recognised
// network and a VPN line that must survive the trip.
LocationProfile Profile(const std::string &name, const std::string &serverMac) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  p.MacCount = 1;
  lm_set_text(p.MacEntries[0].Mac, serverMac);
  lm_set_text(p.MacEntries[0].Comment, "the " + name + " network");
  lm_set_text(p.HomePage, "http://" + name + ".lmrig.test/");
  return p;
}

std::string MacDigits(const std::string &mac) {
  std::string out;
  for (char c : mac)
    if (c != ':') out += c;
  return out;
}

} // namespace

class RigArchiveTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void exportFromOneDaemonImportIntoAnother();

private:
  // A rig with office and home, the cable in office, and its locd started
  // (after the given profile files were written); lm's side joins its bus.
  bool Machine(const std::vector<LocationProfile> &profiles, std::string *err);
  void LeaveMachine();

  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
  QTemporaryDir outside; // where the user keeps the archive
};

void RigArchiveTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  msgs = std::make_unique<MessageRecorder>(QMessageBox::No);
}

bool RigArchiveTest::Machine(const std::vector<LocationProfile> &profiles, std::string *err) {
  rig = std::make_unique<lmrig::Rig>();
  if (!rig->Up(lmrig::Options{{"office", "home"}, true}, err)) return false;
  for (const auto &p : profiles) {
    const std::string path =
        rig->Path("/opt/orvex/lm/location/" + lm_get_text(p.ProfileName) + ".loc");
    if (lm_replace_file(path, &p, sizeof p, 0600) != 0) {
      *err = "cannot write " + path;
      return false;
    }
  }
  locd = rig->Start(kLocd + " -d");
  if (!lmrig::WaitUntil(
          [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; },
          15000)) {
    *err = "locd did not finish starting";
    return false;
  }
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  StartRefreshService();
  return Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0) == 0;
}

void RigArchiveTest::LeaveMachine() {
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

void RigArchiveTest::cleanup() {
  LeaveMachine();
  msgs.reset();
}

void RigArchiveTest::exportFromOneDaemonImportIntoAnother() {
  const QString file = outside.filePath("moving.kqz");
  std::string err;

  // ---- the first machine: three profiles, two exported through lm.
  std::vector<LocationProfile> sent;
  {
    QVERIFY2(Machine({}, &err), err.c_str());
    sent = {Profile("office", MacDigits(rig->net("office").mac)),
            Profile("home", MacDigits(rig->net("home").mac)), Profile("spare", "")};
    for (const auto &p : sent)
      QVERIFY(RequestSaveProfile(&p, false));
    TLmWindows w;
    LinkMainWindow(w);
    QVERIFY(w.Main.Start());
    QCOMPARE(w.Main.CmbBx_Selection->count(), 3);
    WhenModal(&w.Export, [&] {
      for (int i = 0; i < w.Export.CLBox_Profiles->count(); ++i)
        if (w.Export.CLBox_Profiles->item(i)->text() == "spare")
          w.Export.CLBox_Profiles->item(i)->setCheckState(Qt::Unchecked);
      ChooseFile(w.Export.SaveDialog(), file);
      QTest::mouseClick(w.Export.Button_OK, Qt::LeftButton);
    });
    w.Main.Action_ExportProfiles->trigger();
    QVERIFY(msgs->texts.isEmpty());
  }
  LeaveMachine();
  std::string bytes;
  QCOMPARE(lm_read_file(file.toStdString(), bytes), 0);
  QCOMPARE(bytes.size(), size_t(8 + 2 * 128 + 2 * 8376));

  // ---- the second machine: no profile; lm opens on the first-run window
  // and imports the archive there.
  QVERIFY2(Machine({}, &err), err.c_str());
  TLmWindows w;
  LinkMainWindow(w);
  bool imported = false;
  WhenModal(&w.FirstWindow, [&] {
    ChooseFile(w.Main.OpenDialog(), file);
    WhenModal(&w.Import, [&] {
      QCOMPARE(w.Import.CLBox_Profiles->count(), 2);
      QTest::mouseClick(w.Import.Button_OK, Qt::LeftButton);
      imported = true;
    });
    QTest::mouseClick(w.FirstWindow.fw_Import, Qt::LeftButton);
  });
  QVERIFY(w.Main.Start());
  QVERIFY(imported);
  QVERIFY(!w.FirstWindow.isVisible());
  QCOMPARE(w.Main.CmbBx_Selection->count(), 2);
  // The daemon stored each record as it left the first machine.
  for (int i = 0; i < 2; ++i) {
    std::string stored;
    const std::string name = lm_get_text(sent[i].ProfileName);
    QCOMPARE(lm_read_file(rig->Path("/opt/orvex/lm/location/" + name + ".loc"), stored), 0);
    QCOMPARE(stored.size(), sizeof(LocationProfile));
    QVERIFY2(memcmp(stored.data(), &sent[i], sizeof(LocationProfile)) == 0, name.c_str());
  }

  // Both apply: office on the office network, home after the cable moved.
  w.Main.ApplyProfileByName("office");
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  QVERIFY2(QString::fromStdString(rig->LaptopAddress()).startsWith("10.231.1."),
           rig->LaptopAddress().c_str());
  QVERIFY(rig->Move("home"));
  w.Main.ApplyProfileByName("home");
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  QTRY_VERIFY2_WITH_TIMEOUT(QString::fromStdString(rig->LaptopAddress()).startsWith("10.231.2."),
                            rig->LaptopAddress().c_str(), 15000);
  QVERIFY2(msgs->texts.isEmpty(), qPrintable(msgs->texts.join("\n")));
}

QTEST_MAIN(RigArchiveTest)
#include "test_rig_archive.moc"
