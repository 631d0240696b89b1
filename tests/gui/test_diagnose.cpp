// The diagnostics window: the status page and its Save As, the ping and
// trace-route targets, the exact command lines and the output lines taken
// and skipped (recording line runner), Stop after the current line, a
// hostile target through the real runner with a recording stand-in for
// ping, IPConfig with renew and release, the logging switch and the log
// viewer; and lm's "&Diagnose" action and "Details" link opening it on the
// main window's copies (test daemon over the real bus).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <memory>
#include <mutex>

#include "FDiagnose.h"
#include "LmWindows.h"
#include "TAnimate.h"
#include "TExecService.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "ULineRunner.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/paths.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

namespace {

// The root nodes of a tree, each with its children: "root|child|child".
QStringList Nodes(QTreeWidget *tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem *root = tree->topLevelItem(i);
    QStringList parts{root->text(0)};
    for (int c = 0; c < root->childCount(); ++c) parts << root->child(c)->text(0);
    out << parts.join('|');
  }
  return out;
}

QStringList Items(QComboBox *combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

QStringList Stripped(const QStringList &lines) {
  QStringList out;
  for (const QString &l : lines) out << QString::fromStdString(lm_strip_root(l.toStdString()));
  return out;
}

// /proc/net/route with a default route through 10.231.1.254 on eth0.
const char *kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\tFE01E70A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth0\t0001E70A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";

const QStringList kPingOutput{
    "PING 10.231.1.50 (10.231.1.50) 56(84) bytes of data.",
    "64 bytes from 10.231.1.50: icmp_seq=1 ttl=64 time=0.041 ms",
    "",
    "x",
    "-      ",
    "--- 10.231.1.50 ping statistics ---",
    "1 packets transmitted, 1 received, 0% packet loss, time 0ms"};

} // namespace

class DiagnoseTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    UsePrivatePorts();
    StartUIProxy();
  }
  void cleanupTestCase() { StopUIProxy(); }
  void init();
  void cleanup();

  void statusPageSummarisesTheAppliedProfile();
  void statusPageWithoutProfiles_data();
  void statusPageWithoutProfiles();
  void saveAsWritesTheRows();
  void targetsOfAConnectedAdapter();
  void noTargetsWithoutConnection();
  void pingRunsTheExactLineAndKeepsTheLinesThatSaySomething();
  void traceRouteLine();
  void stopEndsTheReadingAfterTheCurrentLine();
  void hostileTargetsStayOneWord_data();
  void hostileTargetsStayOneWord();
  void ipConfigLines();
  void renewAndRelease_data();
  void renewAndRelease();
  void adapterListIsBuiltOncePerRun();
  void adapterItemsMeanTheirAdapter();
  void renewAndReleaseReportWhatHappened_data();
  void renewAndReleaseReportWhatHappened();
  void loggingSwitch();
  void showLogFile_data();
  void showLogFile();
  void closingClearsThePages();
  void mainWindowActionAndDetailsLink();

private:
  void Open(TForm_Diagnose &d, const ProfileStatus &status, bool withList = true);

  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<ScriptedLines> lines;
  std::unique_ptr<TForm_Diagnose> d;
};

void DiagnoseTest::init() {
  sandbox = std::make_unique<TestSandbox>(true);
  sandbox->Write("/proc/net/route", kRoutes);
  msgs = std::make_unique<MessageRecorder>();
  lines = std::make_unique<ScriptedLines>();
  d = std::make_unique<TForm_Diagnose>();
  LastApplyStatus = 0;
}

void DiagnoseTest::cleanup() {
  if (d && d->isVisible()) d->reject();
  d.reset();
  lines.reset();
  SetBackgroundRunner({});
  SetManagerOverride(std::nullopt);
  SetRunningAsRootOverride(std::nullopt);
  msgs.reset();
  sandbox.reset();
}

