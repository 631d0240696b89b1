/*
 * Lists the saved wired-network entries in the dialog's MacInfo copy and lets the user remove
 * them; the caller takes the copy back through Info(). Every show rebuilds the list from the copy,
 * so the caller fills Info() first. Clear and Clear All change the copy and the list together,
 * keeping row i matched to MacEntries[i]. OK and Cancel only end the dialog; what happens to the
 * copy is up to the caller.
 */
#include "FMacDetail.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "FAutoSwitch.h"
#include "UService.h"

TForm_MacDetail *Form_MacDetail = nullptr;

TForm_MacDetail::TForm_MacDetail(QWidget *parent)
    : TForm_DlgBase(parent), m_info(std::make_unique<MacInfo>()) {
  setObjectName(QStringLiteral("Form_MacDetail"));
  setWindowTitle(QStringLiteral("Ethernet location Switching Details"));
  // Zeroed, so a dialog shown before the caller fills the copy lists no rows.
  std::memset(m_info.get(), 0, sizeof *m_info);
  setMinimumSize(0, 0);
  setFixedSize(600, 400);

  Memo_Tip = new QPlainTextEdit(this);
  Memo_Tip->setObjectName(QStringLiteral("Memo_Tip"));
  Memo_Tip->setReadOnly(true);
  Memo_Tip->setFocusPolicy(Qt::NoFocus);
  Memo_Tip->setPlainText(QStringLiteral(
      "Information about the locations where this profile has been used are shown below. To "
      "prevent this profile from being applied automatically at a specific location, select the "
      "entry and click Clear."));
  Memo_Tip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for three lines of the tip, plus 10 pixels.
  Memo_Tip->setFixedHeight(QFontMetrics(Memo_Tip->font()).lineSpacing() * 3 + 10);

  LstView_MacDetail = new QTreeWidget(this);
  LstView_MacDetail->setAccessibleName(QStringLiteral("Saved ports"));
  LstView_MacDetail->setObjectName(QStringLiteral("LstView_MacDetail"));
  LstView_MacDetail->setColumnCount(3);
  LstView_MacDetail->setHeaderLabels(
      {QStringLiteral("MAC"), QStringLiteral("Saved Data"), QStringLiteral("Comments")});
  LstView_MacDetail->setColumnWidth(0, 170);
  LstView_MacDetail->setColumnWidth(1, 130);
  LstView_MacDetail->setRootIsDecorated(false);
  LstView_MacDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstView_MacDetail->setSelectionMode(QAbstractItemView::SingleSelection);
  LstView_MacDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
  LstView_MacDetail->setAllColumnsShowFocus(true);

  Button_Clear = new QPushButton(QStringLiteral("&Clear"), this);
  Button_Clear->setObjectName(QStringLiteral("Button_Clear"));
  Button_ClearAll = new QPushButton(QStringLiteral("Clear &All"), this);
  Button_ClearAll->setObjectName(QStringLiteral("Button_ClearAll"));
  Button_OK = new QPushButton(QStringLiteral("&OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Canc&el"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_Clear);
  buttons->addWidget(Button_ClearAll);
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo_Tip);
  layout->addWidget(LstView_MacDetail, 1);
  layout->addLayout(buttons);

  connect(Button_Clear, &QPushButton::clicked, this, &TForm_MacDetail::Button_ClearClick);
  connect(Button_ClearAll, &QPushButton::clicked, this, &TForm_MacDetail::Button_ClearAllClick);
  // OK and Cancel only close the dialog. The edited copy stays in Info() for the caller either
  // way.
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(LstView_MacDetail, &QTreeWidget::itemSelectionChanged, this,
          &TForm_MacDetail::UpdateButtons);
  Form_MacDetail = this;
}

TForm_MacDetail::~TForm_MacDetail() {
  if (Form_MacDetail == this) Form_MacDetail = nullptr;
}

// MacCount is clamped to LM_MAX_MACS, so a larger count never indexes past MacEntries.
int TForm_MacDetail::Rows() const { return std::min<int>(m_info->MacCount, LM_MAX_MACS); }

void TForm_MacDetail::showEvent(QShowEvent *event) {
  // The list is filled before the base show, on every show including spontaneous ones.
  FormShow();
  TForm_DlgBase::showEvent(event);
}

void TForm_MacDetail::FormShow() {
  LstView_MacDetail->clear();
  // The clamped count is written back, so later Clear steps and the caller see at most LM_MAX_MACS
  // entries.
  m_info->MacCount = static_cast<uint8_t>(Rows());
  for (int i = 0; i < Rows(); ++i) {
    const MacEntry &e = m_info->MacEntries[i];
    new QTreeWidgetItem(LstView_MacDetail,
                        {MacForDisplay(e.Mac), FieldText(e.SavedDate), FieldText(e.Comment)});
  }
  UpdateButtons();
}

void TForm_MacDetail::UpdateButtons() {
  Button_Clear->setEnabled(!LstView_MacDetail->selectedItems().isEmpty());
  Button_ClearAll->setEnabled(LstView_MacDetail->topLevelItemCount() > 0);
}

void TForm_MacDetail::Button_ClearClick() {
  const QList<QTreeWidgetItem *> sel = LstView_MacDetail->selectedItems();
  if (sel.isEmpty()) return;
  const int row = LstView_MacDetail->indexOfTopLevelItem(sel.first());
  const int rows = Rows();
  // The range is checked before any entry is moved.
  if (row < 0 || row >= rows) return;
  // Later entries move up one place; the freed last slot is cleared.
  for (int i = row; i + 1 < rows; ++i) m_info->MacEntries[i] = m_info->MacEntries[i + 1];
  // Example: with three rows and row 1 selected, entry 2 moves to slot 1, slot 2 is zeroed and the
  // count becomes 2.
  std::memset(&m_info->MacEntries[rows - 1], 0, sizeof(MacEntry));
  m_info->MacCount = static_cast<uint8_t>(rows - 1);
  // Only the removed row leaves the view. The other rows stay in place and still match their
  // shifted entries.
  delete LstView_MacDetail->takeTopLevelItem(row);
  LstView_MacDetail->clearSelection();
  UpdateButtons();
}

void TForm_MacDetail::Button_ClearAllClick() {
  // Only the count is reset. The entries stay in memory, but Rows() now gives 0, so none of them
  // are listed or counted.
  m_info->MacCount = 0;
  LstView_MacDetail->clear();
  UpdateButtons();
}
