#include "FrameHeadline.h"

#include <QLabel>
#include <QPixmap>

#include "FDlgBase.h"
#include "UPicture.h"

TFrame_Headline::TFrame_Headline(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame_Headline"));
  setFixedHeight(39);
  setFrameShape(QFrame::NoFrame);
  (void)ProgramIcon(); // makes sure the compiled-in pictures are registered

  Image_Headline = new QLabel(this);
  Image_Headline->setObjectName(QStringLiteral("Image_Headline"));
  // Read once for all the windows that show it (never destroyed, as it may
  // outlive the application object).
  static const QPixmap *headline =
      new QPixmap(LoadPicture(QStringLiteral(":/lm/headline.png")));
  Image_Headline->setPixmap(*headline);
  Image_Headline->setScaledContents(true);

  Label_Headline = new QLabel(this);
  Label_Headline->setObjectName(QStringLiteral("Label_Headline"));
  QFont f(QStringLiteral("helvetica"));
  f.setPointSize(15);
  f.setBold(true);
  Label_Headline->setFont(f);
  Label_Headline->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  Label_Headline->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

void TFrame_Headline::SetText(const QString &text) {
  Label_Headline->setText(text);
}

QString TFrame_Headline::Text() const {
  return Label_Headline->text();
}

void TFrame_Headline::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  Image_Headline->setGeometry(rect());
  // Anchored to the lower left of the picture.
  Label_Headline->setGeometry(14, 0, width() - 28, height() - 6);
}