// Hands the window a list naming the status's profile as current and
// shows it (not modally: the tests drive it directly).
void DiagnoseTest::Open(TForm_Diagnose &w, const ProfileStatus &status, bool withList) {
  auto list = std::make_unique<ProfileList>();
  std::memset(list.get(), 0, sizeof *list);
  if (withList) {
    lm_set_text(list->CurrentProfile, lm_get_text(status.profile.ProfileName));
    list->Count = 1;
    lm_set_text(list->entries[0].ProfileName, lm_get_text(status.profile.ProfileName));
  }
  w.SetData(*list, status);
  w.show();
}

void DiagnoseTest::statusPageSummarisesTheAppliedProfile() {
  auto s = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  s->profile.FirewallEnabled = 1;
  Open(*d, *s);
  QCOMPARE(d->PageControl->currentIndex(), int(TForm_Diagnose::PageStatus));
  QCOMPARE(d->Label_ProfileName->text(), QString("Office"));
  QCOMPARE(d->Label_Status->text(), QString("Operational"));
  QVERIFY(d->csVirtualStringTree->isVisible());
  QVERIFY(d->Button_SaveAs->isEnabled());
  QVERIFY(!d->Label_Cause->isVisible());
  QVERIFY(!d->Memo_StatusTip->isVisible());
  QStringList sections;
  for (int i = 0; i < d->csVirtualStringTree->topLevelItemCount(); ++i)
    sections << d->csVirtualStringTree->topLevelItem(i)->text(0);
  QCOMPARE(sections, (QStringList{"Adapter Information:", "TCP/IP Settings:", "Wireless settings:",
                                  "Internet Settings:", "Security Detail:", "VPN Settings:"}));
  QTreeWidgetItem *adapters = d->csVirtualStringTree->topLevelItem(0);
  QCOMPARE(adapters->childCount(), 1); // Ethernet only
  QCOMPARE(adapters->child(0)->text(1), QString("Intel PRO/1000 MT"));
  QCOMPARE(d->csVirtualStringTree->topLevelItem(4)->child(0)->text(1), QString("Yes"));
  QVERIFY(SaveScreenshot(d.get(), "diagnose_status_operational"));

  // Another profile whose adapter is not connected.
  d->reject();
  Open(*d, *MakeStatus("Home", LINK_WIRELESS, 1, 1, 0));
  QCOMPARE(d->Label_ProfileName->text(), QString("Home"));
  QCOMPARE(d->Label_Status->text(), QString("Disconnected"));
  QVERIFY(SaveScreenshot(d.get(), "diagnose_status_disconnected"));
}

void DiagnoseTest::statusPageWithoutProfiles_data() {
  QTest::addColumn<bool>("named");
  QTest::addColumn<bool>("saveAs");
  QTest::newRow("no applied profile") << false << true;
  QTest::newRow("empty profile list") << true << false;
}

void DiagnoseTest::statusPageWithoutProfiles() {
  QFETCH(bool, named);
  auto s = MakeStatus(named ? "Office" : "", LINK_ETHERNET, 0, 2, 100);
  Open(*d, *s, false);
  QCOMPARE(d->Label_ProfileName->text(), QString());
  QCOMPARE(d->Label_Status->text(), QString());
  QVERIFY(!d->csVirtualStringTree->isVisible());
  QTEST(d->Button_SaveAs->isEnabled(), "saveAs");
  QVERIFY(!d->Button_PingStart->isEnabled());
  if (named) QVERIFY(SaveScreenshot(d.get(), "diagnose_status_no_profiles"));
}

