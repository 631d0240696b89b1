#include "FProfileCreate.h"

TForm_ProfileCreate *Form_ProfileCreate = nullptr;

TForm_ProfileCreate::TForm_ProfileCreate(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileCreate"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QStringLiteral("Create New Location Profile Wizard"));
  Form_ProfileCreate = this;
}

TForm_ProfileCreate::~TForm_ProfileCreate() {
  if (Form_ProfileCreate == this) Form_ProfileCreate = nullptr;
}
