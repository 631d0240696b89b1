#include "FDlgWPA.h"

TForm_WPA *Form_WPA = nullptr;

TForm_WPA::TForm_WPA(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WPA"));
  setWindowTitle(QStringLiteral("WPA Setting"));
  setMinimumSize(0, 0);
  setFixedSize(500, 400);
  Form_WPA = this;
}

TForm_WPA::~TForm_WPA() {
  if (Form_WPA == this) Form_WPA = nullptr;
}
