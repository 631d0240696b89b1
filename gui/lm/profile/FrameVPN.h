// The VPN page: whether to start a VPN program, and which.
// Wizard page 10; editor page 7.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_VPN : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_VPN(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