void DiagnoseTest::saveAsWritesTheRows() {
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  const QString file = QString::fromStdString(sandbox->Path("/opt/orvex/lm/office.txt"));
  ChooseFile(d->SaveDialog(), file);
  QTest::mouseClick(d->Button_SaveAs, Qt::LeftButton);
  QFile f(file);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(f.readAll()).split('\n');
  QCOMPARE(rows.first(), QString("Adapter Information:"));
  QCOMPARE(rows[1], QString("Adapter 1:Intel PRO/1000 MT"));
  QCOMPARE(rows[2], QString("TCP/IP Settings:"));
  QCOMPARE(rows[3], QString("Is DHCP enabled?Yes"));
  QCOMPARE(rows.last(), QString()); // every row ends with a newline
  QVERIFY(msgs->texts.isEmpty());
  // A file that cannot be written is reported.
  ChooseFile(d->SaveDialog(), QString::fromStdString(sandbox->Path("/no/such/dir/x.txt")));
  QTest::mouseClick(d->Button_SaveAs, Qt::LeftButton);
  QCOMPARE(msgs->texts.size(), 1);
  QVERIFY(msgs->texts[0].startsWith("Can not write the file "));
}

void DiagnoseTest::targetsOfAConnectedAdapter() {
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  const QStringList want{"Local (10.231.1.50)", "Gateway (10.231.1.254)"};
  QCOMPARE(Items(d->CmbBx_Ping), want);
  QCOMPARE(Items(d->CmbBx_Trace), want);
  QCOMPARE(d->CmbBx_Ping->currentText(), want[0]);
  QVERIFY(d->Button_PingStart->isEnabled());
  QVERIFY(d->Button_TraceStart->isEnabled());
}

void DiagnoseTest::noTargetsWithoutConnection() {
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 1, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  QCOMPARE(d->CmbBx_Ping->count(), 0);
  QCOMPARE(d->CmbBx_Trace->count(), 0);
  QVERIFY(!d->Button_PingStart->isEnabled());
  QVERIFY(!d->Button_TraceStart->isEnabled());
  QVERIFY(SaveScreenshot(d.get(), "diagnose_ping_no_targets"));
  // Start with an emptied text runs nothing and leaves the page as it was.
  QTest::keyClicks(d->CmbBx_Ping->lineEdit(), "x");
  d->CmbBx_Ping->lineEdit()->clear();
  QVERIFY(d->Button_PingStart->isEnabled());
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QVERIFY(lines->commands.isEmpty());
  QVERIFY(d->Button_PingClear->isEnabled());
  QVERIFY(!d->Animate_Ping->Active());
  // Typing an address enables Start; ping runs it.
  QTest::keyClicks(d->CmbBx_Ping->lineEdit(), "192.0.2.7");
  QVERIFY(d->Button_PingStart->isEnabled());
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QCOMPARE(lines->commands, QStringList{"ping '192.0.2.7' -b -c 4 2>/dev/null"});
}

void DiagnoseTest::pingRunsTheExactLineAndKeepsTheLinesThatSaySomething() {
  lines->Script("ping ", kPingOutput);
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QCOMPARE(lines->commands, QStringList{"ping '10.231.1.50' -b -c 4 2>/dev/null"});
  QCOMPARE(Nodes(d->TreeView_Ping),
           QStringList{"10.231.1.50|" + kPingOutput[0] + "|" + kPingOutput[1] + "|" +
                       kPingOutput[5] + "|" + kPingOutput[6]});
  QVERIFY(d->TreeView_Ping->topLevelItem(0)->isExpanded());
  QCOMPARE(d->Button_PingStart->text(), QString("&Start"));
  QVERIFY(d->Button_PingClear->isEnabled());
  QVERIFY(SaveScreenshot(d.get(), "diagnose_ping_done"));
  // The gateway entry pings the gateway; Clear empties the tree.
  d->CmbBx_Ping->setCurrentIndex(1);
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QCOMPARE(lines->commands.last(), QString("ping '10.231.1.254' -b -c 4 2>/dev/null"));
  QCOMPARE(d->TreeView_Ping->topLevelItemCount(), 2);
  QTest::mouseClick(d->Button_PingClear, Qt::LeftButton);
  QCOMPARE(d->TreeView_Ping->topLevelItemCount(), 0);
}

