#include "FrameSummary.h"

TFrame_Summary::TFrame_Summary(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Summary"));
}

void TFrame_Summary::LoadFromProfile() {}

bool TFrame_Summary::StoreToProfile() {
  return true;
}

uint8_t TFrame_Summary::NextPage() {
  return 11;
}

uint8_t TFrame_Summary::PrevPage() {
  return 11;
}
