#include "FSaveMac.h"

TForm_SaveMac *Form_SaveMac = nullptr;

TForm_SaveMac::TForm_SaveMac(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_SaveMac"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  setMinimumSize(0, 0);
  setFixedSize(500, 300);
  Form_SaveMac = this;
}

TForm_SaveMac::~TForm_SaveMac() {
  if (Form_SaveMac == this) Form_SaveMac = nullptr;
}
