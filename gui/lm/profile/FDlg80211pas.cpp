#include "FDlg80211pas.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Frame80211.h"

TForm_80211 *Form_80211 = nullptr;

TForm_80211::TForm_80211(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_80211"));
  setWindowTitle(QStringLiteral("80211 Setting"));
  setMinimumSize(0, 0);
  setFixedSize(750, 450);
  Frame_80211 = new TFrame_80211(this);
  // The page looks as it does in the wizard (the dialog base sets a larger
  // text that the 400- and 500-wide dialogs can not hold).
  Frame_80211->setFont(QApplication::font());
  Frame_80211->setMinimumSize(0, 0);
  Frame_80211->InEditor = 1;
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
  layout->addWidget(Frame_80211, 1);
  layout->addLayout(buttons);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_80211::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Form_80211 = this;
}

TForm_80211::~TForm_80211() {
  if (Form_80211 == this) Form_80211 = nullptr;
}

int TForm_80211::Execute(LocationProfile *profile, uint8_t inEditor) {
  Frame_80211->BindProfile(profile);
  Frame_80211->InEditor = inEditor;
  return exec();
}

void TForm_80211::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_80211::FormShow() {
  Frame_80211->LoadFromProfile();
  Frame_80211->CB_APauthentication->setFocus();
}

void TForm_80211::Btn_OKClick() {
  if (Frame_80211->StoreToProfile()) accept();
}
