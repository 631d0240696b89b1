#include "FFindWireless.h"

TForm_FindWireless *Form_FindWireless = nullptr;

TForm_FindWireless::TForm_FindWireless(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_FindWireless"));
  setWindowTitle(QStringLiteral("Finding Wireless Network"));
  setMinimumSize(0, 0);
  setFixedSize(740, 480);
  Form_FindWireless = this;
}

TForm_FindWireless::~TForm_FindWireless() {
  if (Form_FindWireless == this) Form_FindWireless = nullptr;
}
