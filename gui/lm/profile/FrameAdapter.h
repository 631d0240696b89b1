// The adapter page: which adapters the profile uses and how to choose
// between them, with the priority order of the adapters.
// Wizard page 1; editor page 1 ("Adapter").
#pragma once

#include <QString>

#include "FrameInforBasic.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class QTreeWidget;

class TFrame_Adapter : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Adapter(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
  // The operations this page adds.
  virtual void UpdateAdapterControls(int rule);
  virtual void FillAdapterList(bool fromProfile);
  virtual void UpdateMoveButtons();
  virtual void ReadAdapterInfo();

  // The rule item chosen (0 Ethernet, 1 wireless, 2 fastest, 3 highest
  // priority; -1 none) and choosing one without running the handler.
  int ItemIndex() const;
  void SetItemIndex(int item);

  struct Row {
    QString Description;
    QString StatusText;
    int Kind = 0;
  };
  Row AdapterRow[2];
  int AdapterOrder[2] = {0, 1};

  QLabel *Label_Tip;
  QGroupBox *RdGrp_SwitchRule;
  QButtonGroup *RuleButtons;
  QRadioButton *RdBtn_Rule[4];
  QTreeWidget *LstView_Adapters;
  QToolButton *BitBtn_Upward, *BitBtn_Downward;
  QCheckBox *ChkBx_DisConnectWhenSwitch;

public slots:
  void RdGrp_SwitchRuleClick();
  void LstView_AdaptersItemClick();
  void BitBtn_UpwardClick();
  void BitBtn_DownwardClick();
};
