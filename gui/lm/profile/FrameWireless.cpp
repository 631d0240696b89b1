#include "FrameWireless.h"

TFrame_Wireless::TFrame_Wireless(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Wireless"));
}

void TFrame_Wireless::LoadFromProfile() {}

bool TFrame_Wireless::StoreToProfile() {
  return true;
}

uint8_t TFrame_Wireless::NextPage() {
  return 4;
}

uint8_t TFrame_Wireless::PrevPage() {
  return 4;
}
