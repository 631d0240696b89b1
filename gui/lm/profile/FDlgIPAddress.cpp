#include "FDlgIPAddress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FrameIPControl.h"
#include "QIPMaskEdit.h"

TForm_IPDialog *Form_IPDialog = nullptr;

TForm_IPDialog::TForm_IPDialog(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_IPDialog"));
  setWindowTitle(QStringLiteral("DNS Server"));
  setMinimumSize(0, 0);
  setFixedSize(250, 80);
  QFont f = font();
  f.setPointSize(9);
  setFont(f);
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(10, 8, 10, 8);
  auto *row = new QHBoxLayout;
  Label_Tip = new QLabel(QStringLiteral("DNS Server (&D):"), this);
  Label_Tip->setObjectName(QStringLiteral("Label_Tip"));
  Frame_IPControl = new TFrame_IPControl(this);
  Label_Tip->setBuddy(Frame_IPControl->IPMaskEdit1);
  Frame_IPControl->SetCaption(QStringLiteral("DNS server"));
  row->addWidget(Label_Tip);
  row->addWidget(Frame_IPControl);
  row->addStretch(1);
  l->addLayout(row);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_OK->setDefault(true);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  l->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Form_IPDialog = this;
}

TForm_IPDialog::~TForm_IPDialog() {
  if (Form_IPDialog == this) Form_IPDialog = nullptr;
}

void TForm_IPDialog::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  Frame_IPControl->IPMaskEdit1->setFocus();
}

void TForm_IPDialog::SetAddress(const uint8_t octets[4]) {
  Frame_IPControl->SetAddress(octets);
}

QString TForm_IPDialog::GetAddressText() const {
  return Frame_IPControl->GetAddressText();
}
