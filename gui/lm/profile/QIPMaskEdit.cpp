#include "QIPMaskEdit.h"

#include <algorithm>

uint8_t KeyLengthMessageShown = 0;

TIPMaskEdit::TIPMaskEdit(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
}

void TIPMaskEdit::SetValue(int v) {
  Value = std::clamp(v, 0, 255);
  setText(QString::number(Value));
}

TMaskEditWithEchoMode::TMaskEditWithEchoMode(QWidget *parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setMaxLength(5);
}
