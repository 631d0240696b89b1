#include "FDiagnose.h"

#include <cstring>

TForm_Diagnose *Form_Diagnose = nullptr;

TForm_Diagnose::TForm_Diagnose(QWidget *parent)
    : TForm_DlgBase(parent), m_list(new ProfileList{}), m_status(new ProfileStatus{}) {
  setObjectName(QStringLiteral("Form_Diagnose"));
  setWindowTitle(QStringLiteral("Diagnostic Tools"));
  Form_Diagnose = this;
}

TForm_Diagnose::~TForm_Diagnose() {
  if (Form_Diagnose == this) Form_Diagnose = nullptr;
  delete m_list;
  delete m_status;
}

void TForm_Diagnose::SetData(const ProfileList &list, const ProfileStatus &status) {
  std::memcpy(m_list, &list, sizeof list);
  std::memcpy(m_status, &status, sizeof status);
}
