#include "FProfileEdit.h"

TForm_ProfileEdit *Form_ProfileEdit = nullptr;

TForm_ProfileEdit::TForm_ProfileEdit(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileEdit"));
  setWindowTitle(QStringLiteral("Profile Editor"));
  SetHeadline(QStringLiteral("Location Profile Editor"));
  Form_ProfileEdit = this;
}

TForm_ProfileEdit::~TForm_ProfileEdit() {
  if (Form_ProfileEdit == this) Form_ProfileEdit = nullptr;
}