void DiagnoseTest::traceRouteLine() {
  lines->Script("traceroute ", {"traceroute to 10.231.1.254 (10.231.1.254), 30 hops max",
                                " 1  10.231.1.254  0.103 ms  0.044 ms  0.040 ms"});
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageTrace);
  d->CmbBx_Trace->setCurrentIndex(1);
  QTest::mouseClick(d->Button_TraceStart, Qt::LeftButton);
  // Two blanks: the argument text is empty.
  QCOMPARE(lines->commands, QStringList{"traceroute '10.231.1.254'  2>/dev/null"});
  QCOMPARE(d->TreeView_Trace->topLevelItem(0)->childCount(), 2);
  QVERIFY(SaveScreenshot(d.get(), "diagnose_trace_done"));
}

void DiagnoseTest::stopEndsTheReadingAfterTheCurrentLine() {
  lines->Script("ping ", kPingOutput, 1);
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  bool sawRunning = false;
  // Stop is pressed while the first line is being shown.
  connect(d->TreeView_Ping->model(), &QAbstractItemModel::rowsInserted, this,
          [&](const QModelIndex &parent) {
            if (!parent.isValid() || sawRunning) return;
            sawRunning = true;
            QCOMPARE(d->Button_PingStart->text(), QString("&Stop"));
            QVERIFY(!d->Button_PingClear->isEnabled());
            QVERIFY(d->Animate_Ping->Active());
            QVERIFY(SaveScreenshot(d.get(), "diagnose_ping_running"));
            QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
          });
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QVERIFY(sawRunning);
  QCOMPARE(Nodes(d->TreeView_Ping), QStringList{"10.231.1.50|" + kPingOutput[0]});
  QCOMPARE(d->Button_PingStart->text(), QString("&Start"));
  QVERIFY(!d->Animate_Ping->Active());
}

// Through the real runner (bash): a stand-in "ping" first in PATH writes
// its arguments; whatever the target holds, it arrives as one argument and
// nothing else runs.
void DiagnoseTest::hostileTargetsStayOneWord_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("blank") << "10.0.0.1 -f";
  QTest::newRow("semicolon") << "x; touch MARK";
  QTest::newRow("substitution") << "$(touch MARK)";
  QTest::newRow("backquotes") << "`touch MARK`";
  QTest::newRow("quote") << "a'b; touch MARK; '";
  QTest::newRow("newline") << "a\ntouch MARK";
  QTest::newRow("backslash") << "a\\'; touch MARK";
}

void DiagnoseTest::hostileTargetsStayOneWord() {
  QFETCH(QString, target);
  lines.reset(); // the real runner
  const QString bin = QString::fromStdString(sandbox->Path("/standin"));
  const QString args = bin + "/args";
  QDir().mkpath(bin);
  {
    QFile s(bin + "/ping");
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(("#!/bin/bash\nprintf '%s\\n' \"$#\" \"$1\" > '" + args + "'\necho reply\n")
                .toUtf8());
  }
  QFile::setPermissions(bin + "/ping", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toUtf8() + ":" + path);
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(bin);
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 1, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  d->CmbBx_Ping->setEditText(target);
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QDir::setCurrent(cwd);
  qputenv("PATH", path);
  QFile f(args);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QString got = QString::fromUtf8(f.readAll());
  QCOMPARE(got, "4\n" + target + "\n"); // the target, then -b -c 4
  QVERIFY(!QFile::exists(bin + "/MARK"));
  QCOMPARE(Nodes(d->TreeView_Ping), QStringList{target + "|reply"});
}

