#include "FDlgWirelessKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "FrameWEP.h"

TForm_WEP *Form_WEP = nullptr;

TForm_WEP::TForm_WEP(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WEP"));
  setWindowTitle(QStringLiteral("Wireless Keys"));
  setMinimumSize(0, 0);
  setFixedSize(400, 410);
  Frame_WEP = new TFrame_WEP(this);
  // The page looks as it does in the wizard (the dialog base sets a larger
  // text that the 400- and 500-wide dialogs can not hold).
  Frame_WEP->setFont(QApplication::font());
  Frame_WEP->setMinimumSize(0, 0);
  Frame_WEP->InEditor = 1;
  Btn_OK = new QPushButton(QStringLiteral("&OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setDefault(true);
  Btn_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  for (QPushButton *b : {Btn_OK, Btn_Cancel})
    b->setMinimumWidth(100);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Btn_OK);
  buttons->addWidget(Btn_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 12, 12);
  layout->addWidget(Frame_WEP, 1);
  layout->addLayout(buttons);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_WEP::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Form_WEP = this;
}

TForm_WEP::~TForm_WEP() {
  if (Form_WEP == this) Form_WEP = nullptr;
}

int TForm_WEP::Execute(LocationProfile *profile, uint8_t inEditor) {
  Frame_WEP->BindProfile(profile);
  Frame_WEP->InEditor = inEditor;
  return exec();
}

void TForm_WEP::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_WEP::FormShow() {
  Frame_WEP->LoadFromProfile();
}

void TForm_WEP::Btn_OKClick() {
  if (Frame_WEP->StoreToProfile()) accept();
}
