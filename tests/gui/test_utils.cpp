// GUI utilities: settings file, commands with root rights, radio queries
// and switches, address text, profile defaults, summary tree, list movers
// and lm's refresh service.
#include <grp.h>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TUIService.h"
#include "UListMove.h"
#include "URadio.h"
#include "UService.h"
#include "USummary.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/rights.h"
#include "common/paths.h"
#include "common/proto.h"
#include "gui_test_env.h"
#include "libnetq/seams.h"
#include "tests/support/sysfs_trees.h"

namespace {
// The read's result is ignored, so a missing or unreadable file yields an empty string, which the
// comparisons then treat as an empty file.
std::string ReadAll(const std::string &path) {
  std::string s;
  (void)lm_read_file(path, s);
  return s;
}

// Records the lines RunAsRoot would run.
struct RootLines {
  // For the object's lifetime, every command line given to the root runner is recorded instead of
  // run and reported as success (0). The destructor passes an empty runner back.
  RootLines() {
    SetRootRunner([this](const std::string &line) {
      lines.push_back(line);
      return 0;
    });
  }
  ~RootLines() { SetRootRunner({}); }
  std::vector<std::string> lines;
};

// Flattens one top-level section into "label=value" strings, taken from columns 0 and 1 of each
// child, so that a whole section can be compared in one QCOMPARE.
QStringList Rows(QTreeWidgetItem *section) {
  QStringList out;
  for (int i = 0; i < section->childCount(); ++i)
    out << section->child(i)->text(0) + "=" + section->child(i)->text(1);
  return out;
}
} // namespace

class UtilsTest : public QObject {
  Q_OBJECT
private slots:
  void init() { sandbox = std::make_unique<TestSandbox>(); }
  // Some tests switch the program flavour to locpop or install a wireless-name query. Both are
  // reset here so that the next test starts as lm with no query.
  void cleanup() {
    SetGuiProgram(GuiProgram::Lm);
    SetWirelessNameQuery(nullptr);
    sandbox.reset();
  }

  void settingsReadFirstMatchingLine();
  void settingsWriteReplacesEveryMatchAndKeepsOrder();
  void settingsMissingFileIsCreatedForTheManagers();
  void rootCommandSuffix_data();
  void rootCommandSuffix();
  void rootRunnerWithoutRootRunsNothing();
  void waitDaemonInitedGivesUpAfterTenTries();
  void rfKillState_data();
  void rfKillState();
  void bluetoothFromTheRfkillClass();
  void wirelessPresenceInBothFlavours();
  void confirmRadioOn_data();
  void confirmRadioOn();
  void radioSwitchesRecordTheSetting();
  void bluetooth_data();
  void bluetooth();
  void ipText_data();
  void ipText();
  void profileDefaultsKeepUnnamedBytes();
  void adapterSummaryFollowsLinkType_data();
  void adapterSummaryFollowsLinkType();
  void summarySections();
  void listMovers();
  void refreshServiceSerialisesHandOverWithRedraw();
  void refreshServiceIgnoresOtherMessagesAndRejectedStatus();

private:
  std::unique_ptr<TestSandbox> sandbox;
};

// ---------------------------------------------------------------- settings

void UtilsTest::settingsReadFirstMatchingLine() {
  const std::string file = SettingFilePath();
  // "xsavelog=" must not match "savelog=", and the "rf=" inside the curProfile line must not match
  // "rf=". This leaves the later plain lines as the answers.
  sandbox->Write(LM_SETTING_FILE, "xsavelog=true\nsavelog=false\ncurProfile=Lab rf=7\nrf=1\n");
  // The first line that starts with the key decides (a key inside another
  // line, such as a profile name holding "rf=", does not count).
  QCOMPARE(ReadSetting(file, "savelog="), std::string("false"));
  QVERIFY(!ReadBoolSetting(file, "savelog="));
  QCOMPARE(ReadSetting(file, "rf="), std::string("1"));
  // A key that is absent gives an empty string, and its boolean form gives false.
  QCOMPARE(ReadSetting(file, "autoRun="), std::string());
  QVERIFY(!ReadBoolSetting(file, "autoRun="));
  sandbox->Write(LM_SETTING_FILE, "displayProcess=true\nallowLocpop=True\n");
  QVERIFY(ReadBoolSetting(file, "displayProcess="));
  // Only the exact lowercase text "true" counts as true: "True" reads as false.
  QVERIFY(!ReadBoolSetting(file, "allowLocpop="));
}

