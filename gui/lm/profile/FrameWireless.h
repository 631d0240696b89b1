// The wireless page: network name, connection type and security.
// Wizard page 4; editor page 4.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_Wireless : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Wireless(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
