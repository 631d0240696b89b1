/*
 * Shows four machine-wide on/off settings as check boxes and, on OK, writes them back to the
 * settings file. The flags are read from the file on the first show only and kept in Flags. Every
 * later show refills the boxes from Flags. Boxes() ties each box to the key of the same index in
 * GlobalSettingKeys, so the two must keep one order. Non-managers get every box and OK disabled,
 * plus a label that says why. OK stores all four keys and then runs the root action
 * RA_RESTART_INUI.
 */
#include "FGlobalSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include "TWrapCheckBox.h"
#include "URights.h"
#include "common/rights.h"
#include "UHelp.h"
#include "UService.h"
#include "common/proto.h"

TForm_GlobalSettings *Form_GlobalSettings = nullptr;

// Indexed in the same order as Flags and Boxes(). Each key includes its trailing '=' exactly as it
// is passed to ReadBoolSetting and WriteBoolSetting.
const char *const GlobalSettingKeys[4] = {
    "appleyWithoutRoot=", "displayProcess=", "allowLocpop=", "autoRun="};

TForm_GlobalSettings::TForm_GlobalSettings(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_GlobalSettings"));
  setWindowTitle(QStringLiteral("Global Settings"));
  setMinimumSize(0, 0);
  setFixedSize(450, 400);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Memo_Note = new QPlainTextEdit(this);
  Memo_Note->setObjectName(QStringLiteral("Memo_Note"));
  Memo_Note->setReadOnly(true);
  Memo_Note->setFrameShape(QFrame::NoFrame);
  Memo_Note->setFocusPolicy(Qt::NoFocus);
  Memo_Note->setPlainText(QStringLiteral("These settings apply to all users of this computer:"));
  Memo_Note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Note->document()->setDocumentMargin(0);
  // With no document margin and no scroll bars, the fixed height of two line spacings is all text
  // area for the one-sentence note.
  Memo_Note->setFixedHeight(Memo_Note->fontMetrics().lineSpacing() * 2);

  auto box = [this](const char *name, const QString &text) {
    auto *b = new TWrapCheckBox(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setStyleSheet(QStringLiteral("QCheckBox { spacing: 8px; }"));
    return b;
  };
  CheckBox_users = box("CheckBox_users", QStringLiteral("Allow &non-root users to switch to any "
                                                        "existing location profile"));
  CheckBox_process =
      box("CheckBox_process", QStringLiteral("&Display the progress indicator "
                                             "window when a profile is being applied"));
  CheckBox_HotKey = box("CheckBox_HotKey", QStringLiteral("Allow &selection of location profiles "
                                                          "with Fn+F5 on screen display menu"));
  CheckBox_AutoRun = box("CheckBox_AutoRun", QStringLiteral("&Run automatically when the "
                                                            "operating system starts up"));
  // These boxes are hidden but still part of Boxes(). Their flags are still read, set as checked
  // state and written back on OK, so OK keeps their stored values.
  CheckBox_users->setVisible(false);
  CheckBox_AutoRun->setVisible(false);

  Label_ReadOnly = new QLabel(
      QStringLiteral("Only members of the group lumetra may change these settings."), this);
  Label_ReadOnly->setObjectName(QStringLiteral("Label_ReadOnly"));
  Label_ReadOnly->setWordWrap(true);
  Label_ReadOnly->setVisible(false);

  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("Canc&el"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Help = new QPushButton(QStringLiteral("Help"), this);
  Button_Help->setObjectName(QStringLiteral("Button_Help"));
  connect(Button_OK, &QPushButton::clicked, this, &TForm_GlobalSettings::Button_OKClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_GlobalSettings::Button_CancelClick);
  connect(Button_Help, &QPushButton::clicked, this, &TForm_GlobalSettings::Button_HelpClick);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_Help);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(Memo_Note);
  for (QCheckBox *b : Boxes())
    layout->addWidget(b);
  layout->addStretch(1);
  layout->addWidget(Label_ReadOnly);
  layout->addLayout(buttons);
  Form_GlobalSettings = this;
}

TForm_GlobalSettings::~TForm_GlobalSettings() {
  if (Form_GlobalSettings == this) Form_GlobalSettings = nullptr;
}

std::array<QCheckBox *, 4> TForm_GlobalSettings::Boxes() const {
  return {CheckBox_users, CheckBox_process, CheckBox_HotKey, CheckBox_AutoRun};
}

void TForm_GlobalSettings::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  // Only shows that the program itself asks for refresh the boxes. A spontaneous show, such as
  // restoring a minimised window, keeps whatever the user has already ticked.
  if (!event->spontaneous()) FormShow();
}

void TForm_GlobalSettings::FormShow() {
  // The file is read once per dialog object. A show after Cancel puts the boxes back to Flags,
  // which only OK updates.
  if (!Loaded) {
    for (int i = 0; i < 4; ++i)
      Flags[i] = ReadBoolSetting(SettingFilePath(), GlobalSettingKeys[i]) ? 1 : 0;
    Loaded = true;
  }
  const auto boxes = Boxes();
  for (int i = 0; i < 4; ++i)
    boxes[i]->setChecked(Flags[i] == 1);
  // IsManager is asked on every show, so a change of rights takes effect the next time the dialog
  // opens.
  const bool manager = IsManager();
  for (QCheckBox *b : boxes)
    b->setEnabled(manager);
  Button_OK->setEnabled(manager);
  Label_ReadOnly->setVisible(!manager);
}

void TForm_GlobalSettings::Button_OKClick() {
  const auto boxes = Boxes();
  for (int i = 0; i < 4; ++i)
    Flags[i] = boxes[i]->isChecked() ? 1 : 0;
  // All four keys are written, unchanged ones and hidden boxes included, before the root command
  // runs.
  for (int i = 0; i < 4; ++i)
    WriteBoolSetting(SettingFilePath(), GlobalSettingKeys[i], Flags[i] == 1);
  // Runs as root the command built for RA_RESTART_INUI, after the file has been written. Its
  // result is not checked, and the dialog closes regardless.
  RunAsRoot(lm_root_action_command(RA_RESTART_INUI));
  accept();
}

void TForm_GlobalSettings::Button_CancelClick() {
  reject();
}

void TForm_GlobalSettings::Button_HelpClick() {
  ShowContextHelp(HelpPage::GlobalSettings);
  // Help opens its page and then closes the dialog as Cancel would, dropping any unsaved ticks.
  reject();
}
