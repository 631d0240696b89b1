// The firewall page: start the firewall when the profile is applied.
// Wizard page 9; editor page 6 ("Security").
#pragma once

#include <QString>

#include "FrameInforBasic.h"

class QCheckBox;
class QPushButton;

class TFrame_Firewall : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Firewall(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QCheckBox *ChkBx_Firewall;
  QPushButton *Button_FirewallSetting;

  // The firewall settings command and the program it needs.
  static const char *const SettingsCommand; // "yast2 firewall &"
  static QString SettingsProgramMissing();  // the message when it is absent

public slots:
  void ChkBx_FirewallClick();
  void Button_FirewallSettingClick();
};
