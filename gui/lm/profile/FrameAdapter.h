// The adapter page: the switching rule and the adapters' priority.
// Wizard page 1; editor page 1.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_Adapter : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Adapter(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