void DiagnoseTest::ipConfigLines() {
  lines->Script(lm_path_word("/sbin/ifconfig") + " ", {"eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500",
                                    "        inet 10.231.1.50  netmask 255.255.255.0", "",
                                    "wlan0: flags=4099<UP,BROADCAST,MULTICAST>  mtu 1500"});
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  QCOMPARE(Items(d->CmbBx_Adapter),
           (QStringList{"All adapters", "Intel PRO/1000 MT", "Intel PRO/Wireless 3945ABG"}));
  QTest::mouseClick(d->Button_IPConfig, Qt::LeftButton);
  d->CmbBx_Adapter->setCurrentIndex(2);
  QTest::mouseClick(d->Button_IPConfig, Qt::LeftButton);
  QCOMPARE(Stripped(lines->commands), (QStringList{"/sbin/ifconfig   2>/dev/null",
                                                   "/sbin/ifconfig 'wlan0'  2>/dev/null"}));
  // The tree shows the last run only.
  QCOMPARE(d->TreeView_IP->topLevelItemCount(), 1);
  QCOMPARE(d->TreeView_IP->topLevelItem(0)->text(0), QString("wlan0"));
  QCOMPARE(d->TreeView_IP->topLevelItem(0)->childCount(), 3);
  QVERIFY(SaveScreenshot(d.get(), "diagnose_ipconfig"));
}

void DiagnoseTest::renewAndRelease_data() {
  QTest::addColumn<bool>("dhcp");
  QTest::addColumn<int>("adapter");
  QTest::addColumn<QStringList>("renewLines");
  QTest::addColumn<QStringList>("renewReport");
  QTest::addColumn<QStringList>("releaseLines");
  QTest::addColumn<QStringList>("releaseReport");
  const QString renewEth = "/sbin/dhcpcd 'eth0' -n -C resolv.conf -C ypbind -t 30 2>/dev/null";
  const QString renewWl = "/sbin/dhcpcd 'wlan0' -n -C resolv.conf -C ypbind -t 30 2>/dev/null";
  const QStringList report{"IP Address:      10.231.1.50", "Subnet mask:     255.255.255.0",
                           "Default gateway: 10.231.1.254"};
  QTest::newRow("DHCP, all adapters")
      << true << 0 << QStringList{renewEth, renewWl} << report + report
      << QStringList{"/sbin/dhcpcd 'eth0' -k 2>/dev/null", "/sbin/dhcpcd 'wlan0' -k 2>/dev/null"}
      << QStringList{"IP address successfully released for: Intel PRO/1000 MT",
                     "IP address successfully released for: Intel PRO/Wireless 3945ABG"};
  QTest::newRow("DHCP, the wireless adapter")
      << true << 2 << QStringList{renewWl} << report
      << QStringList{"/sbin/dhcpcd 'wlan0' -k 2>/dev/null"}
      << QStringList{"IP address successfully released for: Intel PRO/Wireless 3945ABG"};
  QTest::newRow("static address: nothing runs")
      << false << 1 << QStringList{}
      << QStringList{"IP address renew failed for: Intel PRO/1000 MT"} << QStringList{}
      << QStringList{"IP address released failed for: Intel PRO/1000 MT"};
}

void DiagnoseTest::renewAndRelease() {
  QFETCH(bool, dhcp);
  QFETCH(int, adapter);
  auto s = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  s->profile.UseDhcp = dhcp ? 1 : 0;
  lm_text_to_ip("10.231.1.254", s->profile.Gateway);
  lines->Script(lm_path_word("/sbin/dhcpcd") + " ", {"dhcpcd-9.4.1 starting"});
  Open(*d, *s);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  d->CmbBx_Adapter->setCurrentIndex(adapter);
  bool checkedRunning = false;
  QTimer probe;
  connect(&probe, &QTimer::timeout, this, [&] {
    if (!d->IPRunner->Running() || checkedRunning) return;
    checkedRunning = true;
    QCOMPARE(d->Button_Renew->text(), QString("&Stop"));
    QVERIFY(!d->Button_IPConfig->isEnabled());
    QVERIFY(!d->Button_Release->isEnabled());
  });
  probe.start(0);
  QTest::mouseClick(d->Button_Renew, Qt::LeftButton);
  probe.stop();
  QCOMPARE(checkedRunning, dhcp);
  QTEST(Stripped(lines->commands), "renewLines");
  QTEST(Nodes(d->TreeView_IP), "renewReport");
  QCOMPARE(d->Button_Renew->text(), QString("Re&new IP"));
  QVERIFY(d->Button_IPConfig->isEnabled());
  QVERIFY(d->Button_Release->isEnabled());
  if (adapter == 0) QVERIFY(SaveScreenshot(d.get(), "diagnose_renew"));
  lines->commands.clear();
  QTest::mouseClick(d->Button_Release, Qt::LeftButton);
  QTEST(Stripped(lines->commands), "releaseLines");
  QTEST(Nodes(d->TreeView_IP), "releaseReport");
}

