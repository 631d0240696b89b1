#include "FrameAdvDNS.h"

TFrame_AdvDNS::TFrame_AdvDNS(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_AdvDNS"));
}

void TFrame_AdvDNS::LoadFromProfile() {}

bool TFrame_AdvDNS::StoreToProfile() {
  return true;
}

uint8_t TFrame_AdvDNS::NextPage() {
  return 3;
}

uint8_t TFrame_AdvDNS::PrevPage() {
  return 3;
}
