#include "FDlgSelectCertificate.h"

TForm_SelectCertificate *Form_SelectCertificate = nullptr;

TForm_SelectCertificate::TForm_SelectCertificate(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_SelectCertificate"));
  setWindowTitle(QStringLiteral("Select Certificate"));
  setMinimumSize(0, 0);
  setFixedSize(600, 250);
  Form_SelectCertificate = this;
}

TForm_SelectCertificate::~TForm_SelectCertificate() {
  if (Form_SelectCertificate == this) Form_SelectCertificate = nullptr;
}