void DiagnoseTest::adapterListIsBuiltOncePerRun() {
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  QCOMPARE(d->CmbBx_Adapter->count(), 3);
  d->reject();
  auto other = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  lm_set_text(other->adapters[0].Description, "Another card");
  Open(*d, *other);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  QCOMPARE(d->CmbBx_Adapter->itemText(1), QString("Intel PRO/1000 MT"));
}

// A laptop without Ethernet: adapter 0 has no description and no item;
// the wireless item still means the wireless adapter for IPConfig, Renew
// and Release.
void DiagnoseTest::adapterItemsMeanTheirAdapter() {
  auto s = MakeStatus("Air", LINK_WIRELESS, 1, 2, 80);
  std::memset(&s->adapters[0], 0, sizeof s->adapters[0]);
  s->profile.UseDhcp = 1;
  lines->Script(lm_path_word("/sbin/ifconfig") + " ", {"wlan0: flags=4099<UP,BROADCAST,MULTICAST>  mtu 1500"});
  Open(*d, *s);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  QCOMPARE(Items(d->CmbBx_Adapter), (QStringList{"All adapters", "Intel PRO/Wireless 3945ABG"}));
  d->CmbBx_Adapter->setFocus();
  QTest::keyClick(d->CmbBx_Adapter, Qt::Key_Down);
  QCOMPARE(d->CmbBx_Adapter->currentIndex(), 1);
  QTest::mouseClick(d->Button_IPConfig, Qt::LeftButton);
  QTest::mouseClick(d->Button_Renew, Qt::LeftButton);
  QTest::mouseClick(d->Button_Release, Qt::LeftButton);
  QCOMPARE(Stripped(lines->commands),
           (QStringList{"/sbin/ifconfig 'wlan0'  2>/dev/null",
                        "/sbin/dhcpcd 'wlan0' -n -C resolv.conf -C ypbind -t 30 2>/dev/null",
                        "/sbin/dhcpcd 'wlan0' -k 2>/dev/null"}));
  QCOMPARE(Nodes(d->TreeView_IP),
           QStringList{"IP address successfully released for: Intel PRO/Wireless 3945ABG"});
  // An adapter with a description but no interface: never every interface.
  lm_set_text(s->adapters[1].Interface, "");
  lines->commands.clear();
  d->reject();
  Open(*d, *s);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  d->CmbBx_Adapter->setFocus();
  QTest::keyClick(d->CmbBx_Adapter, Qt::Key_Down);
  QTest::mouseClick(d->Button_IPConfig, Qt::LeftButton);
  QCOMPARE(Nodes(d->TreeView_IP), QStringList{"No network interface for: Intel PRO/Wireless 3945ABG"});
  QTest::mouseClick(d->Button_Release, Qt::LeftButton);
  QVERIFY(lines->commands.isEmpty());
  QCOMPARE(Nodes(d->TreeView_IP),
           QStringList{"IP address released failed for: Intel PRO/Wireless 3945ABG"});
}

void DiagnoseTest::renewAndReleaseReportWhatHappened_data() {
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<bool>("root");
  QTest::addColumn<QStringList>("renewReport");
  QTest::addColumn<QStringList>("releaseReport");
  const QString note = "Renewing and releasing an address needs root rights: run lm as root.";
  QTest::newRow("succeeds") << 0 << false
                            << QStringList{"IP Address:      10.231.1.50", "Subnet mask:     255.255.255.0",
                                           "Default gateway: 10.231.1.254"}
                            << QStringList{"IP address successfully released for: Intel PRO/1000 MT"};
  QTest::newRow("fails as a desktop user: says why")
      << 1 << false << QStringList{"IP address renew failed for: Intel PRO/1000 MT", note}
      << QStringList{"IP address released failed for: Intel PRO/1000 MT", note};
  QTest::newRow("fails as root") << 1 << true
                                 << QStringList{"IP address renew failed for: Intel PRO/1000 MT"}
                                 << QStringList{"IP address released failed for: Intel PRO/1000 MT"};
}

