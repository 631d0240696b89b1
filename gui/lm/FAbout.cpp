/*
 * Builds the fixed-size About dialog: version and build labels above a right-aligned OK button,
 * drawn over a background picture. The constructor records the instance in Form_AboutDlg, and the
 * destructor clears it only if it still points here. The picture is looked up and loaded once, on
 * first paint.
 */
#include "FAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "UPicture.h"
#include "UService.h"

TForm_AboutDlg *Form_AboutDlg = nullptr;

TForm_AboutDlg::TForm_AboutDlg(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_AboutDlg"));
  setWindowTitle(QStringLiteral("About"));
  setMinimumSize(0, 0);
  setFixedSize(457, 350);

  Label_Version = new QLabel(QStringLiteral("Version: 1.00"), this);
  Label_Version->setObjectName(QStringLiteral("Label_Version"));
  QFont big = Label_Version->font();
  big.setPointSize(16);
  big.setBold(true);
  Label_Version->setFont(big);
  Label_Version->setStyleSheet(QStringLiteral("color: red; background: transparent;"));

  Label_Build = new QLabel(QStringLiteral("build: R63D18EN"), this);
  Label_Build->setObjectName(QStringLiteral("Label_Build"));
  QFont bold = Label_Build->font();
  bold.setBold(true);
  Label_Build->setFont(bold);
  Label_Build->setStyleSheet(QStringLiteral("background: transparent;"));

  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  auto *layout = new QVBoxLayout(this);
  // Stretch 3 above and 1 below the labels pushes them toward the lower part of the window.
  layout->setContentsMargins(24, 20, 24, 18);
  layout->addStretch(3);
  layout->addWidget(Label_Version);
  layout->addWidget(Label_Build);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // A later dialog replaces the pointer; the destructor's check keeps an older one from clearing
  // it.
  Form_AboutDlg = this;
}

TForm_AboutDlg::~TForm_AboutDlg() {
  if (Form_AboutDlg == this) Form_AboutDlg = nullptr;
}

void TForm_AboutDlg::paintEvent(QPaintEvent *event) {
  // The picture is read when the window is first painted, not when it is
  // made (every window is made at start-up).
  if (!m_backgroundRead) {
    // Set before loading, so a missing or unreadable picture is not searched for again on every
    // paint.
    m_backgroundRead = true;
    const QString picture = PicturePath(QStringLiteral("about_bg.gif"));
    if (!picture.isEmpty()) m_background = LoadPicture(picture);
  }
  if (!m_background.isNull()) {
    QPainter p(this);
    // The picture is scaled to the whole window; the base class paints afterwards, on top of it.
    p.drawPixmap(rect(), m_background);
  }
  TForm_DlgBase::paintEvent(event);
}
