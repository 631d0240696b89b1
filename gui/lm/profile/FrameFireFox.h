// The browser page: home page and proxy.
// Wizard page 8; editor page 5.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_FireFox : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_FireFox(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
