#include "FSwitchStatus.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "FDlgBase.h"
#include "TAnimate.h"
#include "URadio.h"
#include "UService.h"

TForm_SwitchStatus *Form_SwitchStatus = nullptr;

TForm_SwitchStatus::TForm_SwitchStatus(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_SwitchStatus"));
  setWindowTitle(QStringLiteral("Wireless Radio Status"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  setFixedSize(480, 180);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);

  Animate = new TAnimate(this);
  Animate->setObjectName(QStringLiteral("Animate"));
  Animate->setGeometry(12, 20, 139, 86);
  Animate->SetFrameWidth(139);
  Memo_tip = new QPlainTextEdit(this);
  Memo_tip->setObjectName(QStringLiteral("Memo_tip"));
  Memo_tip->setReadOnly(true);
  Memo_tip->setFrameShape(QFrame::NoFrame);
  Memo_tip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_tip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_tip->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo_tip->setGeometry(164, 12, 308, 122);
  Button_OK = new QPushButton(QStringLiteral("&OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setGeometry(384, 142, 84, 28);
  Button_OK->setDefault(true);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::close);
  Form_SwitchStatus = this;
}

TForm_SwitchStatus::~TForm_SwitchStatus() {
  if (Form_SwitchStatus == this) Form_SwitchStatus = nullptr;
}

void TForm_SwitchStatus::showEvent(QShowEvent *event) {
  // Off the GUI thread and silent: the notice shows at every switch change,
  // for every user.
  (void)RunAsRootInBackground(RadioToolCommand("stoplocpop"));
  Memo_tip->clear();
  if (RadiosOn) {
    Memo_tip->setPlainText(QStringLiteral("The master control for all wireless radios is now\n"
                                          "on.Each wireless radio has returned to the last\n"
                                          "known power state.\n"
                                          "\n"
                                          "To modify the power states of the wireless radios,\n"
                                          "close this Window then press Fn + F5."));
    Animate->SetFileName(PicturePath(QStringLiteral("GWSW_on.gif")));
  } else {
    Memo_tip->setPlainText(QStringLiteral("All wireless radios are now off."));
    Animate->SetFileName(PicturePath(QStringLiteral("GWSW_off.gif")));
  }
  Animate->show();
  Animate->SetActive(true);
  QDialog::showEvent(event);
}
