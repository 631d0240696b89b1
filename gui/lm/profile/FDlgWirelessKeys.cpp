#include "FDlgWirelessKeys.h"

#include <QComboBox>
#include <QPushButton>

#include "FrameWEP.h"

TForm_WEP *Form_WEP = nullptr;

TForm_WEP::TForm_WEP(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_WEP"));
  setWindowTitle(QStringLiteral("Wireless Keys"));
  setMinimumSize(0, 0);
  setFixedSize(400, 410);
  Frame_WEP = new TFrame_WEP(this);
  LayOutPageDialog(this, Frame_WEP, Btn_OK, Btn_Cancel);
  connect(Btn_OK, &QPushButton::clicked, this, &TForm_WEP::Btn_OKClick);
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
