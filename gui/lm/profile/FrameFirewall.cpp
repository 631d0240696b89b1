#include "FrameFirewall.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "FProfileCreate.h"
#include "TExecService.h"
#include "UMessage.h"

const char *const TFrame_Firewall::SettingsCommand = "yast2 firewall &";

QString TFrame_Firewall::SettingsProgramMissing() {
  return QStringLiteral("The firewall settings program (yast2) is not installed on this system.");
}

TFrame_Firewall::TFrame_Firewall(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Firewall"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(24, 24, 24, 12);
  l->setSpacing(16);
  ChkBx_Firewall = new QCheckBox(QStringLiteral("&Protect My PC with the Linux Firewall"), this);
  ChkBx_Firewall->setObjectName(QStringLiteral("ChkBx_Firewall"));
  Button_FirewallSetting = new QPushButton(QStringLiteral("Linux &Firewall Settings..."), this);
  Button_FirewallSetting->setObjectName(QStringLiteral("Button_FirewallSetting"));
  Button_FirewallSetting->setEnabled(false);
  l->addWidget(ChkBx_Firewall);
  l->addWidget(Button_FirewallSetting, 0, Qt::AlignLeft);
  l->addStretch(1);
  // The state, not the click: an accessibility toggle or a load changes it too.
  connect(ChkBx_Firewall, &QCheckBox::toggled, this, &TFrame_Firewall::ChkBx_FirewallClick);
  connect(Button_FirewallSetting, &QPushButton::clicked, this, &TFrame_Firewall::Button_FirewallSettingClick);
}

void TFrame_Firewall::ChkBx_FirewallClick() {
  Button_FirewallSetting->setEnabled(ChkBx_Firewall->isChecked());
}

void TFrame_Firewall::Button_FirewallSettingClick() {
  // Debian has no yast2: say so instead of starting nothing silently.
  if (QStandardPaths::findExecutable(QStringLiteral("yast2")).isEmpty()) {
    ShowMessage(SettingsProgramMissing(), MsgKind::Information);
    return;
  }
  RunInBackground(SettingsCommand);
}

void TFrame_Firewall::LoadFromProfile() {
  if (!Profile) return;
  ChkBx_Firewall->setChecked(Profile->FirewallEnabled != 0);
  ChkBx_FirewallClick();
}

bool TFrame_Firewall::StoreToProfile() {
  if (!Profile) return true;
  Profile->FirewallEnabled = ChkBx_Firewall->isChecked() ? 1 : 0;
  return true;
}

uint8_t TFrame_Firewall::NextPage() {
  return Profile && Profile->VpnEnabled ? TForm_ProfileCreate::PageVPN : TForm_ProfileCreate::PageSummary;
}

uint8_t TFrame_Firewall::PrevPage() {
  return TForm_ProfileCreate::PageBrowser;
}
