/*
 * Builds the fixed-size notice that the hardware radio switch must be on: an animated prompt
 * picture on the left, a read-only tip and an OK button on the right. The animation runs only
 * while the window is visible; showEvent starts it and hideEvent stops it. Locpop centres the
 * notice on each show and does not keep it above other windows, while every other program keeps it
 * on top. OK simply closes the window.
 */
#include "FDlgRadioControl.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FDlgBase.h"
#include "TAnimate.h"
#include "UService.h"

TForm_RadioControl::TForm_RadioControl(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_RadioControl"));
  setWindowTitle(QStringLiteral("Wireless Radio Control"));
  setWindowIcon(ProgramIcon());
  setFixedSize(561, 130);
  Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // Outside Locpop the notice stays above the program's other windows.
  if (CurrentGuiProgram() != GuiProgram::Locpop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);

  Animate_Prompt = new TAnimate(this);
  Animate_Prompt->setObjectName(QStringLiteral("Animate_Prompt"));
  Animate_Prompt->setFixedSize(96, 96);
  Animate_Prompt->SetFileName(PicturePath(QStringLiteral("GWSW_Prompt.gif")));

  Memo_tip = new QPlainTextEdit(this);
  Memo_tip->setObjectName(QStringLiteral("Memo_tip"));
  Memo_tip->setReadOnly(true);
  Memo_tip->setFrameShape(QFrame::NoFrame);
  Memo_tip->setPlainText(QStringLiteral("The hardware wireless radio switch must be in the \n"
                                        "on position to use the wireless radios."));

  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setDefault(true);

  auto *right = new QVBoxLayout;
  right->addWidget(Memo_tip, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Btn_OK);
  right->addLayout(buttons);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(Animate_Prompt);
  layout->addLayout(right, 1);

  connect(Btn_OK, &QPushButton::clicked, this, &TForm_RadioControl::Btn_OKClick);
}

void TForm_RadioControl::Btn_OKClick() {
  close();
}

void TForm_RadioControl::showEvent(QShowEvent *event) {
  // This class derives from QDialog, not TForm_DlgBase, so it gets no centring from the base;
  // Locpop centres it on every show.
  if (CurrentGuiProgram() == GuiProgram::Locpop) CentreOnScreen(this);
  Animate_Prompt->SetActive(true);
  QDialog::showEvent(event);
}

void TForm_RadioControl::hideEvent(QHideEvent *event) {
  // Stopping here pairs with the start in showEvent, so a hidden notice does not keep animating.
  Animate_Prompt->SetActive(false);
  QDialog::hideEvent(event);
}
