#include "FrameAdapter.h"

TFrame_Adapter::TFrame_Adapter(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Adapter"));
}

void TFrame_Adapter::LoadFromProfile() {}

bool TFrame_Adapter::StoreToProfile() {
  return true;
}

uint8_t TFrame_Adapter::NextPage() {
  return 1;
}

uint8_t TFrame_Adapter::PrevPage() {
  return 1;
}
