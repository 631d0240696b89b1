#include "FDlg80211pas.h"

TForm_80211 *Form_80211 = nullptr;

TForm_80211::TForm_80211(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_80211"));
  setWindowTitle(QStringLiteral("80211 Setting"));
  setMinimumSize(0, 0);
  setFixedSize(750, 450);
  Form_80211 = this;
}

TForm_80211::~TForm_80211() {
  if (Form_80211 == this) Form_80211 = nullptr;
}
