#include "FDlgUserCredentials.h"

TForm_UserCredentials *Form_UserCredentials = nullptr;

TForm_UserCredentials::TForm_UserCredentials(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_UserCredentials"));
  setWindowTitle(QStringLiteral("User Credentials"));
  setMinimumSize(0, 0);
  setFixedSize(360, 250);
  Form_UserCredentials = this;
}

TForm_UserCredentials::~TForm_UserCredentials() {
  if (Form_UserCredentials == this) Form_UserCredentials = nullptr;
}
