#include "FFirstWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FMain.h"
#include "UHelp.h"
#include "UService.h"

TForm_FirstWindow *Form_FirstWindow = nullptr;

namespace {
QPlainTextEdit *Note(QWidget *parent, const char *name, const QString &text) {
  auto *memo = new QPlainTextEdit(text, parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setFocusPolicy(Qt::NoFocus);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return memo;
}
} // namespace

TForm_FirstWindow::TForm_FirstWindow(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_FirstWindow"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QString());

  Label_Welcome = new QLabel(QStringLiteral("Welcome to Brelloc Lumetra!"), Body());
  Label_Welcome->setObjectName(QStringLiteral("Label_Welcome"));
  QFont big = Label_Welcome->font();
  big.setPointSize(16);
  big.setBold(true);
  Label_Welcome->setFont(big);
  Memo_Intro = Note(Body(), "Memo_Intro",
                    QStringLiteral("Lumetra can help you set up Location profiles for all the "
                                   "places that you\n"
                                   "use your Orvex computer-at work,at home or on the road.\n"
                                   "\n"
                                   "After you create a Location profile,you can easily switch "
                                   "back to that profile in your Brelloc Lumetra."));
  Memo_Intro->setFixedHeight(110);
  Label_Next = new QLabel(QStringLiteral("Click Next to start Brelloc Lumetra."), Body());
  Label_Next->setObjectName(QStringLiteral("Label_Next"));
  Memo_Version =
      Note(Body(), "Memo_Version", QStringLiteral("Brelloc Lumetra for Linux\nVersion 1.00"));
  Memo_Version->setFixedHeight(56);

  auto button = [this](const char *name, const QString &text) {
    auto *b = new QPushButton(text, Body());
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  fw_help2 = button("fw_help2", QStringLiteral("&Learn more about Lumetra"));
  fw_Import = button("fw_Import", QStringLiteral("&Import Location Profiles"));
  fw_next = button("fw_next", QStringLiteral("&Next"));
  fw_cancel = button("fw_cancel", QStringLiteral("Cancel"));
  fw_help = button("fw_help", QStringLiteral("Help"));
  fw_next->setDefault(true);

  auto *links = new QVBoxLayout;
  links->addWidget(fw_help2);
  links->addWidget(fw_Import);
  auto *top = new QHBoxLayout;
  top->addLayout(links);
  top->addStretch(1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(fw_next);
  buttons->addWidget(fw_cancel);
  buttons->addWidget(fw_help);
  auto *layout = new QVBoxLayout(Body());
  layout->setContentsMargins(28, 14, 28, 14);
  layout->addWidget(Label_Welcome);
  layout->addWidget(Memo_Intro);
  layout->addLayout(top);
  layout->addStretch(1);
  layout->addWidget(Label_Next);
  layout->addWidget(Memo_Version);
  layout->addLayout(buttons);
  connect(fw_next, &QPushButton::clicked, this, &TForm_FirstWindow::fw_nextClick);
  connect(fw_cancel, &QPushButton::clicked, this, &TForm_FirstWindow::fw_cancelClick);
  SetCancelButton(fw_cancel); // Escape and the close button end lm as Cancel does
  connect(fw_Import, &QPushButton::clicked, this, &TForm_FirstWindow::fw_ImportClick);
  connect(fw_help, &QPushButton::clicked, this, &TForm_FirstWindow::fw_helpClick);
  // "Learn more": the index, with the overview and the common tasks.
  connect(fw_help2, &QPushButton::clicked, this, [] { ShowContextHelp(HelpPage::Index); });
  Form_FirstWindow = this;
}

TForm_FirstWindow::~TForm_FirstWindow() {
  if (Form_FirstWindow == this) Form_FirstWindow = nullptr;
}

void TForm_FirstWindow::ShowFirstRun() {
  if (m_running) {
    // Asked again from inside the wizard that this window started: its
    // modal loop is still on the stack. Show it again once that loop has
    // ended, instead of starting a second one inside it.
    m_shownAgain = true;
    return;
  }
  m_running = true;
  do {
    m_shownAgain = false;
    exec();
  } while (m_shownAgain && !(Form_Main && Form_Main->IsClosed()));
  m_running = false;
}

void TForm_FirstWindow::fw_nextClick() {
  hide();
  if (Form_Main) Form_Main->Action_CreateProfileExecute();
  // The wizard was cancelled with no profile: the main window has shown
  // this window again, and it stays.
  if (m_shownAgain) return;
  close();
  // A profile now exists: lm goes on with its main window (hidden when the
  // last profile was deleted in the profile manager).
  if (Form_Main && Form_Main->CmbBx_Selection->count() > 0 && !Form_Main->IsClosed())
    Form_Main->BringToFront();
}

void TForm_FirstWindow::fw_cancelClick() {
  if (Form_Main) Form_Main->close(); // ends lm
  // reject(), not close(): when the title bar's close button brought us
  // here, a close() from inside that close would be ignored and the window
  // would stay.
  reject();
}

void TForm_FirstWindow::fw_ImportClick() {
  if (!Form_Main) return;
  setEnabled(false);
  Form_Main->CmbBx_Selection->clear();
  Form_Main->Action_ImportProfilesExecute();
  if (Form_Main->CmbBx_Selection->count() > 0) {
    hide();
    Form_Main->BringToFront();
    close();
  } else {
    // Nothing arrived: the reload asked for this window again, and it is
    // still open.
    m_shownAgain = false;
  }
  setEnabled(true);
}

void TForm_FirstWindow::fw_helpClick() {
  ShowContextHelp(HelpPage::FirstWindow);
}