void UtilsTest::settingsWriteReplacesEveryMatchAndKeepsOrder() {
  const std::string file = SettingFilePath();
  sandbox->Write(LM_SETTING_FILE, "xsavelog=true\nrf=0\nsavelog=false\nautoRun=true");
  // The value is replaced in its own line, and the other lines keep their order. A file without a
  // final newline comes back with one.
  WriteSetting(file, "savelog=", "true");
  QCOMPARE(ReadAll(file), std::string("xsavelog=true\nrf=0\nsavelog=true\nautoRun=true\n"));
  // A key with no line yet is appended at the end, and the boolean is written as the text "false".
  WriteBoolSetting(file, "allowLocpop=", false);
  QCOMPARE(ReadAll(file),
           std::string("xsavelog=true\nrf=0\nsavelog=true\nautoRun=true\nallowLocpop=false\n"));
  // Neither an empty key nor an empty path changes the file, so the contents match the previous
  // state exactly.
  WriteSetting(file, "", "x"); // no key: nothing happens
  WriteSetting("", "rf=", "1");
  QCOMPARE(ReadAll(file),
           std::string("xsavelog=true\nrf=0\nsavelog=true\nautoRun=true\nallowLocpop=false\n"));
}

void UtilsTest::settingsMissingFileIsCreatedForTheManagers() {
  // With a managers' group the file is the group's (0664); without one,
  // root's own (0644). Never writable by everyone.
  for (bool group : {true, false}) {
    // The group lookup is replaced for each pass, returning gid 4242 in the first pass and no
    // group in the second. It is reset to nullptr after the loop.
    lm_set_group_lookup([group](const std::string &) -> std::optional<gid_t> {
      if (group) return 4242;
      return std::nullopt;
    });
    const mode_t want = group ? 0664 : 0644;
    const std::string file = SettingFilePath();
    (void)unlink(file.c_str());
    // With umask 077 the group and other bits would be stripped. Expecting 0664 or 0644 anyway
    // shows that the mode is set explicitly and not left to the umask. Merely reading the missing
    // file creates it empty.
    mode_t old = umask(077);
    QVERIFY(!ReadBoolSetting(file, "allowLocpop="));
    struct stat st;
    QCOMPARE(stat(file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, want);
    if (group) QCOMPARE(st.st_gid, gid_t(4242));
    QCOMPARE(st.st_size, off_t(0));
    QVERIFY(unlink(file.c_str()) == 0);
    // Writing to a missing file creates it with the same mode as reading does, holding only the
    // new line.
    WriteSetting(file, "rf=", "1");
    QCOMPARE(stat(file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, want);
    QCOMPARE(ReadAll(file), std::string("rf=1\n"));
    umask(old);
  }
  lm_set_group_lookup(nullptr);
}

// ---------------------------------------------------------------- commands

void UtilsTest::rootCommandSuffix_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("line");
  // Each row pairs the command given to RunAsRoot with the line the runner receives. General
  // commands get "&>/dev/null", while echo, cat and sed get only "2>/dev/null", which keeps their
  // standard output.
  QTest::newRow("plain") << "/opt/orvex/lm/inui.sh restart"
                         << "/opt/orvex/lm/inui.sh restart &>/dev/null";
  QTest::newRow("echo") << "echo 1 > /x"
                        << "echo 1 > /x 2>/dev/null";
  QTest::newRow("cat") << "cat /proc/x"
                       << "cat /proc/x 2>/dev/null";
  QTest::newRow("sed") << "sed -i s/a/b/ f"
                       << "sed -i s/a/b/ f 2>/dev/null";
}

void UtilsTest::rootCommandSuffix() {
  QFETCH(QString, command);
  QFETCH(QString, line);
  // The runner is replaced, so RunAsRoot's line is captured rather than executed, and it must be
  // exactly one line.
  RootLines root;
  RunAsRoot(command.toStdString());
  QCOMPARE(root.lines, std::vector<std::string>{line.toStdString()});
}

void UtilsTest::rootRunnerWithoutRootRunsNothing() {
  // Only root can drop to another user and group, which is what the child process below needs.
  if (geteuid() != 0) QSKIP("needs root to drop to another user");
  const std::string dir = sandbox->Path("/drop");
  QVERIFY(QDir().mkpath(QString::fromStdString(dir)));
  // The folder is writable by everyone, so a process without root could create the marker itself.
  // A missing marker therefore shows that RealRootRun ran nothing.
  QCOMPARE(chmod(dir.c_str(), 0777), 0);
  // A process that is not root (and cannot become it) runs nothing, not even
  // a command it could run with its own rights.
  pid_t pid = fork();
  if (pid == 0) {
    // Exit code 3 means the drop itself failed. Otherwise the child exits 0 only when RealRootRun
    // refused with -1.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int rc = RealRootRun("touch " + dir + "/marker");
    _exit(rc == -1 ? 0 : 1);
  }
  int status = 0;
  QCOMPARE(waitpid(pid, &status, 0), pid);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
  QVERIFY(!QFile::exists(QString::fromStdString(dir + "/marker")));
  // As root the same command runs.
  QCOMPARE(RealRootRun("touch " + dir + "/marker"), 0);
  QVERIFY(QFile::exists(QString::fromStdString(dir + "/marker")));
}

void UtilsTest::waitDaemonInitedGivesUpAfterTenTries() {
  std::vector<unsigned> slept;
  // The sleeper seam records each requested delay and returns at once, so the ten retries take no
  // real time.
  lm_set_sleeper([&](unsigned ms) {
    slept.push_back(ms);
    return true;
  });
  sandbox->Write(LM_INITED_FILE, "0\n");
  // While the inited file holds "0", the wait gives up after ten 2000 ms sleeps, 20 s in all. With
  // "1" it returns without sleeping.
  WaitDaemonInited();
  QCOMPARE(slept, std::vector<unsigned>(10, 2000));
  slept.clear();
  sandbox->Write(LM_INITED_FILE, "1");
  WaitDaemonInited();
  QVERIFY(slept.empty());
  lm_set_sleeper({});
}

// ---------------------------------------------------------------- radios

void UtilsTest::rfKillState_data() {
  QTest::addColumn<QString>("content"); // "-" no driver, "none" no rf_kill file
  QTest::addColumn<int>("state");
  QTest::newRow("no driver") << "-" << -1;
  QTest::newRow("driver without rf_kill") << "none" << 0;
  QTest::newRow("on") << "0" << 0;
  QTest::newRow("software off") << "1" << 1;
  QTest::newRow("hardware off 2") << "2" << 2;
  QTest::newRow("hardware off 3") << "3" << 3;
  // A value outside 0 to 3 is treated as radio on.
  QTest::newRow("unknown value") << "7" << 0;
  QTest::newRow("rfkill: radios on") << "rfkill on" << 0;
  QTest::newRow("rfkill: software off") << "rfkill soft" << 1;
  QTest::newRow("rfkill: hardware off") << "rfkill hard" << 2;
  QTest::newRow("rfkill: both blocks") << "rfkill both" << 3;
  QTest::newRow("rfkill: platform switch off") << "rfkill platform" << 1;
  // The modem-only tree has no wireless rfkill entry, so the old driver's "3", set below, decides
  // the state.
  QTest::newRow("rfkill: no wireless radio, old driver decides") << "rfkill modem" << 3;
}

void UtilsTest::bluetoothFromTheRfkillClass() {
  // Without the ACPI file and without the class: present, not enabled.
  QVERIFY(IsBluetoothPresent());
  QVERIFY(!IsBluetoothEnabled());
  // The modem-only rfkill class tree lists no Bluetooth device, and that overrides the "present"
  // default above.
  for (const auto &[path, text] : systree::ModemOnly())
    sandbox->Write(path, text);
  QVERIFY(!IsBluetoothPresent()); // the class knows there is none
  for (const auto &[path, text] : systree::IdeaPad(0, 0)) // its Bluetooth blocked
    sandbox->Write(path, text);
  QVERIFY(IsBluetoothPresent());
  QVERIFY(!IsBluetoothEnabled());
  // Clearing the Bluetooth device's software block enables it, until the hardware block on rfkill2
  // below holds the radios off again.
  sandbox->Write("/sys/class/rfkill/rfkill1/soft", "0\n");
  QVERIFY(IsBluetoothEnabled());
  sandbox->Write("/sys/class/rfkill/rfkill2/hard", "1\n"); // wireless held off by hardware
  QVERIFY(!IsBluetoothEnabled());
}

void UtilsTest::rfKillState() {
  QFETCH(QString, content);
  QFETCH(int, state);
  // Recorded /sys/class/rfkill trees, read before the old driver's folder.
  const std::map<QString, systree::Files> trees = {
      {"rfkill on", systree::ThinkPad()},          {"rfkill soft", systree::ThinkPad(1, 0)},
      {"rfkill hard", systree::ThinkPad(0, 1)},    {"rfkill both", systree::ThinkPad(1, 1)},
      {"rfkill platform", systree::IdeaPad(1, 0)}, {"rfkill modem", systree::ModemOnly()}};
  if (trees.count(content)) {
    // "3" would give 3 if the old driver's file won. Each class tree's own expected value proves
    // that the class is read first.
    sandbox->SetRfKill("3"); // the old driver's file loses to the class
    for (const auto &[path, text] : trees.at(content))
      sandbox->Write(path, text);
    QCOMPARE(GetRfKillState(), state);
    return;
  }
  // Only the old driver's folder is created, with no rf_kill file in it, which counts as radio on
  // (0).
  if (content == "none")
    QVERIFY(QDir().mkpath(QString::fromStdString(sandbox->Path("/sys/bus/pci/drivers/ipw3945"))));
  else if (content != "-")
    sandbox->SetRfKill(content.toStdString());
  QCOMPARE(GetRfKillState(), state);
}

void UtilsTest::wirelessPresenceInBothFlavours() {
  auto st = MakeStatus("Home", LINK_WIRELESS, 1, 2, 60);
  // lm: the radio driver decides, the status is not looked at.
  QVERIFY(!IsWirelessPresent(st.get()));
  sandbox->SetRfKill("1");
  QVERIFY(IsWirelessPresent(nullptr));
  // rf_kill "1" means present but switched off in software. "0" below switches the radio on.
  QVERIFY(!IsWirelessRadioOn(nullptr)); // off in software
  sandbox->SetRfKill("0");
  QVERIFY(IsWirelessRadioOn(nullptr));

  // locpop: no wireless interface name, no wireless.
  SetGuiProgram(GuiProgram::Locpop);
  // In locpop an empty wireless interface name means no wireless, whatever the status says.
  SetWirelessNameQuery([] { return std::string(); });
  QVERIFY(!IsWirelessPresent(st.get()));
  SetWirelessNameQuery([] { return std::string("wlan0"); });
  sandbox->SetRfKill("");
  QVERIFY(IsWirelessPresent(st.get())); // a wireless adapter in the status
  // Blanking the status's second adapter interface removes the only sign of wireless, so the
  // answer turns false. Without a status it is also false until the driver reports "0".
  st->adapters[1].Interface[0] = 0;
  QVERIFY(!IsWirelessPresent(st.get()));
  QVERIFY(!IsWirelessPresent(nullptr));
  sandbox->SetRfKill("0");
  QVERIFY(IsWirelessPresent(nullptr));
}

void UtilsTest::confirmRadioOn_data() {
  QTest::addColumn<QString>("rfkill");
  QTest::addColumn<bool>("answerYes");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("poweredOn");
  const QString hw = "The hardware wireless radio switch must be in the on position to use the "
                     "wireless radios!";
  const QString ask = "The wireless radio is off,do you want to power it on?";
  // Columns: rf_kill content, the answer the message box gives, ConfirmWirelessRadioOn's result,
  // the text shown, and whether the power-on command ran. Hardware-off states refuse without
  // asking.
  QTest::newRow("no radio") << "" << true << true << "" << false;
  QTest::newRow("on") << "0" << true << true << "" << false;
  QTest::newRow("software off, yes") << "1" << true << true << ask << true;
  QTest::newRow("software off, no") << "1" << false << false << ask << false;
  QTest::newRow("hardware off 2") << "2" << true << false << hw << false;
  QTest::newRow("hardware off 3") << "3" << true << false << hw << false;
}

void UtilsTest::confirmRadioOn() {
  QFETCH(QString, rfkill);
  QFETCH(bool, answerYes);
  QFETCH(bool, result);
  QFETCH(QString, message);
  QFETCH(bool, poweredOn);
  sandbox->SetRfKill(rfkill.toStdString());
  RootLines root;
  // The recorder answers any message box with Yes or No and keeps the texts shown, so the dialog
  // never blocks.
  MessageRecorder msgs(answerYes ? QMessageBox::Yes : QMessageBox::No);
  QCOMPARE(ConfirmWirelessRadioOn(), result);
  QCOMPARE(msgs.texts, message.isEmpty() ? QStringList() : QStringList{message});
  if (poweredOn) {
    QCOMPARE(root.lines.size(), size_t(1));
    // After lm_strip_root removes the root wrapper, the recorded line is the radio-on command. The
    // setting file then holds rf=0.
    QCOMPARE(lm_strip_root(root.lines[0]),
             std::string("/opt/orvex/lm/bin/loccli setradioon &>/dev/null"));
    QCOMPARE(ReadSetting(SettingFilePath(), "rf="), std::string("0"));
  } else {
    QVERIFY(root.lines.empty());
  }
}

void UtilsTest::radioSwitchesRecordTheSetting() {
  RootLines root;
  // With no wireless driver, 0 is returned and no command is recorded. With a driver, each switch
  // returns 1 and records rf=1 for off and rf=0 for on.
  QCOMPARE(SetWirelessRadioOff(), 0); // no wireless: nothing runs
  QVERIFY(root.lines.empty());
  sandbox->SetRfKill("0");
  QCOMPARE(SetWirelessRadioOff(), 1);
  QCOMPARE(ReadSetting(SettingFilePath(), "rf="), std::string("1"));
  QCOMPARE(SetWirelessRadioOn(), 1);
  QCOMPARE(ReadSetting(SettingFilePath(), "rf="), std::string("0"));
  QVERIFY(SetBluetoothOff());
  std::vector<std::string> stripped;
  for (const auto &l : root.lines)
    stripped.push_back(lm_strip_root(l));
  // The three commands are recorded in call order: radio off, radio on, Bluetooth off.
  QCOMPARE(stripped,
           (std::vector<std::string>{"/opt/orvex/lm/bin/loccli setradiooff &>/dev/null",
                                     "/opt/orvex/lm/bin/loccli setradioon &>/dev/null",
                                     "/opt/orvex/lm/bin/loccli setbluetoothoff &>/dev/null"}));
}

void UtilsTest::bluetooth_data() {
  QTest::addColumn<QString>("file"); // "-": no file
  QTest::addColumn<QString>("rfkill");
  QTest::addColumn<bool>("present");
  QTest::addColumn<bool>("enabled");
  // Without the ACPI status file Bluetooth counts as present but not enabled. "not present" makes
  // it absent. rf_kill "2" holds an enabled device off.
  QTest::newRow("no status file") << "-"
                                  << "0" << true << false;
  QTest::newRow("enabled") << "status:\t\tenabled\n"
                           << "0" << true << true;
  QTest::newRow("disabled") << "status:\t\tdisabled\n"
                            << "0" << true << false;
  QTest::newRow("not present") << "status:\t\tnot present\n"
                               << "0" << false << false;
  QTest::newRow("enabled, radios held off") << "status:\t\tenabled\n"
                                            << "2" << true << false;
}

void UtilsTest::bluetooth() {
  QFETCH(QString, file);
  QFETCH(QString, rfkill);
  QFETCH(bool, present);
  QFETCH(bool, enabled);
  if (file != "-") sandbox->Write("/proc/acpi/qbm/bluetooth", file.toStdString());
  sandbox->SetRfKill(rfkill.toStdString());
  QCOMPARE(IsBluetoothPresent(), present);
  QCOMPARE(IsBluetoothEnabled(), enabled);
}

// ---------------------------------------------------------------- addresses and defaults

void UtilsTest::ipText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("octets");
  QTest::newRow("address") << "192.168.1.20"
                           << "192.168.1.20";
  QTest::newRow("zero") << "0.0.0.0"
                        << "0.0.0.0";
  QTest::newRow("broadcast") << "255.255.255.255"
                             << "255.255.255.255";
  // A missing fourth part is written as 0. Non-numeric or empty text gives 0.0.0.0.
  QTest::newRow("three parts") << "10.1.2"
                               << "10.1.2.0";
  // Each part keeps only its low byte: 300 − 256 = 44.
  QTest::newRow("over 255 keeps the low byte") << "300.1.2.3"
                                               << "44.1.2.3";
  QTest::newRow("not numbers") << "a.b.c.d"
                               << "0.0.0.0";
  QTest::newRow("empty") << ""
                         << "0.0.0.0";
}