// Success is reported only when dhcpcd ended with success.
void DiagnoseTest::renewAndReleaseReportWhatHappened() {
  QFETCH(int, exitCode);
  QFETCH(bool, root);
  SetRunningAsRootOverride(root);
  auto s = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  s->profile.UseDhcp = 1;
  lm_text_to_ip("10.231.1.254", s->profile.Gateway);
  lines->Script(lm_path_word("/sbin/dhcpcd") + " ", {}, 0, exitCode);
  Open(*d, *s);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageIPConfig);
  d->CmbBx_Adapter->setFocus();
  QTest::keyClick(d->CmbBx_Adapter, Qt::Key_Down); // the Ethernet adapter
  QTest::mouseClick(d->Button_Renew, Qt::LeftButton);
  QTEST(Nodes(d->TreeView_IP), "renewReport");
  QTest::mouseClick(d->Button_Release, Qt::LeftButton);
  QTEST(Nodes(d->TreeView_IP), "releaseReport");
  if (exitCode && !root) QVERIFY(SaveScreenshot(d.get(), "diagnose_release_failed"));
  QCOMPARE(lines->commands.size(), 2);
  SetRunningAsRootOverride(std::nullopt);
}

void DiagnoseTest::loggingSwitch() {
  const std::string conf = "/opt/orvex/lm/cfg/setting.conf";
  sandbox->Write(conf, "displayProcess=true\nsavelog=true\ncurProfile=Office\n");
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageEventLog);
  QVERIFY(!d->Button_EnableLog->isEnabled());
  QVERIFY(d->Button_DisableLog->isEnabled());
  QVERIFY(SaveScreenshot(d.get(), "diagnose_event_log_on"));
  QTest::mouseClick(d->Button_DisableLog, Qt::LeftButton);
  QVERIFY(d->Button_EnableLog->isEnabled());
  QVERIFY(!d->Button_DisableLog->isEnabled());
  auto read = [&] {
    QFile f(QString::fromStdString(sandbox->Path(conf)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  QCOMPARE(read(), QString("displayProcess=true\nsavelog=false\ncurProfile=Office\n"));
  QVERIFY(SaveScreenshot(d.get(), "diagnose_event_log_off"));
  QTest::mouseClick(d->Button_EnableLog, Qt::LeftButton);
  QCOMPARE(read(), QString("displayProcess=true\nsavelog=true\ncurProfile=Office\n"));
  // Without the key: logging is off.
  sandbox->Write(conf, "curProfile=Office\n");
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageStatus);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageEventLog);
  QVERIFY(d->Button_EnableLog->isEnabled());
  QVERIFY(!d->Button_DisableLog->isEnabled());
  // A user who may not change the settings cannot switch it.
  SetManagerOverride(false);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageStatus);
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageEventLog);
  QVERIFY(!d->Button_EnableLog->isEnabled());
  QVERIFY(!d->Button_DisableLog->isEnabled());
}

void DiagnoseTest::showLogFile_data() {
  QTest::addColumn<bool>("konqueror");
  QTest::addColumn<QString>("line");
  QTest::newRow("konqueror installed")
      << true << "konqueror --profile simplebrowser /opt/orvex/lm/errorlog.txt &>/dev/null";
  QTest::newRow("no konqueror") << false << "xdg-open /opt/orvex/lm/errorlog.txt &>/dev/null";
}

