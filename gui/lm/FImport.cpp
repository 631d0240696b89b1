/*
 * Lets the user pick profiles from an archive file and saves them to the daemon one at a time.
 * Execute sets FileName, and FormShow reads the archive into m_archive and lists its names, all
 * checked. After every tick, option change or text change, UpdateControls checks whether any
 * checked name clashes with a name in the main window's profile choice. OK builds a plan of final
 * names and lets ConfirmChanges show what the incoming records would change against the stored
 * ones. It then saves each planned record. List rows and m_archive->names share indexes, and the
 * plan relies on that.
 */
#include "FImport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "FMain.h"
#include "ImportReview.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UService.h"
#include "common/archive.h"

TForm_Import *Form_Import = nullptr;

TForm_Import::TForm_Import(QWidget *parent)
    : TForm_DlgBase(parent), m_archive(std::make_unique<ArchiveContent>()) {
  setObjectName(QStringLiteral("Form_Import"));
  setWindowTitle(QStringLiteral("Import Location Profiles"));

  Memo_Tips = new QPlainTextEdit(this);
  Memo_Tips->setObjectName(QStringLiteral("Memo_Tips"));
  Memo_Tips->setReadOnly(true);
  Memo_Tips->setFrameShape(QFrame::NoFrame);
  Memo_Tips->setFocusPolicy(Qt::NoFocus);
  Memo_Tips->setPlainText(
      QStringLiteral("Choose the Location profile(s) you would like to import:"));
  Memo_Tips->setFixedHeight(48);

  CLBox_Profiles = new QListWidget(this);
  CLBox_Profiles->setAccessibleName(QStringLiteral("Profiles to import"));
  CLBox_Profiles->setObjectName(QStringLiteral("CLBox_Profiles"));
  connect(CLBox_Profiles, &QListWidget::itemChanged, this, &TForm_Import::UpdateControls);

  PanelMulti = new QWidget(this);
  PanelMulti->setObjectName(QStringLiteral("PanelMulti"));
  auto *panelTitle = new QLabel(
      QStringLiteral("Some of these profiles have the names of existing profiles:"), PanelMulti);
  RdBtn_Override = new QRadioButton(QStringLiteral("&Replace the existing profiles"), PanelMulti);
  RdBtn_Override->setObjectName(QStringLiteral("RdBtn_Override"));
  RdBtn_Rename = new QRadioButton(
      QStringLiteral("&Keep the existing profiles; add this text to the imported names:"),
      PanelMulti);
  RdBtn_Rename->setObjectName(QStringLiteral("RdBtn_Rename"));
  Edit_tail = new QLineEdit(QStringLiteral("_bak"), PanelMulti);
  Edit_tail->setAccessibleName(QStringLiteral("Text added to the imported names"));
  Edit_tail->setObjectName(QStringLiteral("Edit_tail"));
  // The same limit is applied again, in bytes, when OK reads the text.
  Edit_tail->setMaxLength(LM_NAME_LEN - 1);
  Edit_tail->setFixedWidth(160);
  RdBtn_Override->setChecked(true);
  connect(RdBtn_Override, &QRadioButton::toggled, this, &TForm_Import::UpdateControls);
  connect(RdBtn_Rename, &QRadioButton::toggled, this, &TForm_Import::UpdateControls);
  connect(Edit_tail, &QLineEdit::textChanged, this, &TForm_Import::UpdateControls);
  auto *panel = new QVBoxLayout(PanelMulti);
  panel->setContentsMargins(0, 6, 0, 6);
  panel->addWidget(panelTitle);
  panel->addWidget(RdBtn_Override);
  panel->addWidget(RdBtn_Rename);
  // The text field sits under its option, lined up with the option's caption.
  auto *renameRow = new QHBoxLayout;
  renameRow->addSpacing(
      RdBtn_Rename->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr,
                                         RdBtn_Rename) +
      RdBtn_Rename->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr,
                                         RdBtn_Rename));
  renameRow->addWidget(Edit_tail);
  renameRow->addStretch(1);
  panel->addLayout(renameRow);
  // Stays disabled until UpdateControls finds a checked name that clashes.
  PanelMulti->setEnabled(false);

  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  connect(Button_OK, &QPushButton::clicked, this, &TForm_Import::Button_OKClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_Import::Button_CancelClick);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(Memo_Tips);
  layout->addWidget(CLBox_Profiles, 1);
  layout->addWidget(PanelMulti);
  layout->addLayout(buttons);
  Form_Import = this;
}

