// lmback's windows against the real daemon in the rig: locd runs in the
// laptop (network namespace with real dnsmasq servers behind the cable);
// the progress window runs in this test program with its notification
// socket opened inside the laptop's network namespace, so the daemon's
// datagrams reach it as they reach lmback on a laptop. A real apply drives
// it through every step; a cable into a network no profile knows opens the
// save-location dialog (notification 258), and its Save makes the next
// cable move into that network apply the chosen profile.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FDiagnose.h"
#include "FProgress.h"
#include "FSaveMac.h"
#include "LmbackWindows.h"
#include "TNotifySocket.h"
#include "TUIProxy.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UService.h"
#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "gui_test_env.h"
#include "support/rig.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";

// "02:4c:4d:00:00:01" -> "024c4d000001", as the daemon's probe writes it.
std::string MacText(const std::string &colons) {
  std::string out;
  for (char c : colons)
    if (c != ':') out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One progress record as the window took it, with what it showed then.
struct Seen {
  std::string name;
  int current;
  int state;
  bool visible;
  QString title, line1, line2;
};
} // namespace

class RigLmbackTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void applyProgressAndANewWiredNetwork();

private:
  std::string Log() { return lmrig::ReadFile(locd.log); }
  std::string Settings() { return lmrig::ReadFile(rig->Path("/opt/orvex/lm/cfg/setting.conf")); }
  bool Current(const std::string &name) {
    return Settings().find("curProfile=" + name + "\n") != std::string::npos;
  }
  // Creates lmback's windows with their socket in the laptop's namespace.
  bool MakeWindowsInLaptop();
  bool SaveThroughDaemon(const std::string &name, const std::string &mac);
  bool MoveCable(const std::string &to);

  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<TLmbackWindows> w;
  std::vector<Seen> seen;
};

void RigLmbackTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office", "home"}, true}, &err), err.c_str());
  // Pictures for the screenshots.
  QDir src(QStringLiteral(LM_SOURCE_DIR "/gui/lm/resources/gifs"));
  const QString gifs = QString::fromStdString(rig->Path("/opt/orvex/lm/bin/resource/gifs/"));
  QDir().mkpath(gifs);
  for (const QString &f : src.entryList({"*.png"}, QDir::Files))
    QFile::copy(src.filePath(f), gifs + f);
  {
    QFile s(QString::fromStdString(rig->Path("/opt/orvex/lm/cfg/setting.conf")));
    QVERIFY(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
    s.write("displayProcess=true\n");
  }
  locd = rig->Start(kLocd + " -d");
  QVERIFY2(lmrig::WaitUntil(
               [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; },
               15000),
           "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  SetGuiProgram(GuiProgram::LmBack);
  StartUIProxy();
  msgs = std::make_unique<MessageRecorder>();
  QCOMPARE(Com_Initialize(4, LockFilePath().c_str(), nullptr, 0), 0);
}

void RigLmbackTest::cleanup() {
  w.reset();
  Com_Finalize();
  msgs.reset();
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s\n---- locd\n%s", rig->Logs().c_str(), Log().c_str());
    rig->Down();
  }
  rig.reset();
}

