// The 802.1x page: EAP type, inner authentication, certificates.
// Wizard page 6; not an editor page.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_80211 : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_80211(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
