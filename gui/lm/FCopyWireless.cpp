/*
 * Lists the daemon's wireless profiles that have a network name and lets the user tick one. On OK,
 * it fetches that full profile and keeps its wireless byte block in CopiedWireless; a caller can
 * then lay that block over its own record with CopiedInto. RowProfiles is built alongside the
 * rows, so the SelectedIndex set by a click indexes both. The stored name bytes, not the shown
 * text, are sent back for the request.
 */
#include "FCopyWireless.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>

#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
TForm_CopyWireless *Form_CopyWireless = nullptr;

// Modes 0 to 7 index the table; any other value, such as 8, shows "None". The type is unsigned, so
// no lower bound is needed.
QString SecurityModeText(uint32_t mode) {
  static const char *const texts[] = {"WEP64",      "WEP128",      "WEP-PSK",   "WEP2-PSK",
                                      "80211-OPEN", "80211-SHARE", "80211-WPA", "80211-WPA2"};
  return mode < 8 ? QString::fromLatin1(texts[mode]) : QStringLiteral("None");
}

TForm_CopyWireless::TForm_CopyWireless(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_CopyWireless"));
  setWindowTitle(QStringLiteral("CopyWireless"));
  setMinimumSize(0, 0);
  setFixedSize(740, 480);

  Memo_Tip = new QPlainTextEdit(this);
  Memo_Tip->setObjectName(QStringLiteral("Memo_Tip"));
  Memo_Tip->setReadOnly(true);
  Memo_Tip->setFrameShape(QFrame::NoFrame);
  Memo_Tip->setPlainText(
      QStringLiteral("The following  profiles were found for this device.\n"
                     "Select one of the profile and press \"OK\" button to copy  the wireless "
                     "LAN settings from that profile."));
  Memo_Tip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tip->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 12);
  Memo_Tip->viewport()->setAutoFillBackground(false);
  Memo_Tip->setFocusPolicy(Qt::NoFocus);

  LstView_Wireless = new QTreeWidget(this);
  LstView_Wireless->setAccessibleName(QStringLiteral("Wireless profiles"));
  LstView_Wireless->setObjectName(QStringLiteral("LstView_Wireless"));
  LstView_Wireless->setColumnCount(3);
  LstView_Wireless->setHeaderLabels({QStringLiteral("Location Profile Name"),
                                     QStringLiteral("Network name (SSID)"),
                                     QStringLiteral("Security encryption")});
  // 240 each in the design; the last one takes what the frame leaves, so
  // no scroll bar appears.
  for (int i = 0; i < 3; ++i)
    LstView_Wireless->setColumnWidth(i, 238);
  LstView_Wireless->header()->setStretchLastSection(true);
  LstView_Wireless->header()->setSectionsMovable(false);
  // Fixed, unmovable sections keep the column layout set above.
  LstView_Wireless->header()->setSectionResizeMode(QHeaderView::Fixed);
  LstView_Wireless->setRootIsDecorated(false);
  LstView_Wireless->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstView_Wireless->setSelectionMode(QAbstractItemView::SingleSelection);
  LstView_Wireless->setSelectionBehavior(QAbstractItemView::SelectRows);

  Action_OK = new QAction(QStringLiteral("OK"), this);
  Action_OK->setObjectName(QStringLiteral("Action_OK"));
  Action_Select = new QAction(this); // does nothing
  Action_Select->setObjectName(QStringLiteral("Action_Select"));

  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  for (QPushButton *b : {Button_OK, Button_Cancel})
    b->setMinimumWidth(100);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo_Tip);
  layout->addWidget(LstView_Wireless, 1);
  layout->addLayout(buttons);

  // The OK button triggers Action_OK, so both reach Action_OKExecute.
  connect(Button_OK, &QPushButton::clicked, Action_OK, &QAction::trigger);
  connect(Action_OK, &QAction::triggered, this, &TForm_CopyWireless::Action_OKExecute);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_CopyWireless::Button_CancelClick);
  // itemClicked fires only for mouse clicks, so moving the selection with the keyboard changes
  // neither SelectedIndex nor the check marks.
  connect(LstView_Wireless, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item, int) { LstView_WirelessItemClick(item); });
  Form_CopyWireless = this;
}

