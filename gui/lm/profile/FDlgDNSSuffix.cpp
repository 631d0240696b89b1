#include "FDlgDNSSuffix.h"

TForm_DNSSuffixDialog *Form_DNSSuffixDialog = nullptr;

TForm_DNSSuffixDialog::TForm_DNSSuffixDialog(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_DNSSuffixDialog"));
  setWindowTitle(QStringLiteral("DNS Suffix"));
  setMinimumSize(0, 0);
  setFixedSize(250, 80);
  Form_DNSSuffixDialog = this;
}

TForm_DNSSuffixDialog::~TForm_DNSSuffixDialog() {
  if (Form_DNSSuffixDialog == this) Form_DNSSuffixDialog = nullptr;
}
