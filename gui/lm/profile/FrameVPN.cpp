#include "FrameVPN.h"

TFrame_VPN::TFrame_VPN(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_VPN"));
}

void TFrame_VPN::LoadFromProfile() {}

bool TFrame_VPN::StoreToProfile() {
  return true;
}

uint8_t TFrame_VPN::NextPage() {
  return 10;
}

uint8_t TFrame_VPN::PrevPage() {
  return 10;
}
