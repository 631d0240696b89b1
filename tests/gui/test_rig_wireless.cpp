// A WPA2-PSK profile made in lm's wizard against the real locd in the
// rig's laptop reaches a real wpa_supplicant: the record the daemon stored
// is handed to the daemon's supplicant configuration inside the laptop,
// talking to a supplicant with the "wired" driver on the laptop's eth0
// (this machine has no wireless hardware), and the network block the
// supplicant saves is checked line by line.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "FProfileCreate.h"
#include "FrameAdapter.h"
#include "FrameEditWPA.h"
#include "FrameName.h"
#include "FrameWireless.h"
#include "LmWindows.h"
#include "QIPMaskEdit.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UComMethods.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "courier/courier.h"
#include "daemon/wpa.h"
#include "daemon/wpa_ctrl.h"
#include "gui_test_env.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "support/rig.h"

namespace {
const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";
const std::string kSsid = "Home \"5G\" it's";
// Typed as a user types it (a key field takes no blanks).
const std::string kPass = "pa'ss\"phrase$x;`y`";

void Choose(QComboBox *box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}
} // namespace

class RigWirelessTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cleanupTestCase() { StopUIProxy(); }
  void wpa2ProfileFromTheWizardReachesTheSupplicant();

private:
  std::unique_ptr<lmrig::Rig> rig;
  lmrig::Process locd;
  std::string wpaDir;
};

void RigWirelessTest::init() {
  const std::string why = lmrig::Rig::Unavailable();
  if (!why.empty()) QSKIP(why.c_str());
  if (access(kLocd.c_str(), X_OK) != 0) QSKIP("locd is not built");
  if (access("/usr/sbin/wpa_supplicant", X_OK) != 0) QSKIP("wpa_supplicant is not installed");
  rig = std::make_unique<lmrig::Rig>();
  std::string err;
  QVERIFY2(rig->Up(lmrig::Options{{"office:nodhcp"}, true}, &err), err.c_str());
  // The old wireless driver's radio file: the desktop sees a wireless radio.
  QVERIFY(rig->Run("mkdir -p $LUMETRA_ROOT/sys/bus/pci/drivers/ipw3945/0000:03:00.0 && echo 0 > "
                   "$LUMETRA_ROOT/sys/bus/pci/drivers/ipw3945/0000:03:00.0/rf_kill")
              .ok());
  locd = rig->Start(kLocd + " -d");
  QVERIFY2(lmrig::WaitUntil(
               [&] { return access(rig->Path("/opt/orvex/lm/cfg/lminited").c_str(), F_OK) == 0; },
               15000),
           "locd did not finish starting");
  setenv("LUMETRA_ROOT", rig->root().c_str(), 1);
  SetManagerOverride(true);
  StartRefreshService();
  QCOMPARE(Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, 0), 0);
}

void RigWirelessTest::cleanup() {
  SetRefreshTarget({});
  StopRefreshService();
  Com_Finalize();
  SetManagerOverride(std::nullopt);
  unsetenv("LUMETRA_ROOT");
  if (rig) {
    if (!wpaDir.empty()) {
      if (QTest::currentTestFailed()) qWarning("%s", lmrig::ReadFile(wpaDir + "/wpa.log").c_str());
      (void)rig->Run(wpaDir + "/bin/wpa_cli -i eth0 terminate");
    }
    if (locd.running()) rig->Stop(locd);
    if (QTest::currentTestFailed()) qWarning("%s", rig->Logs().c_str());
    rig->Down();
  }
  rig.reset();
  wpaDir.clear();
}

