#include "FDlgWirelessKeys.h"

TForm_WEP *Form_WEP = nullptr;

TForm_WEP::TForm_WEP(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WEP"));
  setWindowTitle(QStringLiteral("Wireless Keys"));
  setMinimumSize(0, 0);
  setFixedSize(400, 410);
  Form_WEP = this;
}

TForm_WEP::~TForm_WEP() {
  if (Form_WEP == this) Form_WEP = nullptr;
}
