// The summary page: the name and a two-column summary of the profile.
// Wizard page 11; editor page 0.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_Summary : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Summary(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
