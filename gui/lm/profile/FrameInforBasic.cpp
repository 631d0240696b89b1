#include "FrameInforBasic.h"

TFrame_InforBasic::TFrame_InforBasic(QWidget *parent) : QFrame(parent) {
  setMinimumSize(750, 375);
  setMaximumSize(800, 600);
}

bool TFrame_InforBasic::ExchangeData(bool load) {
  if (load) {
    LoadFromProfile();
    return true;
  }
  return StoreToProfile();
}
