// The security page: the firewall switch.
// Wizard page 9; editor page 6.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_Firewall : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Firewall(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
