/*
 * Lets the user tick profiles from the main window's current list and writes the ticked ones into
 * a .kqz archive. Each show that is not spontaneous rebuilds the list with every profile ticked,
 * and OK stays enabled only while at least one is ticked. On OK, users who are not managers
 * confirm an export without keys. A save dialog, created once and reused, picks the file, and an
 * existing file needs a separate confirmation. ExportTo then fetches each profile in full from the
 * daemon and passes them to lm_archive_write, whose non-empty result is the message shown.
 */
#include "FExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

#include "FMain.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UService.h"
#include "common/archive.h"
#include "common/paths.h"

TForm_Export *Form_Export = nullptr;

TForm_Export::TForm_Export(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_Export"));
  setWindowTitle(QStringLiteral("Export Local Profiles"));

  Memo_Tips = new QPlainTextEdit(this);
  Memo_Tips->setObjectName(QStringLiteral("Memo_Tips"));
  Memo_Tips->setReadOnly(true);
  Memo_Tips->setFrameShape(QFrame::NoFrame);
  Memo_Tips->setFocusPolicy(Qt::NoFocus);
  Memo_Tips->setPlainText(
      QStringLiteral("Choose the Location profile(s) you would like to export:"));
  Memo_Tips->setFixedHeight(48);

  CLBox_Profiles = new QListWidget(this);
  CLBox_Profiles->setAccessibleName(QStringLiteral("Profiles to export"));
  CLBox_Profiles->setObjectName(QStringLiteral("CLBox_Profiles"));
  // Any change to a check mark re-evaluates whether OK is enabled.
  connect(CLBox_Profiles, &QListWidget::itemChanged, this, &TForm_Export::CLBox_ProfilesClickCheck);

  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  connect(Button_OK, &QPushButton::clicked, this, &TForm_Export::Button_OKClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_Export::Button_CancelClick);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(Memo_Tips);
  layout->addWidget(CLBox_Profiles, 1);
  layout->addLayout(buttons);
  Form_Export = this;
}

TForm_Export::~TForm_Export() {
  if (Form_Export == this) Form_Export = nullptr;
}

void TForm_Export::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  // Spontaneous shows, such as a restore, keep the user's current ticks.
  if (!event->spontaneous()) FormShow();
}

void TForm_Export::FormShow() {
  // Blocks itemChanged while items are added and ticked, so the handler runs once at the end
  // instead of once per item.
  const QSignalBlocker block(CLBox_Profiles);
  CLBox_Profiles->clear();
  // Without a main window the list stays empty, and OK ends up disabled.
  if (Form_Main) {
    const ProfileList &list = Form_Main->CurProfileList();
    const int count = std::min<int>(list.Count, LM_MAX_PROFILES);
    for (int i = 0; i < count; ++i) {
      const std::string name = lm_get_text(list.entries[i].ProfileName);
      if (name.empty()) continue;
      auto *item = new QListWidgetItem(CLBox_Profiles);
      SetItemName(item, name);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(Qt::Checked);
    }
  }
  CLBox_ProfilesClickCheck();
}

// Names come in list order; ExportTo fetches and archives them in that order.
std::vector<std::string> TForm_Export::CheckedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < CLBox_Profiles->count(); ++i)
    if (CLBox_Profiles->item(i)->checkState() == Qt::Checked)
      names.push_back(ItemName(CLBox_Profiles->item(i)));
  return names;
}

void TForm_Export::CLBox_ProfilesClickCheck() {
  Button_OK->setEnabled(!CheckedNames().empty());
}

void TForm_Export::Button_CancelClick() {
  reject();
}

QFileDialog *TForm_Export::SaveDialog() {
  if (!m_saveDialog) {
    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog"));
    m_saveDialog->setWindowTitle(QStringLiteral("Save"));
    m_saveDialog->setNameFilter(QStringLiteral("Location profile archive (*.kqz)"));
    m_saveDialog->setDefaultSuffix(QStringLiteral("kqz"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    // The overwrite question is ours (a testable box), asked after the dialog.
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  return m_saveDialog;
}

// Declining the keys question or the overwrite question leaves this dialog open. Cancelling the
// file dialog rejects this dialog as a whole. An export failure also rejects it after its message.
void TForm_Export::Button_OKClick() {
  if (CheckedNames().empty()) return;
  if (!IsManager() &&
      !AskYesNo(QStringLiteral("Keys and passwords are not exported: only members of the group "
                               "lumetra receive them from the daemon. Export the profiles "
                               "without them?"),
                MsgKind::Warning))
    return;
  QFileDialog *dialog = SaveDialog();
  // The file dialog starts in the LM_DIR directory each time.
  dialog->setDirectory(QString::fromStdString(lm_path(LM_DIR "/")));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    reject();
    return;
  }
  const QString file = dialog->selectedFiles().first();
  if (QFileInfo::exists(file) &&
      !AskYesNo(file + QStringLiteral(" already exists.\nDo you want to replace it?"),
                MsgKind::Warning))
    return;
  const bool ok = ExportTo(file);
  if (ok)
    accept();
  else
    reject();
}

// Stops at the first profile the daemon fails to return and writes no archive. The cursor and the
// enabled state are restored before any message box is shown.
bool TForm_Export::ExportTo(const QString &file) {
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<LocationProfile> records;
  bool ok = true;
  for (const std::string &name : CheckedNames()) {
    // Only the name is set before RequestProfile fills in the rest of the record, and the filled
    // record is then appended to records.
    LocationProfile p{};
    lm_set_text(p.ProfileName, name);
    if (!RequestProfile(&p, true)) {
      ok = false;
      break;
    }
    records.push_back(p);
  }
  QString message;
  if (!ok)
    message = QStringLiteral("error in getting profile from Daemon");
  else
    message = QString::fromStdString(lm_archive_write(file.toStdString(), records));
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  if (!message.isEmpty()) {
    ShowMessage(message);
    return false;
  }
  return true;
}