void DiagnoseTest::showLogFile() {
  QFETCH(bool, konqueror);
  const QString bin = QString::fromStdString(sandbox->Path("/standin"));
  QDir().mkpath(bin);
  if (konqueror) {
    QFile s(bin + "/konqueror");
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("#!/bin/sh\n");
    s.close();
    QFile::setPermissions(bin + "/konqueror", QFile::ReadOwner | QFile::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", konqueror ? bin.toUtf8() + ":" + path : QByteArray("/usr/bin:/bin"));
  std::mutex m;
  QStringList ran;
  SetBackgroundRunner([&](const std::string &cmd) {
    std::lock_guard<std::mutex> l(m);
    ran << QString::fromStdString(lm_strip_root(cmd));
    return 0;
  });
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PageEventLog);
  QTest::mouseClick(d->Button_ShowLog, Qt::LeftButton);
  qputenv("PATH", path);
  QTRY_VERIFY(!BackgroundRunning());
  std::lock_guard<std::mutex> l(m);
  QFETCH(QString, line);
  QCOMPARE(ran, QStringList{line});
}

void DiagnoseTest::closingClearsThePages() {
  lines->Script("ping ", kPingOutput);
  Open(*d, *MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  QTest::mouseClick(d->Button_PingStart, Qt::LeftButton);
  QCOMPARE(d->TreeView_Ping->topLevelItemCount(), 1);
  QTest::mouseClick(d->Button_Close, Qt::LeftButton);
  QVERIFY(!d->isVisible());
  QCOMPARE(d->TreeView_Ping->topLevelItemCount(), 0);
  QCOMPARE(d->csVirtualStringTree->topLevelItemCount(), 0);
  QCOMPARE(d->CmbBx_Ping->currentText(), QString());
  // Shown again: the status page, rebuilt.
  d->PageControl->setCurrentIndex(TForm_Diagnose::PagePing);
  d->show();
  QCOMPARE(d->PageControl->currentIndex(), int(TForm_Diagnose::PageStatus));
  QVERIFY(d->csVirtualStringTree->topLevelItemCount() > 0);
  QCOMPARE(d->CmbBx_Ping->currentText(), QString("Local (10.231.1.50)"));
}

// lm: "&Diagnose" and "Details" open the window modally on copies of the
// main window's list and status; "Details" sets the details flag.
void DiagnoseTest::mainWindowActionAndDetailsLink() {
  d.reset();
  FakeDaemon fake;
  fake.AddProfile("Office", LINK_ETHERNET);
  fake.SetCurrent("Office");
  fake.SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  QVERIFY(fake.Start());
  StartRefreshService();
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0);
  {
    TLmWindows w;
    LinkMainWindow(w);
    SetRefreshTarget({&w.Main, [&w](const ProfileStatus &s) { return w.Main.AcceptStatus(s); },
                      [&w] { w.Main.RefreshStatus(); }});
    QVERIFY(w.Main.Start());
    QVERIFY(w.Main.Action_Diagnose->isEnabled());
    QVERIFY(w.Main.Label_Miscellanea->text().contains("<a "));
    for (bool details : {false, true}) {
      bool shown = false;
      WhenModal(&w.Diagnose, [&] {
        shown = true;
        QCOMPARE(w.Diagnose.Details, details);
        QCOMPARE(lm_get_text(w.Diagnose.CurProfileList().CurrentProfile), std::string("Office"));
        QCOMPARE(w.Diagnose.Label_ProfileName->text(), QString("Office"));
        QCOMPARE(w.Diagnose.Label_Status->text(), QString("Operational"));
        QVERIFY(std::memcmp(&w.Diagnose.CurStatus(), &w.Main.CurStatus(),
                            sizeof(ProfileStatus)) == 0);
        w.Diagnose.reject();
      });
      if (details)
        emit w.Main.Label_Miscellanea->linkActivated("details");
      else
        w.Main.Action_Diagnose->trigger();
      QVERIFY(shown);
    }
    SetRefreshTarget({});
  }
  StopRefreshService();
  Com_Finalize();
}

QTEST_MAIN(DiagnoseTest)
#include "test_diagnose.moc"