void UtilsTest::ipText() {
  QFETCH(QString, text);
  QFETCH(QString, octets);
  Ipv4Slot slot;
  // Filling with 0x77 makes any write beyond the four octets visible in b[4].
  std::memset(&slot, 0x77, sizeof slot);
  StrToIp(text.toStdString(), slot);
  QCOMPARE(QString::fromStdString(IpToStr(slot)), octets);
  QCOMPARE(slot.b[4], uint8_t(0x77)); // only four octets are written
}

void UtilsTest::profileDefaultsKeepUnnamedBytes() {
  LocationProfile p;
  // Filling with 0xaa shows which bytes InitProfileDefaults writes. The named fields get their
  // defaults, the listed offsets are zeroed, and the second list of offsets keeps 0xaa.
  std::memset(&p, 0xaa, sizeof p);
  InitProfileDefaults(p);
  QCOMPARE(p.FormatVersion, LM_FORMAT_VERSION);
  QCOMPARE(p.ProfileName[0], char(0));
  QCOMPARE(p.WirelessRank, uint8_t(1));
  QCOMPARE(p.UseDhcp, uint8_t(1));
  QCOMPARE(p.AutoDns, uint8_t(1));
  QCOMPARE(p.EapType, uint32_t(EAP_NONE));
  QCOMPARE(p.AppendPrimarySuffixes, uint8_t(1));
  QCOMPARE(p.AppendParentSuffixes, uint8_t(1));
  QCOMPARE(p.LinkType, 0);
  QCOMPARE(p.SocksVersion, uint32_t(0));
  QCOMPARE(p.HttpPort, uint32_t(0));
  QCOMPARE(p.VpnProgram[0], char(0));
  const auto *b = reinterpret_cast<const uint8_t *>(&p);
  for (size_t i : {size_t(158), size_t(5150), size_t(5200), size_t(5267), size_t(5756),
                   size_t(6204), size_t(6961), size_t(7350), size_t(8373)})
    QCOMPARE(b[i], uint8_t(0));
  // Bytes the defaults do not name keep the caller's content.
  for (size_t i : {size_t(5), size_t(142), size_t(155), size_t(5523), size_t(5589), size_t(5593),
                   size_t(6334), size_t(7223), size_t(8374), size_t(8375)})
    QCOMPARE(b[i], uint8_t(0xaa));
}

