#include "FDlgWPA.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "FrameEditWPA.h"

TForm_WPA *Form_WPA = nullptr;

TForm_WPA::TForm_WPA(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WPA"));
  setWindowTitle(QStringLiteral("WPA Setting"));
  setMinimumSize(0, 0);
  setFixedSize(500, 400);
  Frame_WPA = new TFrame_WPA(this);
  // The page looks as it does in the wizard (the dialog base sets a larger
  // text that the 400- and 500-wide dialogs can not hold).
  Frame_WPA->setFont(QApplication::font());
  Frame_WPA->setMinimumSize(0, 0);
  Frame_WPA->InEditor = 1;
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
  layout->addWidget(Frame_WPA, 1);
  layout->addLayout(buttons);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_WPA::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Form_WPA = this;
}

TForm_WPA::~TForm_WPA() {
  if (Form_WPA == this) Form_WPA = nullptr;
}

int TForm_WPA::Execute(LocationProfile *profile, uint8_t inEditor) {
  Frame_WPA->BindProfile(profile);
  Frame_WPA->InEditor = inEditor;
  return exec();
}

void TForm_WPA::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_WPA::FormShow() {
  Frame_WPA->LoadFromProfile();
  Frame_WPA->CB_APauthentication->setFocus();
}

void TForm_WPA::Btn_OKClick() {
  if (Frame_WPA->StoreToProfile()) accept();
}
