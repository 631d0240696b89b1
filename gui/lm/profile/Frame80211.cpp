#include "Frame80211.h"

TFrame_80211::TFrame_80211(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_80211"));
}

void TFrame_80211::LoadFromProfile() {}

bool TFrame_80211::StoreToProfile() {
  return true;
}

uint8_t TFrame_80211::NextPage() {
  return 6;
}

uint8_t TFrame_80211::PrevPage() {
  return 6;
}