// ---------------------------------------------------------------- summary

void UtilsTest::adapterSummaryFollowsLinkType_data() {
  QTest::addColumn<int>("linkType");
  QTest::addColumn<QStringList>("rows");
  // Expected rows: Ethernet lists only the first adapter, wireless only the second, and automatic
  // both, in that order.
  const QString eth = "Adapter 1:=Intel PRO/1000 MT", wl = "Adapter 2:=Intel PRO/Wireless 3945ABG";
  QTest::newRow("Ethernet") << int(LINK_ETHERNET) << QStringList{eth};
  QTest::newRow("wireless") << int(LINK_WIRELESS) << QStringList{wl};
  QTest::newRow("automatic") << int(LINK_AUTO) << QStringList{eth, wl};
}

void UtilsTest::adapterSummaryFollowsLinkType() {
  QFETCH(int, linkType);
  QFETCH(QStringList, rows);
  QTreeWidget tree;
  auto st = MakeStatus("Office", LINK_ETHERNET, 0, 2, 100);
  // The status itself is Ethernet. The link type argument, not the status's own, picks the rows.
  AddAdapterSummary(&tree, *st, linkType);
  QCOMPARE(tree.topLevelItemCount(), 1);
  QCOMPARE(tree.topLevelItem(0)->text(0), QString("Adapter Information:"));
  QCOMPARE(tree.topLevelItem(0)->text(1), QString());
  QCOMPARE(Rows(tree.topLevelItem(0)), rows);
}

