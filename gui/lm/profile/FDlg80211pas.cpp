#include "FDlg80211pas.h"

#include <QComboBox>
#include <QPushButton>

#include "Frame80211.h"

TForm_80211 *Form_80211 = nullptr;

TForm_80211::TForm_80211(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_80211"));
  setWindowTitle(QStringLiteral("80211 Setting"));
  setMinimumSize(0, 0);
  setFixedSize(750, 450);
  Frame_80211 = new TFrame_80211(this);
  LayOutPageDialog(this, Frame_80211, Btn_OK, Btn_Cancel);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_80211::Btn_OKClick);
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
