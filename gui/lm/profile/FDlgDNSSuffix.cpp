#include "FDlgDNSSuffix.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_DNSSuffixDialog *Form_DNSSuffixDialog = nullptr;

TForm_DNSSuffixDialog::TForm_DNSSuffixDialog(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_DNSSuffixDialog"));
  setWindowTitle(QStringLiteral("DNS Suffix"));
  setMinimumSize(0, 0);
  setFixedSize(250, 80);
  QFont f = font();
  f.setPointSize(9);
  setFont(f);
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(10, 8, 10, 8);
  auto *row = new QHBoxLayout;
  Label_Tip = new QLabel(QStringLiteral("&DNS Suffix:"), this);
  Label_Tip->setObjectName(QStringLiteral("Label_Tip"));
  Edit_DNSSuffix = new QLineEdit(this);
  Edit_DNSSuffix->setObjectName(QStringLiteral("Edit_DNSSuffix"));
  Edit_DNSSuffix->setMaxLength(64);
  Label_Tip->setBuddy(Edit_DNSSuffix);
  row->addWidget(Label_Tip);
  row->addWidget(Edit_DNSSuffix, 1);
  l->addLayout(row);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton(QStringLiteral("&OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_OK->setDefault(true);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  l->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Form_DNSSuffixDialog = this;
}

TForm_DNSSuffixDialog::~TForm_DNSSuffixDialog() {
  if (Form_DNSSuffixDialog == this) Form_DNSSuffixDialog = nullptr;
}

void TForm_DNSSuffixDialog::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  Edit_DNSSuffix->setFocus();
}