void UtilsTest::summarySections() {
  LocationProfile p;
  lm_new_profile(p);
  p.UseDhcp = 0;
  lm_text_to_ip("10.231.1.50", p.IpAddress);
  lm_text_to_ip("255.255.255.0", p.SubnetMask);
  lm_text_to_ip("10.231.1.1", p.Gateway);
  p.AutoDns = 0;
  // Only four servers are listed, and each list in the summary ends with a comma.
  p.DnsCount = 9; // clamped to the four slots
  for (int i = 0; i < LM_MAX_DNS; ++i)
    p.DnsServers[i].b[0] = static_cast<uint8_t>(i + 1);
  p.AppendPrimarySuffixes = 0;
  p.DnsSuffixCount = 1;
  lm_set_text(p.DnsSuffixes[0], "corp.example");
  lm_set_text(p.ConnectionDnsSuffix, "lab.example");
  p.RegisterInDns = 1;
  p.UseSuffixInRegistration = 0;
  lm_set_text(p.Ssid, "CoffeeNet");
  p.ConnectionType = 1;
  p.AdHocChannel = 6;
  p.DataEncryption = ENC_WEP;
  p.SecurityMode = SEC_WEP128;
  p.WepAuthentication = 1;
  // The summary shows the key index one-based, so 2 appears as "Key3". ConnectionType 1 reads
  // "Peer to Peer" and KeyFormat 1 reads "Hexadecimal digits".
  p.WepKeyIndex = 2;
  p.KeyFormat = 1;
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "http://intranet/");
  p.ProxyType = PROXY_MANUAL;
  lm_text_to_ip("10.231.1.8", p.HttpProxy);
  p.HttpPort = 3128;
  p.SocksVersion = 1;
  lm_set_text(p.NoProxyFor, "localhost");
  p.VpnEnabled = 1;
  lm_set_text(p.VpnProgram, "/usr/bin/vpnc");

  QTreeWidget tree;
  AddTcpIpSummary(&tree, p);
  AddWirelessSummary(&tree, p);
  AddInternetSummary(&tree, p);
  // The security section takes only a flag, and 1 reads "Yes".
  AddSecuritySummary(&tree, 1);
  AddVpnSummary(&tree, p.VpnEnabled, p.VpnProgram);
  QCOMPARE(tree.topLevelItemCount(), 5);
  QCOMPARE(
      Rows(tree.topLevelItem(0)),
      (QStringList{"Is DHCP enabled?=No", "IP address:=10.231.1.50", "Subnet mask:=255.255.255.0",
                   "Default gateway:=10.231.1.1", "Is DNS DHCP enabled?=No",
                   "DNS Servers:=1.0.0.0,2.0.0.0,3.0.0.0,4.0.0.0,",
                   "Connection specific DNS suffix:=lab.example",
                   "Append primary and connection specific DNS suffix?=No",
                   "DNS Suffixes:=corp.example,", "Register connection's DNS suffix in DNS ?=Yes",
                   "Register connection's DNS suffix in DNS registation?=No"}));
  QCOMPARE(Rows(tree.topLevelItem(1)),
           (QStringList{"Network name(SSID)=CoffeeNet", "Connection type=Peer to Peer",
                        "Peer to peer channel=6", "Security encryption=WEP-128 bits",
                        "Network Authentication=Share", "Encrypt data transmmission using=Key3",
                        "Key entry method=Hexadecimal digits"}));
  QCOMPARE(Rows(tree.topLevelItem(2)),
           (QStringList{"Firefox Settings:=", "Home Page:=http://intranet/", "Proxy Setting:=",
                        "HTTP Proxy Server:=10.231.1.8:3128", "HTTPS Proxy Server:=0.0.0.0:0",
                        "FTP Proxy Server:=0.0.0.0:0", "Gopher Proxy Server:=0.0.0.0:0",
                        "Socks v5 Proxy Server:=0.0.0.0:0", "Bypass proxy for:=localhost"}));
  QCOMPARE(Rows(tree.topLevelItem(3)), QStringList{"Enable Linux Firewall?=Yes"});
  QCOMPARE(Rows(tree.topLevelItem(4)), (QStringList{"Use VPN with this location profile?=Yes",
                                                    "VPN program path:=/usr/bin/vpnc"}));
}