void RigWirelessTest::wpa2ProfileFromTheWizardReachesTheSupplicant() {
  MessageRecorder boxes(QMessageBox::No); // "apply?" No
  auto w = std::make_unique<TLmWindows>();
  LinkMainWindow(*w);
  TMainWindowLinks links = w->Main.Links();
  links.FirstRun = [] {}; // no profile yet: the wizard is what this test runs
  w->Main.SetLinks(links);
  QVERIFY(w->Main.Start());

  // The wizard, as a user goes through it: name, wireless adapter, TCP/IP,
  // DNS, the network and WPA-PSK, WPA2-PSK with a passphrase, then on to
  // the summary and Save.
  TForm_ProfileCreate &wz = w->ProfileCreate;
  wz.show();
  QVERIFY(QTest::qWaitForWindowExposed(&wz));
  wz.Frame_Name->Edit_ProfileName->setText("HomeWPA");
  wz.Button_Next->click();
  // Automatic (the rig's laptop has no wireless adapter to choose alone).
  wz.Frame_Adapter->RdBtn_Rule[2]->click();
  wz.Button_Next->click();
  wz.Button_Next->click();
  wz.Button_Next->click();
  QVERIFY2(wz.CurrentPage() == TForm_ProfileCreate::PageWireless, qPrintable(boxes.texts.join("\n")));
  wz.Frame_Wireless->Edit_SSID->setText(QString::fromStdString(kSsid));
  Choose(wz.Frame_Wireless->CmbBx_Encryption, TFrame_Wireless::EncWPA);
  wz.Button_Next->click();
  QCOMPARE(wz.CurrentPage(), int(TForm_ProfileCreate::PageWPA));
  Choose(wz.Frame_WPA->CB_APauthentication, 1);
  QTest::keyClicks(wz.Frame_WPA->Edit_Password, QString::fromStdString(kPass));
  QVERIFY(SaveScreenshot(&wz, "rig_wizard_wpa2_page"));
  for (int i = 0; i < 4; ++i)
    wz.Button_Next->click();
  QCOMPARE(boxes.texts, QStringList{"Do you want to apply this profile: HomeWPA ?"});

  // Stored by the real daemon: its file (mode 0600) and its record.
  struct stat st;
  QCOMPARE(stat(rig->Path("/opt/orvex/lm/location/HomeWPA.loc").c_str(), &st), 0);
  QCOMPARE(st.st_mode & 0777, mode_t(0600));
  LocationProfile p;
  std::memset(&p, 0, sizeof p);
  lm_set_text(p.ProfileName, "HomeWPA");
  QVERIFY(RequestProfile(&p, false));
  QCOMPARE(p.SecurityMode, uint32_t(SEC_WPA2_PSK));
  QCOMPARE(p.DataEncryption, uint32_t(ENC_AES));
  QCOMPARE(lm_get_text(p.KeyMaterial), kPass);

  // A real supplicant with the wired driver on the laptop's eth0, with a
  // private control folder; wpa_cli as the daemon runs it, pointed there.
  wpaDir = rig->dir() + "/wpa";
  QCOMPARE(lm_make_dirs(wpaDir + "/bin", 0755), 0);
  QCOMPARE(lm_make_dirs(wpaDir + "/ctrl", 0700), 0);
  const std::string conf = "ctrl_interface=" + wpaDir + "/ctrl\nap_scan=0\nupdate_config=1\n";
  QCOMPARE(lm_replace_file(wpaDir + "/wpa.conf", conf.data(), conf.size(), 0600), 0);
  const std::string cli =
      "#!/bin/sh\nexec /usr/sbin/wpa_cli -p " + shell_quote(wpaDir + "/ctrl") + " \"$@\"\n";
  QCOMPARE(lm_replace_file(wpaDir + "/bin/wpa_cli", cli.data(), cli.size(), 0755), 0);
  lmrig::Result r =
      rig->Run("wpa_supplicant -B -D wired -i eth0 -c " + shell_quote(wpaDir + "/wpa.conf") +
               " -f " + shell_quote(wpaDir + "/wpa.log"));
  QVERIFY2(r.ok(), r.out.c_str());
  QVERIFY(lmrig::WaitUntil(
      [&] {
        struct stat s;
        return stat((wpaDir + "/ctrl/eth0").c_str(), &s) == 0;
      },
      5000));

  // The daemon's own supplicant configuration, inside the laptop, with the
  // record the daemon stored.
  const std::string bin = wpaDir + "/bin", ctrl = wpaDir + "/ctrl";
  r = rig->Call([&] {
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
    std::strcpy(m_wl_id, "eth0");
    lm_set_wpa_ctrl_dir(ctrl);
    std::string text = lm_wpa_conf_text(false), ignored;
    const int rc = formatProfileDatatoConf(&text, &p, nullptr, 0);
    execCmdRead("wpa_cli -i eth0 save_config", ignored);
    return "rc=" + std::to_string(rc) + "\n";
  });
  QCOMPARE(QString::fromStdString(r.out), QString("rc=0\n"));

  const std::string saved = lmrig::ReadFile(wpaDir + "/wpa.conf");
  const size_t at = saved.find("network={");
  QVERIFY2(at != std::string::npos, saved.c_str());
  const std::string block = saved.substr(at, saved.find('}', at) - at);
  for (const std::string &line : {"\tssid=\"" + kSsid + "\"\n", "\tpsk=\"" + kPass + "\"\n",
                                  std::string("\tproto=RSN\n"), std::string("\tkey_mgmt=WPA-PSK\n"),
                                  std::string("\tpairwise=CCMP\n"), std::string("\tgroup=CCMP\n")})
    QVERIFY2(block.find(line) != std::string::npos, (line + " in\n" + block).c_str());
  w.reset();
}

QTEST_MAIN(RigWirelessTest)
#include "test_rig_wireless.moc"
