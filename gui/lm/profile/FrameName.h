// The name page: the profile's name and whether to capture the current
// system settings (wizard only).
// Wizard page 0; not an editor page.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_Name : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Name(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
