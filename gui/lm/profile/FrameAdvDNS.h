// The advanced DNS page: the DNS search suffixes and the connection's own
// suffix. Wizard page 3; editor page 3 ("Advanced").
#pragma once

#include "FrameInforBasic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TFrame_AdvDNS : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_AdvDNS(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QPlainTextEdit *Memo_Tip, *Memo_SettingTip;
  QRadioButton *RdBtn_Current, *RdBtn_Set, *RdBtn_Primary, *RdBtn_DNSSuffixesList;
  QWidget *Panel_DNS;
  QCheckBox *ChkBx_AppParentSuffix, *ChkBx_Register, *ChkBx_UseThisSuffix;
  QGroupBox *GrpBx_Suffixes;
  QListWidget *LstBx_DNSSuffixes;
  QToolButton *BitBtn_Up, *BitBtn_Down;
  QPushButton *Button_Add, *Button_Edit, *Button_Remove;
  QLabel *Label_DNSSuffix, *Label_Tip;
  QLineEdit *Edit_DNSSuffix;

public slots:
  void RdBtn_CurrentClick();
  void RdBtn_SetClick();
  void RdBtn_PrimaryClick();
  void RdBtn_DNSSuffixesListClick();
  void UpdateSuffixButtons();
  void LstBx_DNSSuffixesClick();
  void BitBtn_UpClick();
  void BitBtn_DownClick();
  void Button_AddClick();
  void Button_EditClick();
  void Button_RemoveClick();
};
