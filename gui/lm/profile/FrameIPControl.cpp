#include "FrameIPControl.h"

#include <QHBoxLayout>
#include <QLabel>

#include "QIPMaskEdit.h"

TFrame_IPControl::TFrame_IPControl(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame_IPControl"));
  setFrameShape(QFrame::Box);
  // Wider than the original 88 pixels: three digits and the separator of
  // each octet must be readable in the fonts of this desktop.
  setFixedSize(124, 22);
  setAutoFillBackground(true);
  QFont f = font();
  f.setUnderline(true);
  f.setPixelSize(11);
  setFont(f);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
  TIPMaskEdit **edits[] = {&IPMaskEdit1, &IPMaskEdit2, &IPMaskEdit3, &IPMaskEdit4};
  for (int i = 0; i < 4; ++i) {
    auto *e = new TIPMaskEdit(this);
    *edits[i] = e;
    e->setObjectName(QStringLiteral("IPMaskEdit%1").arg(i + 1));
    e->setFixedWidth(30);
    e->SetValue(0);
    row->addWidget(e);
    connect(e, &TIPMaskEdit::FocusLeft, this, [this](QWidget *to) {
      if (!to || !isAncestorOf(to)) emit Exit();
    });
  }
  SetCaption(QStringLiteral("IP address"));
}

void TFrame_IPControl::SetCaption(QLabel *label) {
  label->setBuddy(IPMaskEdit1);
  QString caption = label->text().remove(QLatin1Char('&')).trimmed();
  if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  SetCaption(caption);
}

void TFrame_IPControl::SetCaption(const QString &caption) {
  setAccessibleName(caption);
  for (int i = 0; i < 4; ++i)
    Octet(i)->setAccessibleName(QStringLiteral("%1, part %2").arg(caption).arg(i + 1));
}

TIPMaskEdit *TFrame_IPControl::Octet(int i) const {
  TIPMaskEdit *edits[] = {IPMaskEdit1, IPMaskEdit2, IPMaskEdit3, IPMaskEdit4};
  return edits[i];
}

void TFrame_IPControl::SetAddress(const uint8_t octets[4]) {
  for (int i = 0; i < 4; ++i)
    Octet(i)->SetValue(octets[i]);
}

void TFrame_IPControl::GetAddress(uint8_t octets[4]) const {
  for (int i = 0; i < 4; ++i)
    octets[i] = static_cast<uint8_t>(Octet(i)->Value);
}

QString TFrame_IPControl::GetAddressText() const {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(IPMaskEdit1->Value)
      .arg(IPMaskEdit2->Value)
      .arg(IPMaskEdit3->Value)
      .arg(IPMaskEdit4->Value);
}

void TFrame_IPControl::SetEditMask(const QString &mask) {
  for (int i = 0; i < 4; ++i)
    Octet(i)->SetEditMask(mask);
}
