#include "FDlgIPAddress.h"

TForm_IPDialog *Form_IPDialog = nullptr;

TForm_IPDialog::TForm_IPDialog(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_IPDialog"));
  setWindowTitle(QStringLiteral("DNS Server"));
  setMinimumSize(0, 0);
  setFixedSize(250, 80);
  Form_IPDialog = this;
}

TForm_IPDialog::~TForm_IPDialog() {
  if (Form_IPDialog == this) Form_IPDialog = nullptr;
}
