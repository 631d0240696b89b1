#include "FExport.h"

TForm_Export *Form_Export = nullptr;

TForm_Export::TForm_Export(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_Export"));
  setWindowTitle(QStringLiteral("Export Local Profiles"));
  Form_Export = this;
}

TForm_Export::~TForm_Export() {
  if (Form_Export == this) Form_Export = nullptr;
}