TForm_CopyWireless::~TForm_CopyWireless() {
  if (Form_CopyWireless == this) Form_CopyWireless = nullptr;
}

// The list is refilled from the daemon on every show.
void TForm_CopyWireless::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FillProfileList();
}

// The dialog is disabled during the blocking request. On failure, the previous rows and
// SelectedIndex stay as they were, and the generic message appears only when ShowIfNotAllowed
// returns false.
void TForm_CopyWireless::FillProfileList() {
  auto list = std::make_unique<WirelessProfileList>();
  std::memset(list.get(), 0, sizeof *list);
  setEnabled(false);
  const bool ok = RequestWirelessProfileList(list.get(), true);
  setEnabled(true);
  if (!ok) {
    if (!ShowIfNotAllowed()) ShowMessage(QStringLiteral("GetWirelessProfileList Error!"));
    return;
  }
  LstView_Wireless->clear();
  RowProfiles.clear();
  // A row index from an earlier list would name another profile now.
  SelectedIndex = -1;
  const int count = std::min<int>(list->Count, LM_MAX_PROFILES);
  for (int i = 0; i < count; ++i) {
    const WirelessProfileEntry &e = list->entries[i];
    // Skipped entries make row and entry indices differ. RowProfiles gets a line only for rows
    // that are shown, which keeps row i matched: with entries A (no network name) and B, row 0 and
    // RowProfiles[0] are both B.
    if (lm_get_text(e.Ssid).empty()) continue;
    Row row{NameText(e.ProfileName), NameText(e.Ssid), e.SecurityMode, lm_get_text(e.ProfileName)};
    auto *item = new QTreeWidgetItem(
        LstView_Wireless, {row.ProfileName, row.Ssid, SecurityModeText(row.SecurityMode)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    RowProfiles.push_back(row);
  }
}

void TForm_CopyWireless::LstView_WirelessItemClick(QTreeWidgetItem *item) {
  const int row = LstView_Wireless->indexOfTopLevelItem(item);
  if (row < 0) return;
  SelectedIndex = row;
  // At most one row keeps its check mark: the one clicked.
  for (int i = 0; i < LstView_Wireless->topLevelItemCount(); ++i)
    LstView_Wireless->topLevelItem(i)->setCheckState(0, i == row ? Qt::Checked : Qt::Unchecked);
}

// Without a valid selection nothing happens and the dialog stays open. A zeroed record that
// carries only the name is filled by RequestProfile. Then LM_WIRELESS_BLOCK_LEN (740) bytes
// starting at the Ssid offset are kept. On failure, CopiedWireless is left unchanged and the
// dialog stays open.
void TForm_CopyWireless::Action_OKExecute() {
  if (SelectedIndex < 0 || SelectedIndex >= static_cast<int>(RowProfiles.size())) return;
  const QString name = RowProfiles[SelectedIndex].ProfileName;
  auto p = std::make_unique<LocationProfile>();
  std::memset(p.get(), 0, sizeof *p);
  lm_set_text(p->ProfileName, RowProfiles[SelectedIndex].StoredName);
  setEnabled(false);
  const bool ok = RequestProfile(p.get(), true);
  setEnabled(true);
  if (!ok) {
    if (!ShowIfNotAllowed())
      ShowMessage(QStringLiteral("Can not get the data of profile : ") + name);
    return;
  }
  std::memcpy(CopiedWireless, reinterpret_cast<const uint8_t *>(p.get()) + LM_WIRELESS_BLOCK_OFF,
              LM_WIRELESS_BLOCK_LEN);
  accept();
}

void TForm_CopyWireless::Button_CancelClick() {
  reject();
}

// Only the wireless block's bytes of p are overwritten; all its other fields keep their values.
void TForm_CopyWireless::CopiedInto(LocationProfile &p) const {
  std::memcpy(reinterpret_cast<uint8_t *>(&p) + LM_WIRELESS_BLOCK_OFF, CopiedWireless,
              LM_WIRELESS_BLOCK_LEN);
}