// ---------------------------------------------------------------- list movers

void UtilsTest::listMovers() {
  QListWidget box;
  box.addItems({"a", "b", "c"});
  auto texts = [&] {
    QStringList s;
    for (int i = 0; i < box.count(); ++i)
      s << box.item(i)->text();
    return s;
  };
  // Moving the first row up, the last row down, or an index out of range leaves the order
  // unchanged.
  MoveListBoxItemUp(&box, 0);   // first line: nothing
  MoveListBoxItemDown(&box, 2); // last line: nothing
  MoveListBoxItemDown(&box, -1);
  MoveListBoxItemUp(&box, 3);
  QCOMPARE(texts(), (QStringList{"a", "b", "c"}));
  // Moving up swaps with the row above and selects the moved item at its new row, 1.
  MoveListBoxItemUp(&box, 2);
  QCOMPARE(texts(), (QStringList{"a", "c", "b"}));
  QCOMPARE(box.currentRow(), 1);
  MoveListBoxItemDown(&box, 0);
  QCOMPARE(texts(), (QStringList{"c", "a", "b"}));
  QCOMPARE(box.currentRow(), 1);

  QTreeWidget view;
  view.setColumnCount(2);
  for (const char *n : {"one", "two", "three"}) {
    auto *item = new QTreeWidgetItem(&view, {n, QString(n) + "-ssid"});
    item->setCheckState(0, Qt::Checked);
  }
  // The third row is unchecked so that the test can see the check state travel with the row.
  view.topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  auto rows = [&] {
    QStringList s;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
      s << view.topLevelItem(i)->text(0) + "/" + view.topLevelItem(i)->text(1);
    return s;
  };
  // The whole item moves, both columns and check state, and becomes the current item.
  MoveListViewItemUp(&view, 2);
  QCOMPARE(rows(), (QStringList{"one/one-ssid", "three/three-ssid", "two/two-ssid"}));
  QCOMPARE(view.topLevelItem(1)->checkState(0), Qt::Unchecked); // the row moves whole
  QCOMPARE(view.indexOfTopLevelItem(view.currentItem()), 1);
  MoveListViewItemDown(&view, 0);
  QCOMPARE(rows(), (QStringList{"three/three-ssid", "one/one-ssid", "two/two-ssid"}));
  QCOMPARE(view.indexOfTopLevelItem(view.currentItem()), 1);
  // With the last row current, neither these moves nor Down at 1 change the order.
  view.setCurrentItem(view.topLevelItem(2)); // the last row is selected: nothing
  MoveListViewItemDown(&view, 1);
  MoveListViewItemDown(&view, 2);
  MoveListViewItemUp(&view, 0);
  QCOMPARE(rows(), (QStringList{"three/three-ssid", "one/one-ssid", "two/two-ssid"}));
}

