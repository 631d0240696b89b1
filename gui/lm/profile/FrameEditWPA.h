// The WPA page: authentication, encryption and the pre-shared key.
// Wizard page 5; not an editor page.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_WPA : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_WPA(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
