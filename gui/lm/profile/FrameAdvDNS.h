// The advanced DNS page: suffixes and registration.
// Wizard page 3; editor page 3.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_AdvDNS : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_AdvDNS(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
