/*
 * Builds the shared base window: a zero-margin, zero-spacing vertical layout with the fixed-width
 * headline on top and a body widget below it that takes all remaining height. Closing the window
 * is routed through the cancel route.
 */
#include "FBasic.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QVBoxLayout>

#include "FDlgBase.h"
#include "FrameHeadline.h"
#include "UColumns.h"

TForm_Basic::TForm_Basic(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Basic"));
  setWindowIcon(ProgramIcon());
  setFixedSize(794, 500);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  Frame_Headline = new TFrame_Headline(this);
  Frame_Headline->setFixedWidth(794);
  m_layout->addWidget(Frame_Headline);
  m_body = new QWidget(this);
  m_body->setObjectName(QStringLiteral("Body"));
  // Stretch factor 1 gives the body every pixel the headline does not use.
  m_layout->addWidget(m_body, 1);
}

void TForm_Basic::reject() {
  // From inside the Cancel button's handler (also after a click by the
  // user): that is the Cancel path already.
  const QObject *from = sender();
  // When the Cancel button itself sent the signal, the dialog rejects at once instead of routing
  // back into that button. Otherwise it rejects only when Route returns false.
  if ((from && from == m_cancelRoute.Button(this)) || !m_cancelRoute.Route(this)) QDialog::reject();
}

void TForm_Basic::SetHeadline(const QString &text) {
  Frame_Headline->SetText(text);
}

void TForm_Basic::SetMenuBar(QMenuBar *bar) {
  m_layout->setMenuBar(bar);
}

void TForm_Basic::showEvent(QShowEvent *event) {
  // Centres only on the first show, so a window the user moved keeps its place when it is shown
  // again.
  if (!m_centred) {
    CentreOnScreen(this);
    m_centred = true;
  }
  // Runs on every show, so columns are refitted after the contents change.
  FitColumnsToHeadings(this);
  QDialog::showEvent(event);
}