// ---------------------------------------------------------------- refresh service

namespace {
// Builds a bus message as the 4-byte MSG_FULL_STATUS code followed by a copied status record, in a
// buffer of sizeof(MsgFullStatus) bytes.
std::vector<char> FullStatusMessage(const std::string &name) {
  auto st = MakeStatus(name, LINK_ETHERNET, 0, 2, 100);
  std::vector<char> m(sizeof(MsgFullStatus));
  uint32_t code = MSG_FULL_STATUS;
  std::memcpy(m.data(), &code, 4);
  std::memcpy(m.data() + 4, st.get(), sizeof *st);
  return m;
}
} // namespace

void UtilsTest::refreshServiceSerialisesHandOverWithRedraw() {
  StartRefreshService();
  QObject context;
  // inRedraw marks a redraw in progress. overlap is set if a status is accepted during one, which
  // the test requires never to happen.
  std::atomic<bool> inRedraw{false}, overlap{false};
  std::atomic<int> accepted{0}, redraws{0};
  SetRefreshTarget({&context,
                    [&](const ProfileStatus &) {
                      if (inRedraw) overlap = true;
                      ++accepted;
                      return true;
                    },
                    [&] {
                      inRedraw = true;
                      // The redraw processes events for 150 ms, three times the bus thread's 50 ms
                      // gap. Later notifications therefore arrive while it runs and must wait for
                      // it to finish.
                      QTest::qWait(150); // a slow redraw; events keep flowing
                      inRedraw = false;
                      ++redraws;
                    }});
  // The redraw counter spans the whole process, so only the increase made during this test is
  // compared.
  const int before = RefreshServiceRedraws();
  // The bus thread delivers three status records while redraws run.
  std::thread bus([] {
    for (int i = 0; i < 3; ++i) {
      auto m = FullStatusMessage("Office");
      OnBusNotification(m.data(), static_cast<int>(m.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // QTRY processes events, so the redraws queued for the main thread can run. Joining first could
  // wait for ever, since the bus thread waits on those redraws.
  QTRY_COMPARE_WITH_TIMEOUT(redraws.load(), 3, 5000);
  bus.join();
  QCOMPARE(accepted.load(), 3);
  QVERIFY(!overlap);
  QTRY_COMPARE(RefreshServiceRedraws() - before, 3);
  SetRefreshTarget({});
  StopRefreshService();
}

void UtilsTest::refreshServiceIgnoresOtherMessagesAndRejectedStatus() {
  StartRefreshService();
  QObject context;
  std::atomic<int> accepted{0}, redraws{0};
  SetRefreshTarget({&context,
                    [&](const ProfileStatus &s) {
                      ++accepted;
                      return lm_get_text(s.profile.ProfileName) == "Office";
                    },
                    [&] { ++redraws; }});
  auto other = FullStatusMessage("Home");
  auto office = FullStatusMessage("Office");
  // A quick-status message is not passed to the accept callback, and the 100-byte copy of the full
  // status is too short. Neither counts as accepted.
  MsgQuickStatus quick{MSG_QUICK_STATUS, 2, {}};
  std::thread bus([&] {
    OnBusNotification(reinterpret_cast<const char *>(&quick), sizeof quick); // not for the callback
    OnBusNotification(office.data(), 100);                                   // short
    // "Home" reaches the callback but is rejected, so it gives no redraw. That makes accepted 2
    // (Home, Office) and redraws 1.
    OnBusNotification(other.data(), static_cast<int>(other.size()));         // other profile
    OnBusNotification(office.data(), static_cast<int>(office.size()));
  });
  bus.join(); // a rejected status does not block the next one
  QTRY_COMPARE(redraws.load(), 1);
  QCOMPARE(accepted.load(), 2);
  // The extra wait checks that no late redraw follows the rejected status.
  QTest::qWait(100);
  QCOMPARE(redraws.load(), 1);

  // A bus thread waiting for a redraw that never comes is released on stop.
  SetRefreshTarget({&context, [](const ProfileStatus &) { return true; }, [] {}});
  // The main thread processes no events here, so the queued redraws cannot run and the thread
  // stays blocked inside OnBusNotification. Clearing the target and stopping the service must
  // release it, or the join would hang.
  std::thread stuck([&] {
    for (int i = 0; i < 3; ++i)
      OnBusNotification(office.data(), static_cast<int>(office.size()));
  });
  SetRefreshTarget({});
  StopRefreshService();
  stuck.join();
}

QTEST_MAIN(UtilsTest)
#include "test_utils.moc"
