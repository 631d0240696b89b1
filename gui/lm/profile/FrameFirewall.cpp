#include "FrameFirewall.h"

TFrame_Firewall::TFrame_Firewall(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Firewall"));
}

void TFrame_Firewall::LoadFromProfile() {}

bool TFrame_Firewall::StoreToProfile() {
  return true;
}

uint8_t TFrame_Firewall::NextPage() {
  return 9;
}

uint8_t TFrame_Firewall::PrevPage() {
  return 9;
}
