#include "FrameWEP.h"

TFrame_WEP::TFrame_WEP(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_WEP"));
}

void TFrame_WEP::LoadFromProfile() {}

bool TFrame_WEP::StoreToProfile() {
  return true;
}

uint8_t TFrame_WEP::NextPage() {
  return 7;
}

uint8_t TFrame_WEP::PrevPage() {
  return 7;
}
