// The browser proxy, firewall, VPN and summary pages on their own records:
// the proxy type reaches the record at the click, port fields (digits only,
// "0" when left empty, 0 when stored empty), the same proxy for all, the
// firewall settings button with and without yast2, the VPN path's length,
// and the summary's name in the wizard after the editor's copy mode.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <mutex>

#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameSummary.h"
#include "FrameVPN.h"
#include "TExecService.h"
#include "profile_test_util.h"

namespace {
template <class T> struct Alone {
  QWidget window;
  T *page;
  LocationProfile p{};
  explicit Alone(uint8_t inEditor = 1) {
    InitProfileDefaults(p);
    auto *l = new QVBoxLayout(&window);
    page = new T(&window);
    l->addWidget(page);
    page->InEditor = inEditor;
    page->BindProfile(&p);
    window.show();
    window.activateWindow();
  }
};
} // namespace

class ProxyPagesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void proxyTypeAtTheClick();
  void portFields();
  void sameProxyForAll();
  void firewallSettingsButton();
  void vpnPath();
  void summaryNameInTheWizard();
};

void ProxyPagesTest::proxyTypeAtTheClick() {
  Alone<TFrame_FireFox> f;
  f.page->LoadFromProfile();
  QVERIFY(f.page->RdBtn_DirectConnect->isChecked());
  QVERIFY(!f.page->GrpBx_ManualSettings->isEnabled());
  Click(f.page->RdBtn_ManualProxy);
  QCOMPARE(f.p.ProxyType, uint32_t(2)); // before any store
  QVERIFY(f.page->GrpBx_ManualSettings->isEnabled());
  QVERIFY(!f.page->Edit_ProxyURL->isEnabled());
  Click(f.page->RdBtn_AutoProxy);
  QCOMPARE(f.p.ProxyType, uint32_t(3));
  QVERIFY(f.page->Edit_ProxyURL->isEnabled());
  QVERIFY(!f.page->GrpBx_ManualSettings->isEnabled());
  QTest::keyClicks(f.page->Edit_ProxyURL, "http://wpad/proxy.pac");
  QVERIFY(f.page->StoreToProfile());
  QCOMPARE(lm_get_text(f.p.ProxyConfigUrl), std::string("http://wpad/proxy.pac"));
  // Loading a record chooses its type.
  f.p.ProxyType = 1;
  f.page->LoadFromProfile();
  QVERIFY(f.page->RdBtn_AutoDetect->isChecked());
}

void ProxyPagesTest::portFields() {
  Alone<TFrame_FireFox> f;
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  f.p.ProxyType = 2;
  f.p.SslPort = 443;
  f.page->LoadFromProfile();
  QLineEdit *port = f.page->Edit_HTTPPort;
  QCOMPARE(port->text(), QString("0"));
  QCOMPARE(f.page->Edit_SSLPort->text(), QString("443"));
  port->setFocus(Qt::TabFocusReason);
  port->selectAll();
  QTest::keyClicks(port, "8a0 8-0x");
  QCOMPARE(port->text(), QString("8080"));
  // Emptied and left: "0" again.
  port->selectAll();
  QTest::keyClick(port, Qt::Key_Backspace);
  QCOMPARE(port->text(), QString());
  f.page->Edit_NoProxyFor->setFocus(Qt::TabFocusReason);
  QCOMPARE(port->text(), QString("0"));
  // Emptied and stored without leaving: 0.
  f.page->Edit_SSLPort->setText(QString());
  f.page->Edit_FTPPort->setText("999999");
  QVERIFY(f.page->StoreToProfile());
  QCOMPARE(f.p.SslPort, uint32_t(0));
  QCOMPARE(f.p.FtpPort, uint32_t(999999));
  QCOMPARE(f.page->Edit_FTPPort->maxLength(), 6);
}

void ProxyPagesTest::sameProxyForAll() {
  Alone<TFrame_FireFox> f;
  f.p.ProxyType = 2;
  f.p.GopherPort = 70;
  f.p.SocksVersion = 1;
  f.page->LoadFromProfile();
  QVERIFY(f.page->RdBtn_Socksv5->isChecked());
  Click(f.page->ChkBx_UseSameProxy);
  QVERIFY(!f.page->Panel_OtherProxys->isEnabled());
  QVERIFY(!f.page->Edit_SSLPort->isEnabled());
  QVERIFY(!f.page->FmIPC_SOCKSProxy->isEnabled());
  // The labels stand outside the panel.
  for (QLabel *l : f.page->GrpBx_ManualSettings->findChildren<QLabel *>())
    QVERIFY2(l->isEnabled(), qPrintable(l->text()));
  QVERIFY(f.page->StoreToProfile());
  QCOMPARE(f.p.SameProxyForAll, uint8_t(1));
  QCOMPARE(f.p.GopherPort, uint32_t(70)); // still stored
  QCOMPARE(f.p.SocksVersion, uint32_t(1));
  QVERIFY(SaveScreenshot(&f.window, "proxy_page_same_proxy"));
}

