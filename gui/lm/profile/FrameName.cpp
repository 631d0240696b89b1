#include "FrameName.h"

TFrame_Name::TFrame_Name(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Name"));
}

void TFrame_Name::LoadFromProfile() {}

bool TFrame_Name::StoreToProfile() {
  return true;
}

uint8_t TFrame_Name::NextPage() {
  return 0;
}

uint8_t TFrame_Name::PrevPage() {
  return 0;
}