TForm_Import::~TForm_Import() {
  if (Form_Import == this) Form_Import = nullptr;
}

bool TForm_Import::Execute(const QString &fileName) {
  FileName = fileName;
  if (!FormShow()) return false;
  return exec() == QDialog::Accepted;
}

bool TForm_Import::FormShow() {
  *m_archive = {};
  {
    // Signals are blocked so that clearing and filling the list do not call UpdateControls for
    // each item. UpdateControls runs once, at the end.
    const QSignalBlocker block(CLBox_Profiles);
    CLBox_Profiles->clear();
  }
  // An empty file name stops here with no message, after the archive and the list have already
  // been emptied.
  if (FileName.isEmpty()) return false;
  // The archive reader returns an error text, which is empty on success. The file name is passed
  // in the file system's encoding.
  const std::string error = lm_archive_read(QFile::encodeName(FileName).toStdString(), *m_archive);
  if (!error.empty()) {
    ShowMessage(QString::fromLocal8Bit(error.c_str()));
    return false;
  }
  {
    const QSignalBlocker block(CLBox_Profiles);
    for (const std::string &name : m_archive->names) {
      auto *item = new QListWidgetItem(CLBox_Profiles);
      SetItemName(item, name);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      // Every entry starts checked. List row i stands for m_archive->names[i] and
      // m_archive->records[i].
      item->setCheckState(Qt::Checked);
    }
  }
  // Each show starts with Replace chosen, whatever was picked last time.
  RdBtn_Override->setChecked(true);
  UpdateControls();
  return true;
}

namespace {
// The names of the main window's profile choice.
std::set<std::string> ExistingNames() {
  std::set<std::string> names;
  // Without the main window nothing clashes. The panel then stays disabled, and the confirmation
  // looks up no stored profiles.
  if (!Form_Main) return names;
  for (int i = 0; i < Form_Main->CmbBx_Selection->count(); ++i)
    names.insert(ComboName(Form_Main->CmbBx_Selection, i));
  return names;
}
} // namespace

void TForm_Import::UpdateControls() {
  const std::set<std::string> existing = ExistingNames();
  bool anyChecked = false, clash = false;
  for (int i = 0; i < CLBox_Profiles->count(); ++i) {
    // Unchecked entries count neither for OK nor for clashes. For example, with Home and Work
    // listed and Home already present, unticking Home disables the panel.
    if (CLBox_Profiles->item(i)->checkState() != Qt::Checked) continue;
    anyChecked = true;
    if (existing.count(ItemName(CLBox_Profiles->item(i)))) clash = true;
  }
  PanelMulti->setEnabled(clash);
  Edit_tail->setEnabled(RdBtn_Rename->isChecked());
  // Renaming needs a text to add.
  const bool renaming = clash && RdBtn_Rename->isChecked();
  // OK needs at least one checked entry. When a clash makes renaming matter, it also needs a
  // non-empty tail; Rename chosen with no clash does not need one.
  Button_OK->setEnabled(anyChecked && !(renaming && Edit_tail->text().isEmpty()));
}

void TForm_Import::Button_CancelClick() {
  reject();
}

