#include "LocpopBase.h"

#include <QCloseEvent>

#include "FDlgBase.h"

TForm_FnBase *Form_FnBase = nullptr;

TForm_FnBase::TForm_FnBase(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_FnBase"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(516, 360);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  Form_FnBase = this;
}

TForm_FnBase::~TForm_FnBase() {
  if (Form_FnBase == this) Form_FnBase = nullptr;
}

void TForm_FnBase::closeEvent(QCloseEvent *event) {
  event->accept();
  emit Closed();
}