bool RigLmbackTest::MakeWindowsInLaptop() {
  const int mine = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int laptop =
      open(("/proc/" + std::to_string(rig->laptop_init()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
  if (mine < 0 || laptop < 0 || setns(laptop, CLONE_NEWNET) != 0) return false;
  // The windows' UDP socket is made and bound now, in the laptop.
  w = std::make_unique<TLmbackWindows>();
  const bool back = setns(mine, CLONE_NEWNET) == 0;
  close(mine);
  close(laptop);
  if (!back) qFatal("cannot return to the test's network namespace");
  return w->Progress.IdUDPServer->Port() == LM_PORT_LMBACK;
}

// A DHCP Ethernet profile saved through the daemon (so that it enters the
// switch lists), knowing the given network (empty: none).
bool RigLmbackTest::SaveThroughDaemon(const std::string &name, const std::string &mac) {
  auto p = std::make_unique<LocationProfile>();
  lm_new_profile(*p);
  lm_set_text(p->ProfileName, name);
  p->LinkType = LINK_ETHERNET;
  p->UseDhcp = 1;
  if (!mac.empty()) {
    p->MacCount = 1;
    lm_set_text(p->MacEntries[0].Mac, mac);
  }
  return RequestSaveProfile(p.get(), false);
}

bool RigLmbackTest::MoveCable(const std::string &to) {
  const size_t downs = Count(Log(), "eth link down\n");
  if (!rig->Unplug()) return false;
  if (!lmrig::WaitUntil([&] { return Count(Log(), "eth link down\n") > downs; }, 10000))
    return false;
  return rig->Plug(to);
}

void RigLmbackTest::applyProgressAndANewWiredNetwork() {
  const std::string officeMac = MacText(rig->net("office").mac);
  const std::string homeMac = MacText(rig->net("home").mac);
  QVERIFY(SaveThroughDaemon("office", officeMac));
  QVERIFY(SaveThroughDaemon("home", ""));
  // Automatic Ethernet switching on, both profiles ticked.
  auto eth = std::make_unique<EthernetSwitchList>();
  QVERIFY(RequestEthernetSwitchList(eth.get(), false));
  QCOMPARE(int(eth->Count), 2);
  eth->Enabled = 1;
  for (int i = 0; i < eth->Count; ++i) eth->entries[i].Included = 1;
  QVERIFY(RequestSaveEthernetSwitchList(eth.get(), false));

  QVERIFY2(MakeWindowsInLaptop(), "the progress window's socket is not in the laptop");
  TForm_Progress &p = w->Progress;
  QCOMPARE(p.ShowProgress, uint8_t(1));
  p.Timer_SwitchStatus->stop(); // no radio here

  // ---- another user of the laptop (uid 4001, outside the group) sends a
  // progress record and a new-network notice to lmback's port: neither
  // counts, only the daemon's do.
  {
    MsgApplyProgress forged{};
    forged.code = MSG_APPLY_PROGRESS;
    lm_set_text(forged.progress.ProfileName, "forged");
    forged.progress.StepCount = 4;
    MsgNewNetwork notice{};
    notice.code = MSG_NEW_NETWORK;
    lm_set_text(notice.mac, homeMac);
    lmrig::Result r = rig->Call([&] {
      const gid_t g = 4001;
      if (setgroups(1, &g) != 0 || setgid(4001) != 0 || setuid(4001) != 0)
        return std::string("could not become uid 4001");
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      for (int port = 1023; port > 0; --port) { // any low port this user may bind
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) break;
      }
      sa.sin_port = htons(LM_PORT_LMBACK);
      const bool sent = sendto(fd, &forged, sizeof forged, 0, reinterpret_cast<sockaddr *>(&sa),
                               sizeof sa) == static_cast<ssize_t>(sizeof forged) &&
                        sendto(fd, &notice, sizeof notice, 0, reinterpret_cast<sockaddr *>(&sa),
                               sizeof sa) == static_cast<ssize_t>(sizeof notice);
      sockaddr_in me{};
      socklen_t n = sizeof me;
      (void)getsockname(fd, reinterpret_cast<sockaddr *>(&me), &n);
      usleep(300 * 1000); // still bound while the window looks
      close(fd);
      return sent ? "sent from " + std::to_string(ntohs(me.sin_port)) : std::string("not sent");
    });
    QVERIFY2(r.ok() && r.out.rfind("sent from ", 0) == 0, r.out.c_str());
    QTRY_COMPARE(p.IdUDPServer->Dropped(), 2);
    QTest::qWait(300);
    QVERIFY(!p.isVisible());
    QVERIFY(!w->SaveMac.isVisible());
    QCOMPARE(lm_get_text(p.CurProgress().ProfileName), std::string());
  }
  // What the window showed after each progress record.
  connect(p.IdUDPServer, &TNotifySocket::Received, this, [&](uint32_t code, const QByteArray &) {
    if (code != MSG_APPLY_PROGRESS) return;
    const ApplyProgress &a = p.CurProgress();
    seen.push_back({lm_get_text(a.ProfileName), a.CurrentStep, a.Steps[a.CurrentStep % 6].state,
                    p.isVisible(), p.Label_Title->text(), p.Label_StageInfo1->text(),
                    p.Label_StageInfo2->isVisible() ? p.Label_StageInfo2->text() : QString()});
    const QString shot = QStringLiteral("rig_progress_%1_step%2_%3")
                             .arg(QString::fromStdString(seen.back().name))
                             .arg(seen.back().current)
                             .arg(seen.back().state + 1);
    SaveScreenshot(&p, shot);
  });

  // ---- a real apply: every step shown, success, the 5-second hide armed.
  QVERIFY(RequestApplyProfile("office", true));
  QTRY_VERIFY_WITH_TIMEOUT(p.Timer->isActive(), 10000);
  QVERIFY(p.isVisible());
  QCOMPARE(p.Label_Title->text(), QString("Connection Successful."));
  QCOMPARE(p.Label_ProfileName->text(), QString("office"));
  QCOMPARE(p.ProgressBar->value(), 4);
  QCOMPARE(p.ProgressBar->maximum(), 4);
  QCOMPARE(p.Label_StageInfo1->text(), QString("Applying browser settings ..."));
  QCOMPARE(p.Label_StageInfo2->text(), QString("Waiting for IP configuration ..."));
  QVERIFY(SaveScreenshot(&p, "rig_progress_office_success"));
  QVERIFY(!seen.empty());
  QCOMPARE(seen.front().current, 0);
  QVERIFY(seen.front().visible);
  QCOMPARE(seen.front().title, QString("Attempting connection with profile:"));
  QStringList lines;
  int last = -1;
  for (const Seen &s : seen) {
    QVERIFY2(s.current >= last, "steps go forward");
    last = s.current;
    if (!s.line1.isEmpty() && !lines.contains(s.line1)) lines << s.line1;
    if (!s.line2.isEmpty() && !lines.contains(s.line2)) lines << s.line2;
  }
  QCOMPARE(lines, (QStringList{"Enabling the network adapter ...",
                               "Applying locaion profile settings ...",
                               "Applying browser settings ...", "Waiting for IP configuration ..."}));
  p.TimerTimer(); // the 5 seconds are up
  QVERIFY(!p.isVisible());

  // The diagnostics' renew line, as the window builds it, works with the
  // daemon's dhcpcd: the client asks the server again and keeps its address.
  const std::string address = rig->LaptopAddress();
  QVERIFY(!address.empty());
  const size_t acks = Count(rig->DnsmasqLog("office"), "DHCPACK");
  lmrig::Result renew = rig->Run(
      TForm_Diagnose::CommandLine(TForm_Diagnose::DhcpcdProgram(), "eth0",
                                  TForm_Diagnose::RenewArguments),
      40);
  QVERIFY2(renew.ok(), renew.out.c_str());
  QTRY_VERIFY_WITH_TIMEOUT(Count(rig->DnsmasqLog("office"), "DHCPACK") > acks, 20000);
  QCOMPARE(rig->LaptopAddress(), address);

  // ---- the cable into home, whose DHCP server no profile knows: the
  // daemon's 258 opens the save-location dialog; Save attaches home's
  // network to the profile "home".
  bool offered = false;
  WhenModal(&w->SaveMac, [&] {
    offered = true;
    TForm_SaveMac &d = w->SaveMac;
    QCOMPARE(d.DetectedMac, homeMac);
    QStringList rows;
    for (int i = 0; i < d.ListView_Profiles->topLevelItemCount(); ++i)
      rows << d.ListView_Profiles->topLevelItem(i)->text(0);
    rows.sort();
    QCOMPARE(rows, (QStringList{"home", "office"}));
    for (int i = 0; i < d.ListView_Profiles->topLevelItemCount(); ++i)
      if (d.ListView_Profiles->topLevelItem(i)->text(0) == "home") {
        d.ListView_Profiles->setCurrentItem(d.ListView_Profiles->topLevelItem(i));
        d.ListView_Profiles->topLevelItem(i)->setSelected(true);
      }
    d.Edit_Comments->setText("the flat");
    QVERIFY(SaveScreenshot(&d, "rig_save_mac_home"));
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
  });
  QVERIFY(MoveCable("home"));
  QTRY_VERIFY_WITH_TIMEOUT(offered, 40000);
  QTRY_VERIFY_WITH_TIMEOUT(!w->SaveMac.isVisible(), 20000);
  QVERIFY(msgs->texts.isEmpty());
  QVERIFY(Count(Log(), "no included profile knows mac " + homeMac) >= 1);
  auto home = std::make_unique<LocationProfile>();
  lm_set_text(home->ProfileName, "home");
  QVERIFY(RequestProfile(home.get(), false));
  QCOMPARE(int(home->MacCount), 1);
  QCOMPARE(lm_get_text(home->MacEntries[0].Mac), homeMac);
  QCOMPARE(lm_get_text(home->MacEntries[0].Comment), std::string("the flat"));
  // The unknown network got the previous profile again meanwhile, with a
  // lease from home's server.
  QTRY_VERIFY_WITH_TIMEOUT(rig->LaptopAddress().rfind("10.231.2.", 0) == 0, 40000);
  QVERIFY(Current("office"));

  // ---- to the office and back into home: now home's profile is applied.
  QVERIFY(MoveCable("office"));
  QTRY_VERIFY_WITH_TIMEOUT(rig->LaptopAddress().rfind("10.231.1.", 0) == 0, 40000);
  QVERIFY(Current("office"));
  const size_t unknownBefore = Count(Log(), "no included profile knows mac");
  seen.clear();
  QVERIFY(MoveCable("home"));
  QTRY_VERIFY_WITH_TIMEOUT(Current("home"), 40000);
  QCOMPARE(Count(Log(), "no included profile knows mac"), unknownBefore);
  QTRY_VERIFY_WITH_TIMEOUT(rig->Leases("home").find(lmrig::Rig::kLaptopMac) != std::string::npos,
                           20000);
  QTRY_VERIFY_WITH_TIMEOUT(p.Timer->isActive(), 20000);
  QCOMPARE(p.Label_ProfileName->text(), QString("home"));
  QCOMPARE(p.Label_Title->text(), QString("Connection Successful."));
  QVERIFY(SaveScreenshot(&p, "rig_progress_home_by_switching"));
  QVERIFY(!w->SaveMac.isVisible());

  // The diagnostics' release line gives the lease back.
  lmrig::Result release = rig->Run(
      TForm_Diagnose::CommandLine(TForm_Diagnose::DhcpcdProgram(), "eth0",
                                  TForm_Diagnose::ReleaseArguments),
      40);
  QVERIFY2(release.ok(), release.out.c_str());
  QTRY_VERIFY_WITH_TIMEOUT(rig->DnsmasqLog("home").find("DHCPRELEASE") != std::string::npos,
                           20000);
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(rig->LaptopAddress()), QString(), 20000);
}

QTEST_MAIN(RigLmbackTest)
#include "test_rig_lmback.moc"
