#include "FSwitchStatus.h"

TForm_SwitchStatus *Form_SwitchStatus = nullptr;

TForm_SwitchStatus::TForm_SwitchStatus(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_SwitchStatus"));
  setWindowTitle(QStringLiteral("Wireless Radio Status"));
  setFixedSize(480, 180);
  Form_SwitchStatus = this;
}

TForm_SwitchStatus::~TForm_SwitchStatus() {
  if (Form_SwitchStatus == this) Form_SwitchStatus = nullptr;
}
