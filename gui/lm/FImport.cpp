#include "FImport.h"

TForm_Import *Form_Import = nullptr;

TForm_Import::TForm_Import(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_Import"));
  setWindowTitle(QStringLiteral("Import Location Profiles"));
  Form_Import = this;
}

TForm_Import::~TForm_Import() {
  if (Form_Import == this) Form_Import = nullptr;
}
