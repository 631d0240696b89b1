#include "FFirstWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "FMain.h"

TForm_FirstWindow *Form_FirstWindow = nullptr;

TForm_FirstWindow::TForm_FirstWindow(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_FirstWindow"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QString());
  auto button = [this](const char *name, const QString &text) {
    auto *b = new QPushButton(text, Body());
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  fw_help2 = button("fw_help2", QStringLiteral("&Learn more about Lumetra"));
  fw_Import = button("fw_Import", QStringLiteral("&Import Location Profiles"));
  fw_next = button("fw_next", QStringLiteral("&Next"));
  fw_cancel = button("fw_cancel", QStringLiteral("Cancel"));
  fw_help = button("fw_help", QStringLiteral("Help"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(fw_help2);
  buttons->addWidget(fw_Import);
  buttons->addStretch(1);
  buttons->addWidget(fw_next);
  buttons->addWidget(fw_cancel);
  buttons->addWidget(fw_help);
  auto *layout = new QVBoxLayout(Body());
  layout->setContentsMargins(18, 14, 18, 14);
  layout->addStretch(1);
  layout->addLayout(buttons);
  connect(fw_next, &QPushButton::clicked, this, &TForm_FirstWindow::fw_nextClick);
  connect(fw_cancel, &QPushButton::clicked, this, &TForm_FirstWindow::fw_cancelClick);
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
  if (!m_shownAgain) close();
}

void TForm_FirstWindow::fw_cancelClick() {
  if (Form_Main) Form_Main->close(); // ends lm
  close();
}
