#include "FrameEditWPA.h"

TFrame_WPA::TFrame_WPA(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_WPA"));
}

void TFrame_WPA::LoadFromProfile() {}

bool TFrame_WPA::StoreToProfile() {
  return true;
}

uint8_t TFrame_WPA::NextPage() {
  return 5;
}

uint8_t TFrame_WPA::PrevPage() {
  return 5;
}
