// The editor opened from a status picture after an apply lm did not start
// itself, against the real daemon in the rig: the cable moves into the
// office, locd's automatic switching applies the office profile (which also
// carries a WPA key), and lm takes the daemon's status notification, whose
// profile has its key blanked. The firewall picture opens the editor and OK
// saves: the record the daemon stored, key included, is unchanged.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "FMain.h"
#include "FProfileEdit.h"
#include "LmWindows.h"
#include "TAnimate.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "support/rig.h"
#include "switch_rig.h"

using namespace swrig;

namespace {
const char kKey[] = "correct horse battery staple";
}

class RigStatusEditorTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void statusPictureAfterAutomaticSwitchingKeepsTheKey();

private:
  std::string Log() { return lmrig::ReadFile(locd.log); }

  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
};

void RigStatusEditorTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"home", "office"}, true}, &err), err.c_str());
  // Pictures for the screenshots.
  QDir src(QStringLiteral(LM_SOURCE_DIR "/gui/lm/resources/gifs"));
  const QString gifs = QString::fromStdString(rig->Path("/opt/orvex/lm/bin/resource/gifs/"));
  QDir().mkpath(gifs);
  for (const QString &f : src.entryList({"*.png"}, QDir::Files))
    QFile::copy(src.filePath(f), gifs + f);
  // home (Ethernet) and office (automatic, with a WPA2 key for its
  // wireless network), each known by its network's DHCP server; the
  // Ethernet switch list on with both.
  Store(*rig, Profile("home", LINK_ETHERNET, "", {MacText(rig->net("home").mac)}));
  LocationProfile office =
      Profile("office", LINK_AUTO, "office-wifi", {MacText(rig->net("office").mac)});
  office.SecurityMode = SEC_WPA2_PSK;
  office.DataEncryption = ENC_AES;
  std::memcpy(office.KeyMaterial, kKey, sizeof kKey - 1);
  office.FirewallEnabled = 0;
  Store(*rig, office);
  auto cfg = std::make_unique<SwitchConfig>();
  std::memset(cfg.get(), 0, sizeof *cfg);
  cfg->eth.Enabled = 1;
  for (const char *n : {"home", "office"}) {
    EthernetSwitchEntry &e = cfg->eth.entries[cfg->eth.Count++];
    lm_set_text(e.ProfileName, n);
    e.MacCount = 1;
    e.Included = 1;
  }
  StoreSwitch(*rig, *cfg);
  StoreSettings(*rig, "home", 0);
  locd = rig->Start(LocdCommand());
  QVERIFY2(WaitStarted(*rig), "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  SetManagerOverride(true);
  StartRefreshService();
  msgs = std::make_unique<MessageRecorder>();
  QCOMPARE(Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0), 0);
}

void RigStatusEditorTest::cleanup() {
  SetRefreshTarget({});
  StopRefreshService();
  Com_Finalize();
  msgs.reset();
  SetManagerOverride(std::nullopt);
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s\n%s", Log().c_str(), rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
}

void RigStatusEditorTest::statusPictureAfterAutomaticSwitchingKeepsTheKey() {
  auto w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  TMainWindowLinks links = w->Main.Links();
  links.FirstRun = [] {};
  w->Main.SetLinks(links);
  TForm_Main &main = w->Main;
  // As lm's start-up links it: the daemon's status notifications reach
  // the window through the bus.
  SetRefreshTarget(
      {&main, [&main](const ProfileStatus &s) { return main.AcceptStatus(s); },
       [&main] { main.RefreshStatus(); }});
  // Started in the laptop's network namespace, so that the window's UDP
  // socket is bound there and the daemon's datagrams (the status
  // notification 256 of a switching run) reach it as on a laptop.
  {
    const int mine = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int laptop = open(("/proc/" + std::to_string(rig->laptop_init()) + "/ns/net").c_str(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(mine >= 0 && laptop >= 0);
    QVERIFY(setns(laptop, CLONE_NEWNET) == 0);
    const bool started = main.Start();
    const bool back = setns(mine, CLONE_NEWNET) == 0;
    close(mine);
    close(laptop);
    if (!back) qFatal("cannot return to the test's network namespace");
    QVERIFY(started);
  }
  QCOMPARE(main.UdpPort(), int(LM_PORT_LM));
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));

  LocationProfile before{};
  lm_set_text(before.ProfileName, "office");
  QVERIFY(RequestProfile(&before, false));
  QCOMPARE(lm_get_text(before.KeyMaterial), std::string(kKey));

  // The cable into the office: the daemon's switching applies office.
  QVERIFY(rig->Unplug());
  QVERIFY2(lmrig::WaitUntil([&] { return Occurrences(Log(), "eth link down\n") >= 1; }, 15000),
           "the pulled cable was not seen");
  QVERIFY(rig->Plug("office"));
  QTRY_VERIFY2_WITH_TIMEOUT(lm_get_text(main.CurStatus().profile.ProfileName) == "office" &&
                                main.CanReadProfile(),
                            qPrintable(QString("lm shows %1, adapter state %2")
                                           .arg(FieldText(main.CurStatus().profile.ProfileName))
                                           .arg(main.CurStatus().adapters[std::min<int>(main.CurStatus().AdapterIndex, 15)].Status)),
                            60000);
  QVERIFY(Log().find("switch apply eth: office") != std::string::npos);
  // What lm holds as its status came from the daemon's notification,
  // without the key.
  const LocationProfile &shown = main.CurStatus().profile;
  QVERIFY(std::all_of(shown.KeyMaterial, shown.KeyMaterial + sizeof shown.KeyMaterial,
                      [](char c) { return c == 0; }));
  QVERIFY(SaveScreenshot(&main, "rig_main_after_automatic_switch"));

  bool edited = false;
  WhenModal(&w->ProfileEdit, [&] {
    edited = true;
    TForm_ProfileEdit &e = w->ProfileEdit;
    QCOMPARE(e.CurrentPage(), int(TForm_ProfileEdit::PageSecurity));
    QVERIFY(SaveScreenshot(&e, "rig_editor_from_firewall_picture"));
    QTest::mouseClick(e.Button_OK, Qt::LeftButton);
  });
  QTest::mouseClick(main.Animate_Firewall, Qt::LeftButton);
  QVERIFY(edited);
  QVERIFY2(msgs->texts.isEmpty(), qPrintable(msgs->texts.join('\n')));

  LocationProfile after{};
  lm_set_text(after.ProfileName, "office");
  QVERIFY(RequestProfile(&after, false));
  QCOMPARE(lm_get_text(after.KeyMaterial), std::string(kKey));
  QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
  SetRefreshTarget({});
  w.reset();
}

QTEST_MAIN(RigStatusEditorTest)
#include "test_rig_status_editor.moc"
