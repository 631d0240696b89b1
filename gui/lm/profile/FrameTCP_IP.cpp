#include "FrameTCP_IP.h"

TFrame_TCP_IP::TFrame_TCP_IP(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_TCP_IP"));
}

void TFrame_TCP_IP::LoadFromProfile() {}

bool TFrame_TCP_IP::StoreToProfile() {
  return true;
}

uint8_t TFrame_TCP_IP::NextPage() {
  return 2;
}

uint8_t TFrame_TCP_IP::PrevPage() {
  return 2;
}
