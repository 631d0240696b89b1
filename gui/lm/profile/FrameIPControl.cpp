#include "FrameIPControl.h"

#include <QHBoxLayout>

#include "QIPMaskEdit.h"

TFrame_IPControl::TFrame_IPControl(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame_IPControl"));
  setFrameShape(QFrame::Box);
  setFixedSize(88, 22);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  TIPMaskEdit **edits[] = {&IPMaskEdit1, &IPMaskEdit2, &IPMaskEdit3, &IPMaskEdit4};
  for (int i = 0; i < 4; ++i) {
    *edits[i] = new TIPMaskEdit(this);
    (*edits[i])->setObjectName(QStringLiteral("IPMaskEdit%1").arg(i + 1));
    (*edits[i])->setFixedWidth(22);
    row->addWidget(*edits[i]);
  }
}

void TFrame_IPControl::SetAddress(const uint8_t octets[4]) {
  TIPMaskEdit *edits[] = {IPMaskEdit1, IPMaskEdit2, IPMaskEdit3, IPMaskEdit4};
  for (int i = 0; i < 4; ++i)
    edits[i]->SetValue(octets[i]);
}

void TFrame_IPControl::GetAddress(uint8_t octets[4]) const {
  const TIPMaskEdit *edits[] = {IPMaskEdit1, IPMaskEdit2, IPMaskEdit3, IPMaskEdit4};
  for (int i = 0; i < 4; ++i)
    octets[i] = static_cast<uint8_t>(edits[i]->Value);
}
