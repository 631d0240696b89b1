#include "FAbout.h"

TForm_AboutDlg *Form_AboutDlg = nullptr;

TForm_AboutDlg::TForm_AboutDlg(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_AboutDlg"));
  setWindowTitle(QStringLiteral("About"));
  setMinimumSize(0, 0);
  setFixedSize(457, 350);
  Form_AboutDlg = this;
}

TForm_AboutDlg::~TForm_AboutDlg() {
  if (Form_AboutDlg == this) Form_AboutDlg = nullptr;
}
