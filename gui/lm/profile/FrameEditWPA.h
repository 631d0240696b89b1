// The WPA page: WPA-PSK or WPA2-PSK, the data encryption and the
// pre-shared key. Wizard page 5; the page of the "WPA Setting" dialog.
#pragma once

#include "FrameInforBasic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TMaskEditWithEchoMode;

class TFrame_WPA : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_WPA(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
  // The key is not empty and has the length of its format; otherwise says
  // why (the length messages) and answers false.
  bool CheckPassphrase();
  // The same rules without a message and without emptying the key.
  bool KeyAcceptable() const;

  QLabel *LB_APauthentication, *LB_Encryprion;
  QComboBox *CB_APauthentication, *CB_Dataencryption;
  QGroupBox *GroupBox1;
  QRadioButton *RD_Alpha, *RD_Hex;
  TMaskEditWithEchoMode *Edit_Password;
  QCheckBox *CheckBox1; // hidden, without use

public slots:
  void CB_APauthenticationChange();
  void ApplyKeyFormat();
};
