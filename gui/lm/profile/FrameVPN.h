// The VPN page: the program to run when the profile is applied.
// Wizard page 10 (its check box hidden: the name page chooses VPN);
// editor page 7 ("VPN").
#pragma once

#include "FrameInforBasic.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TFrame_VPN : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_VPN(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
  // The page before the VPN page in the wizard (also the summary's when no
  // VPN is chosen).
  static uint8_t PrevPageFor(const LocationProfile *profile, uint8_t capture);

  QCheckBox *ChkBx_VPN;
  QLabel *Label_TopTip, *Label_tip1, *Label_VPNProgram;
  QTabWidget *PageControl;
  QWidget *TbSht_VPNProgram;
  QLineEdit *Edit_VPNProgramPath;
  QPushButton *Button_Browser;
  QPlainTextEdit *Memo_BottomTip;
  // The open-file dialog, made on first use: a non-native dialog reads its
  // whole folder when it is made.
  QFileDialog *OpenDialog();

public slots:
  void ChkBx_VPNClick();
  void Button_BrowserClick();

private:
  QFileDialog *m_openDialog = nullptr;
};
