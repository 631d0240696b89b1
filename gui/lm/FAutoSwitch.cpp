#include "FAutoSwitch.h"

TForm_AutoSwitch *Form_AutoSwitch = nullptr;

TForm_AutoSwitch::TForm_AutoSwitch(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_AutoSwitch"));
  setWindowTitle(QStringLiteral("Switch Ethernet and Wireless Location Profiles automatically"));
  Form_AutoSwitch = this;
}

TForm_AutoSwitch::~TForm_AutoSwitch() {
  if (Form_AutoSwitch == this) Form_AutoSwitch = nullptr;
}