void ProxyPagesTest::firewallSettingsButton() {
  Boxes boxes;
  // The runner runs on the background thread.
  std::mutex m;
  QStringList started;
  auto ran = [&] {
    std::lock_guard<std::mutex> l(m);
    return started;
  };
  SetBackgroundRunner([&](const std::string &cmd) {
    std::lock_guard<std::mutex> l(m);
    started << QString::fromStdString(cmd);
    return 0;
  });
  Alone<TFrame_Firewall> fw;
  fw.page->LoadFromProfile();
  QVERIFY(!fw.page->Button_FirewallSetting->isEnabled());
  Click(fw.page->ChkBx_Firewall);
  QVERIFY(fw.page->Button_FirewallSetting->isEnabled());
  QVERIFY(fw.page->StoreToProfile());
  QCOMPARE(fw.p.FirewallEnabled, uint8_t(1));

  // No yast2 on the PATH: said so, nothing started.
  const QByteArray path = qgetenv("PATH");
  QTemporaryDir bin;
  qputenv("PATH", bin.path().toLocal8Bit());
  Click(fw.page->Button_FirewallSetting);
  QCOMPARE(boxes.texts, QStringList{TFrame_Firewall::SettingsProgramMissing()});
  QTest::qWait(50);
  QVERIFY(ran().isEmpty());
  // With yast2: the fixed command line.
  QFile yast(bin.path() + "/yast2");
  QVERIFY(yast.open(QIODevice::WriteOnly));
  yast.write("#!/bin/sh\n");
  yast.close();
  yast.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  Click(fw.page->Button_FirewallSetting);
  QTRY_COMPARE(ran(), QStringList{"yast2 firewall &"});
  QCOMPARE(boxes.texts.size(), 1);
  qputenv("PATH", path);
  SetBackgroundRunner({});
  Click(fw.page->ChkBx_Firewall);
  QVERIFY(!fw.page->Button_FirewallSetting->isEnabled());
}

void ProxyPagesTest::vpnPath() {
  Alone<TFrame_VPN> v;
  v.p.VpnEnabled = 1;
  v.page->LoadFromProfile();
  QVERIFY(v.page->ChkBx_VPN->isVisible());
  QVERIFY(v.page->PageControl->isEnabled());
  v.page->Edit_VPNProgramPath->setText(QString(200, 'p'));
  QVERIFY(v.page->StoreToProfile());
  QCOMPARE(lm_get_text(v.p.VpnProgram), std::string(127, 'p'));
  Click(v.page->ChkBx_VPN);
  QVERIFY(!v.page->PageControl->isEnabled());
  QVERIFY(v.page->StoreToProfile());
  QCOMPARE(v.p.VpnEnabled, uint8_t(0));
  // In the wizard the check box is hidden.
  Alone<TFrame_VPN> w(0);
  w.p.VpnEnabled = 1;
  w.page->LoadFromProfile();
  QVERIFY(w.page->ChkBx_VPN->isHidden());
}

void ProxyPagesTest::summaryNameInTheWizard() {
  Boxes boxes;
  LmFixture fx;
  QVERIFY(fx.Start());
  // The editor was last used in copy mode ...
  fx.w->ProfileEdit.SetCopyMode(true);
  fx.w->ProfileEdit.Frame_Summary->Edit_Name->setText("Office2");
  // ... the wizard's summary still shows its own profile's name.
  TForm_ProfileCreate &z = fx.w->ProfileCreate;
  lm_set_text(z.Profile.ProfileName, "Brand new");
  z.Frame_Summary->LoadFromProfile();
  QCOMPARE(z.Frame_Summary->Edit_Name->text(), QString("Brand new"));
  QVERIFY(z.Frame_Summary->Edit_Name->isReadOnly());
  // In the editor's copy mode the proposed name stays and is stored.
  TForm_ProfileEdit &e = fx.w->ProfileEdit;
  lm_set_text(e.Profile.ProfileName, "Office");
  e.Frame_Summary->LoadFromProfile();
  QCOMPARE(e.Frame_Summary->Edit_Name->text(), QString("Office2"));
  QVERIFY(e.Frame_Summary->StoreToProfile());
  QCOMPARE(lm_get_text(e.Profile.ProfileName), std::string("Office2"));
}

QTEST_MAIN(ProxyPagesTest)
#include "test_proxy_pages.moc"
