// locpop's popup against the real daemon: locd runs in the rig's laptop
// (network namespace with a real dnsmasq behind the cable); the popup runs
// in this test program, joins the bus under the rig's root, lists the
// profiles from locd and applies one with a click, which gets a real lease.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "LocpopWindows.h"
#include "TUIProxy.h"
#include "UComMethods.h"
#include "URadio.h"
#include "UService.h"
#include "common/fields.h"
#include "common/settings.h"
#include "gui_test_env.h"
#include "support/rig.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";

bool WriteProfile(const std::string &path, const std::string &name, int32_t linkType) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = linkType;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, &p, sizeof p) == static_cast<ssize_t>(sizeof p);
  return close(fd) == 0 && ok;
}
} // namespace

class RigLocpopTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    SetGuiProgram(GuiProgram::Locpop);
    SetWirelessNameQuery([] { return std::string(); }); // the rig's laptop has no wireless
    StartUIProxy();
  }
  void cleanupTestCase() { StopUIProxy(); }
  void init();
  void cleanup();
  void profileAppliedFromThePopupGetsALease();

private:
  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
};

void RigLocpopTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office"}, true}, &err), err.c_str());
  QVERIFY(WriteProfile(rig->Path("/opt/orvex/lm/location/office.loc"), "office", LINK_ETHERNET));
  QVERIFY(WriteProfile(rig->Path("/opt/orvex/lm/location/cafe.loc"), "cafe", LINK_WIRELESS));
  locd = rig->Start(kLocd + " -d");
  QVERIFY2(lmrig::WaitUntil(
               [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; },
               15000),
           "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  // The pictures, as the package installs them.
  QDir src(QStringLiteral(LM_SOURCE_DIR "/gui/lm/resources/gifs"));
  const QString gifs = QString::fromStdString(PictureDir());
  QVERIFY(QDir().mkpath(gifs));
  for (const QString &f : src.entryList({"*.png"}, QDir::Files))
    QFile::copy(src.filePath(f), gifs + "/" + f);
  WriteBoolSetting(SettingFilePath(), KEY_ALLOW_LOCPOP, true);
  msgs = std::make_unique<MessageRecorder>();
}

void RigLocpopTest::cleanup() {
  msgs.reset();
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s", rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
}

void RigLocpopTest::profileAppliedFromThePopupGetsALease() {
  TLocpopWindows windows;
  TForm_FnBase *pop = &windows.FnBase;
  QSignalSpy closed(pop, &TForm_FnBase::Closed);
  pop->show();
  QVERIFY(QTest::qWaitForWindowExposed(pop));
  QVERIFY(pop->ProfilePageAllowed());
  pop->PageControl->setCurrentWidget(pop->tbSht_Profiles);
  QListWidget *list = pop->LstBx_Profiles;
  QStringList names;
  for (int i = 0; i < list->count(); ++i)
    names << list->item(i)->text();
  names.sort();
  QCOMPARE(names, (QStringList{"cafe", "office"}));
  QCOMPARE(pop->Label_CurrentProfile->text(), QString()); // nothing applied yet
  QCOMPARE(pop->Label_status->text(), QString());
  SaveScreenshot(pop, "locpop_rig_profiles");

  int line = 0;
  while (list->item(line)->text() != "office")
    ++line;
  const QRect r = list->visualItemRect(list->item(line));
  QTest::mouseMove(list->viewport(), r.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, {r.left() + 60, r.center().y()});
  QCOMPARE(LastApplyStatus, uint32_t(ST_OK));
  QCOMPARE(closed.count(), 1);
  QVERIFY(!pop->ProfilePageAllowed()); // left the bus
  QVERIFY(msgs->texts.isEmpty());

  // The laptop got its address from the office network's dnsmasq.
  const std::string address = rig->LaptopAddress();
  QVERIFY2(address.rfind("10.231.1.", 0) == 0, address.c_str());
  QVERIFY(rig->Leases("office").find(lmrig::Rig::kLaptopMac) != std::string::npos);
  // locd took it as the applied profile.
  auto plist = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(plist.get(), false));
  QCOMPARE(lm_get_text(plist->CurrentProfile), std::string("office"));
  QCOMPARE(ReadSetting(SettingFilePath(), KEY_CUR_PROFILE), std::string("office"));
}

QTEST_MAIN(RigLocpopTest)
#include "test_rig_locpop.moc"
