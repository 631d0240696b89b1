#include "FMacDetail.h"

TForm_MacDetail *Form_MacDetail = nullptr;

TForm_MacDetail::TForm_MacDetail(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_MacDetail"));
  setWindowTitle(QStringLiteral("Ethernet location Switching Details"));
  Form_MacDetail = this;
}

TForm_MacDetail::~TForm_MacDetail() {
  if (Form_MacDetail == this) Form_MacDetail = nullptr;
}
