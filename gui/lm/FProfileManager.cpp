#include "FProfileManager.h"

TForm_ProfileManager *Form_ProfileManager = nullptr;

TForm_ProfileManager::TForm_ProfileManager(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileManager"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QStringLiteral("Manage Location Profiles"));
  Form_ProfileManager = this;
}

TForm_ProfileManager::~TForm_ProfileManager() {
  if (Form_ProfileManager == this) Form_ProfileManager = nullptr;
}
