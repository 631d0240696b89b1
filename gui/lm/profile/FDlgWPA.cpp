#include "FDlgWPA.h"

#include <QComboBox>
#include <QPushButton>

#include "FrameEditWPA.h"

TForm_WPA *Form_WPA = nullptr;

TForm_WPA::TForm_WPA(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WPA"));
  setWindowTitle(QStringLiteral("WPA Setting"));
  setMinimumSize(0, 0);
  setFixedSize(500, 400);
  Frame_WPA = new TFrame_WPA(this);
  LayOutPageDialog(this, Frame_WPA, Btn_OK, Btn_Cancel);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_WPA::Btn_OKClick);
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
