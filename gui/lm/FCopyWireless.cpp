#include "FCopyWireless.h"

TForm_CopyWireless *Form_CopyWireless = nullptr;

TForm_CopyWireless::TForm_CopyWireless(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_CopyWireless"));
  setWindowTitle(QStringLiteral("CopyWireless"));
  setMinimumSize(0, 0);
  setFixedSize(740, 480);
  Form_CopyWireless = this;
}

TForm_CopyWireless::~TForm_CopyWireless() {
  if (Form_CopyWireless == this) Form_CopyWireless = nullptr;
}
