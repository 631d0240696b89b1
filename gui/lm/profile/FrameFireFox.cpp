#include "FrameFireFox.h"

TFrame_FireFox::TFrame_FireFox(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_FireFox"));
}

void TFrame_FireFox::LoadFromProfile() {}

bool TFrame_FireFox::StoreToProfile() {
  return true;
}

uint8_t TFrame_FireFox::NextPage() {
  return 8;
}

uint8_t TFrame_FireFox::PrevPage() {
  return 8;
}
