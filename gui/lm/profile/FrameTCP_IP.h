// The TCP/IP page: DHCP or a static address, and the DNS servers.
// Wizard page 2; editor page 2.
//
// Skeleton: its controls and checks come with the page's own work (see
// docs/gui.md, "Adding a window").
#pragma once

#include "FrameInforBasic.h"

class TFrame_TCP_IP : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_TCP_IP(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
};