void TForm_Import::Button_OKClick() {
  // Repeats the state that UpdateControls set, so a call that reaches this slot while OK is
  // disabled does nothing.
  if (!Button_OK->isEnabled()) return;
  const bool rename = RdBtn_Rename->isChecked();
  // Cut to LM_NAME_LEN - 1 bytes, the same limit the text field has.
  const std::string tail = TypedNameBytes(Edit_tail->text(), LM_NAME_LEN - 1).bytes;
  // The plan first: each checked entry with the name it gets (none: it
  // cannot be renamed), in file order.
  struct Entry {
    size_t index;
    std::optional<std::string> name;
  };
  std::vector<Entry> plan;
  {
    // Starts with the existing names and gains each planned name, so every rename is chosen
    // against the names given to earlier entries as well.
    std::set<std::string> taken = ExistingNames();
    // Bounded by both the list and the archive, because rows and names share indexes.
    for (int i = 0; i < CLBox_Profiles->count() && i < int(m_archive->names.size()); ++i) {
      if (CLBox_Profiles->item(i)->checkState() != Qt::Checked) continue;
      const std::string &listed = m_archive->names[static_cast<size_t>(i)];
      std::optional<std::string> name =
          rename ? lm_archive_rename(listed, tail, taken) : std::optional<std::string>(listed);
      if (name) taken.insert(*name);
      plan.push_back({static_cast<size_t>(i), name});
    }
  }
  // Entries with no name give null and are left out of the confirmation. A No answer returns
  // before anything is stored.
  if (!ConfirmChanges(plan.size(), [&](size_t k, std::string &name) {
        name = plan[k].name.value_or(std::string());
        return plan[k].name ? &m_archive->records[plan[k].index] : nullptr;
      }))
    return; // the window stays open: nothing is stored
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setEnabled(false);
  for (const Entry &e : plan) {
    const std::string &listed = m_archive->names[e.index];
    // An entry with no name is reported and skipped, and the rest of the plan still runs.
    if (!e.name) {
      ShowMessage(QStringLiteral("Error In importing profile: ") + QString::fromStdString(listed) +
                  QStringLiteral("\nWith \"") + Edit_tail->text() +
                  QStringLiteral("\" added, its name would be longer than 127 characters."));
      continue;
    }
    // A copy, so renaming it leaves the archive's record as it was read.
    LocationProfile record = m_archive->records[e.index];
    // The record is stored under the name the user saw in the list.
    if (lm_get_text(record.ProfileName) != *e.name) lm_set_text(record.ProfileName, *e.name);
    if (RequestSaveProfile(&record, true)) continue;
    if (LastRequestStatus == ST_NOT_ALLOWED) {
      // Every further save would be refused as well.
      ShowMessage(NotAllowedMessage());
      break;
    }
    // A failed save other than ST_NOT_ALLOWED is reported, and the next entry is still tried.
    ShowMessage(QStringLiteral("Error In importing profile: ") + QString::fromStdString(listed));
  }
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  // The dialog ends with OK even when some or all saves failed. The messages are the only report
  // of failures.
  accept();
}

// Only names already in the main window's choice are looked up. A new name, or a failed
// RequestProfile, passes a null stored record to ImportChanges.
bool TForm_Import::ConfirmChanges(
    size_t count, const std::function<const LocationProfile *(size_t, std::string &)> &entry) {
  const std::set<std::string> existing = ExistingNames();
  QStringList blocks;
  for (size_t k = 0; k < count; ++k) {
    std::string name;
    const LocationProfile *incoming = entry(k, name);
    if (!incoming) continue;
    // The profile this one replaces, as the daemon has it.
    std::unique_ptr<LocationProfile> stored;
    if (existing.count(name)) {
      stored = std::make_unique<LocationProfile>();
      // The request record is zeroed apart from the name it asks for.
      std::memset(stored.get(), 0, sizeof *stored);
      lm_set_text(stored->ProfileName, name);
      if (!RequestProfile(stored.get(), true)) stored.reset();
    }
    const QStringList lines = ImportChanges(*incoming, stored.get());
    if (lines.isEmpty()) continue;
    // Each block is the profile name on one line, followed by its change lines indented by two
    // spaces. Blocks are separated by an empty line.
    blocks << QString::fromStdString(name) + QStringLiteral("\n  ") +
                  lines.join(QStringLiteral("\n  "));
  }
  // When no entry changes anything, no question is asked.
  if (blocks.isEmpty()) return true;
  // No is the default button, so Enter answers No and nothing is stored.
  return LmMessageBox(QStringLiteral("Importing changes what these profiles run and trust:\n\n") +
                          blocks.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nImport them?"),
                      MsgKind::Warning, QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::No) == QMessageBox::Yes;
}
