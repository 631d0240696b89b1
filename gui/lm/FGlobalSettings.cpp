#include "FGlobalSettings.h"

TForm_GlobalSettings *Form_GlobalSettings = nullptr;

TForm_GlobalSettings::TForm_GlobalSettings(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_GlobalSettings"));
  setWindowTitle(QStringLiteral("Global Settings"));
  setMinimumSize(0, 0);
  setFixedSize(450, 400);
  Form_GlobalSettings = this;
}

TForm_GlobalSettings::~TForm_GlobalSettings() {
  if (Form_GlobalSettings == this) Form_GlobalSettings = nullptr;
}
