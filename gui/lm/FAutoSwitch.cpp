/*
 * Builds the two-tab automatic switching dialog and keeps its own heap copies of the wireless and
 * Ethernet switch lists. Each show calls FormShow, which asks the daemon for both lists and
 * replaces the copies only when both requests succeed. It then clamps their counts, and Fill adds
 * one checkable row per entry, so wireless row i matches entries[i]. If loading fails, the dialog
 * rejects itself on the next event loop turn. The up and down buttons swap entries together with
 * their rows. On OK, Collect copies only the switches and ticks into the copies before both lists
 * are saved. The Ethernet detail button loads, edits and saves one profile's saved networks on its
 * own, apart from OK.
 */
#include "FAutoSwitch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "FMacDetail.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UHelp.h"
#include "UNames.h"
#include "UService.h"
#include "common/fields.h"

// Set at the end of the constructor and cleared by the destructor only while it still points at
// that instance.
TForm_AutoSwitch *Form_AutoSwitch = nullptr;

namespace {

// The tip texts: read-only, borderless, wrapped to the page's width.
QLabel *MakeMemo(QWidget *parent, const char *name, const QString &text) {
  auto *memo = new QLabel(text, parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setWordWrap(true);
  memo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // No text interaction, so the tip takes no focus or selection.
  memo->setTextInteractionFlags(Qt::NoTextInteraction);
  return memo;
}

// Flat, read-only lists with at most one selected row; SelectedRow relies on this to treat the
// first selected item as the only one.
QTreeWidget *MakeListView(QWidget *parent, const char *name, const QStringList &columns) {
  auto *view = new QTreeWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setColumnCount(columns.size());
  view->setHeaderLabels(columns);
  view->setRootIsDecorated(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setAllColumnsShowFocus(true);
  return view;
}

// Appends the row after the existing ones, so rows keep the order in which Fill adds them; the
// check box sits in column 0, the column Collect reads back.
QTreeWidgetItem *CheckedRow(QTreeWidget *view, const QStringList &texts, bool checked) {
  auto *item = new QTreeWidgetItem(view, texts);
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

} // namespace

QString MacForDisplay(const char (&mac)[16]) {
  const std::string text = lm_get_text(mac);
  // The lambda takes unsigned char so isxdigit never receives a negative value; a text of 11 or 13
  // characters, or one with a non-hex character, is returned unchanged.
  const bool digits = text.size() == 12 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
  if (!digits) return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
  QString out;
  // A colon goes before every pair but the first, and each pair is lowercased: "001A2B3C4D5E"
  // becomes "00:1a:2b:3c:4d:5e".
  for (size_t i = 0; i < 12; i += 2) {
    if (i) out += QLatin1Char(':');
    out += QString::fromLatin1(text.data() + i, 2).toLower();
  }
  return out;
}

TForm_AutoSwitch::TForm_AutoSwitch(QWidget *parent)
    : TForm_DlgBase(parent), m_wl(std::make_unique<WirelessSwitchList>()),
      m_eth(std::make_unique<EthernetSwitchList>()) {
  setObjectName(QStringLiteral("Form_AutoSwitch"));
  setWindowTitle(QStringLiteral("Switch Ethernet and Wireless Location Profiles automatically"));
  // Zeroed lists have a Count of 0, so the accessors, Fill and Collect see empty lists until the
  // first successful FormShow.
  std::memset(m_wl.get(), 0, sizeof *m_wl);
  std::memset(m_eth.get(), 0, sizeof *m_eth);
  setMinimumSize(0, 0);
  setFixedSize(700, 580);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));

  // ---- Wireless page
  TbSht_Wireless = new QWidget;
  TbSht_Wireless->setObjectName(QStringLiteral("TbSht_Wireless"));
  Memo_wlTipTop = MakeMemo(
      TbSht_Wireless, "Memo_wlTipTop",
      QStringLiteral("When the network associated with your currently applied location profile "
                     "becomes unavailable, Lumetra can search for available networks and switch "
                     "automatically to a matching location profile."));
  ChkBx_Wireless = new QCheckBox(QStringLiteral("Switch Wireless Location Profiles Automatically"),
                                 TbSht_Wireless);
  ChkBx_Wireless->setObjectName(QStringLiteral("ChkBx_Wireless"));
  // The list and both arrow buttons sit inside this box, so ChkBx_WirelessClick can disable all of
  // them by disabling the box alone.
  GrpBx_Wireless = new QGroupBox(QStringLiteral("Wireless Priority List"), TbSht_Wireless);
  GrpBx_Wireless->setObjectName(QStringLiteral("GrpBx_Wireless"));
  Memo_wlTipLower = MakeMemo(
      GrpBx_Wireless, "Memo_wlTipLower",
      QStringLiteral("Select each profile and move it up or down with the arrow buttons. Profiles "
                     "that are lower in the list are assigned lower priority.\n"
                     "If more than one profile matches the network, Lumetra will attempt to "
                     "connect automatically using profiles in decreasing order of priority.\n"
                     "To ignore a profile during automatic switching, deselect the corresponding "
                     "check box."));
  LstView_Wireless =
      MakeListView(GrpBx_Wireless, "LstView_Wireless",
                   {QStringLiteral("Location Profile Name"), QStringLiteral("Network name (SSID)"),
                    QStringLiteral("Wireless Mode")});
  LstView_Wireless->setAccessibleName(QStringLiteral("Wireless priority list"));
  LstView_Wireless->setColumnWidth(0, 190);
  LstView_Wireless->setColumnWidth(1, 180);
  BitBtn_Up = new QPushButton(QStringLiteral("up"), GrpBx_Wireless);
  BitBtn_Up->setObjectName(QStringLiteral("BitBtn_Up"));
  BitBtn_Up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  BitBtn_Down = new QPushButton(QStringLiteral("down"), GrpBx_Wireless);
  BitBtn_Down->setObjectName(QStringLiteral("BitBtn_Down"));
  BitBtn_Down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

  auto *arrows = new QVBoxLayout;
  arrows->addStretch(1);
  arrows->addWidget(BitBtn_Up);
  arrows->addWidget(BitBtn_Down);
  arrows->addStretch(1);
  auto *listRow = new QHBoxLayout;
  listRow->addWidget(LstView_Wireless, 1);
  listRow->addLayout(arrows);
  auto *group = new QVBoxLayout(GrpBx_Wireless);
  group->addWidget(Memo_wlTipLower);
  group->addLayout(listRow, 1);
  auto *wlPage = new QVBoxLayout(TbSht_Wireless);
  wlPage->addWidget(Memo_wlTipTop);
  wlPage->addWidget(ChkBx_Wireless);
  wlPage->addWidget(GrpBx_Wireless, 1);

  // ---- Ethernet page
  TbSht_Ethernet = new QWidget;
  TbSht_Ethernet->setObjectName(QStringLiteral("TbSht_Ethernet"));
  ChkBx_Ethernet =
      new QCheckBox(QStringLiteral("Switch Ethernet Profiles Automatically"), TbSht_Ethernet);
  ChkBx_Ethernet->setObjectName(QStringLiteral("ChkBx_Ethernet"));
  Memo_etTiptop = MakeMemo(TbSht_Ethernet, "Memo_etTiptop",
                           QStringLiteral("    Note: Ethernet connections always take priority "
                                          "over wireless connections.\n\n"
                                          "To ignore a profile during automatic switching, "
                                          "deselect the corresponding check box."));
  LstView_Ethernet =
      MakeListView(TbSht_Ethernet, "LstView_Ethernet",
                   {QStringLiteral("Location Profile Name"), QStringLiteral("Number of Saved Ports")});
  LstView_Ethernet->setAccessibleName(QStringLiteral("Ethernet profiles"));
  LstView_Ethernet->setColumnWidth(0, 300);
  Button_Detail = new QPushButton(QStringLiteral("&Ethernet Location Switching Details ..."),
                                  TbSht_Ethernet);
  Button_Detail->setObjectName(QStringLiteral("Button_Detail"));
  auto *detailRow = new QHBoxLayout;
  detailRow->addStretch(1);
  detailRow->addWidget(Button_Detail);
  auto *etPage = new QVBoxLayout(TbSht_Ethernet);
  etPage->addWidget(ChkBx_Ethernet);
  etPage->addWidget(Memo_etTiptop);
  etPage->addWidget(LstView_Ethernet, 1);
  etPage->addLayout(detailRow);

  PageControl->addTab(TbSht_Wireless, QStringLiteral("Wireless"));
  PageControl->addTab(TbSht_Ethernet, QStringLiteral("Ethernet"));

  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Help = new QPushButton(QStringLiteral("Help"), this);
  Button_Help->setObjectName(QStringLiteral("Button_Help"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_Help);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addLayout(buttons);

  connect(ChkBx_Wireless, &QCheckBox::toggled, this, &TForm_AutoSwitch::ChkBx_WirelessClick);
  connect(ChkBx_Ethernet, &QCheckBox::toggled, this, &TForm_AutoSwitch::ChkBx_EthernetClick);
  // Selection changes rather than clicks are used, so selecting a row with the keyboard also
  // updates the arrows and the detail button.
  connect(LstView_Wireless, &QTreeWidget::itemSelectionChanged, this,
          &TForm_AutoSwitch::LstView_WirelessClick);
  connect(LstView_Ethernet, &QTreeWidget::itemSelectionChanged, this,
          &TForm_AutoSwitch::LstView_EthernetClick);
  connect(BitBtn_Up, &QPushButton::clicked, this, &TForm_AutoSwitch::BitBtn_UpClick);
  connect(BitBtn_Down, &QPushButton::clicked, this, &TForm_AutoSwitch::BitBtn_DownClick);
  connect(Button_Detail, &QPushButton::clicked, this, &TForm_AutoSwitch::Button_DetailClick);
  connect(Button_OK, &QPushButton::clicked, this, &TForm_AutoSwitch::Button_OKClick);
  // Cancel saves nothing: edits stay only in the copies, and the next show reloads them from the
  // daemon.
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button_Help, &QPushButton::clicked, this, [] { ShowContextHelp(HelpPage::AutoSwitch); });

  Form_AutoSwitch = this;
}

// An older instance being destroyed does not clear the pointer to a newer one.
TForm_AutoSwitch::~TForm_AutoSwitch() {
  if (Form_AutoSwitch == this) Form_AutoSwitch = nullptr;
}

// Every show event, including a spontaneous one such as a restore, reloads both lists and discards
// any unsaved edits.
void TForm_AutoSwitch::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  if (!FormShow()) {
    // Closing from inside the show: let the show finish first.
    QTimer::singleShot(0, this, [this] { reject(); });
  }
}

// The views are cleared first, and the data is loaded into fresh buffers. When a request fails,
// m_wl and m_eth keep their previous contents. The Ethernet request is skipped when the wireless
// one fails.
bool TForm_AutoSwitch::FormShow() {
  LstView_Wireless->clear();
  LstView_Ethernet->clear();
  auto wl = std::make_unique<WirelessSwitchList>();
  auto eth = std::make_unique<EthernetSwitchList>();
  std::memset(wl.get(), 0, sizeof *wl);
  std::memset(eth.get(), 0, sizeof *eth);
  if (!RequestWirelessSwitchList(wl.get(), false) || !RequestEthernetSwitchList(eth.get(), false)) {
    ShowMessage(QStringLiteral("Error in getting infomation of switch list"));
    return false;
  }
  m_wl = std::move(wl);
  m_eth = std::move(eth);
  // Counts from outside are clamped to the lists.
  m_wl->Count = std::min<uint8_t>(m_wl->Count, LM_MAX_PROFILES);
  m_eth->Count = std::min<uint8_t>(m_eth->Count, LM_MAX_PROFILES);
  Fill();
  return true;
}

void TForm_AutoSwitch::Fill() {
  // setChecked emits toggled only when the state changes, which is why Fill below calls both
  // handlers itself to set the enabled states when the value stays the same.
  ChkBx_Wireless->setChecked(m_wl->Enabled != 0);
  // Expects views that FormShow has just cleared; rows added to a filled view would break the
  // match between row and entry index.
  for (int i = 0; i < m_wl->Count; ++i) {
    const WirelessSwitchEntry &e = m_wl->entries[i];
    CheckedRow(LstView_Wireless, {NameText(e.ProfileName), NameText(e.Ssid), NameText(e.ProfileName)},
               e.Included != 0);
  }
  ChkBx_Ethernet->setChecked(m_eth->Enabled != 0);
  for (int i = 0; i < m_eth->Count; ++i) {
    const EthernetSwitchEntry &e = m_eth->entries[i];
    CheckedRow(LstView_Ethernet, {NameText(e.ProfileName), QString::number(e.MacCount)},
               e.Included != 0);
  }
  // The handlers of the two switches run as if they had been clicked.
  ChkBx_WirelessClick();
  ChkBx_EthernetClick();
  // After clearing, no row is selected, so nothing can be moved or detailed yet.
  BitBtn_Up->setEnabled(false);
  BitBtn_Down->setEnabled(false);
  Button_Detail->setEnabled(false);
}

void TForm_AutoSwitch::ChkBx_WirelessClick() {
  GrpBx_Wireless->setEnabled(ChkBx_Wireless->isChecked());
}

// The detail button needs both the switch on and a selected row; LstView_EthernetClick applies the
// same rule when the selection changes.
void TForm_AutoSwitch::ChkBx_EthernetClick() {
  LstView_Ethernet->setEnabled(ChkBx_Ethernet->isChecked());
  Button_Detail->setEnabled(ChkBx_Ethernet->isChecked() && SelectedRow(LstView_Ethernet) >= 0);
}

// Returns -1 when nothing is selected; otherwise it returns the top-level index, which is also the
// index into the copy's entries.
int TForm_AutoSwitch::SelectedRow(QTreeWidget *view) const {
  const QList<QTreeWidgetItem *> sel = view->selectedItems();
  return sel.isEmpty() ? -1 : view->indexOfTopLevelItem(sel.first());
}

void TForm_AutoSwitch::LstView_WirelessClick() { UpdateArrows(); }

void TForm_AutoSwitch::LstView_EthernetClick() {
  Button_Detail->setEnabled(ChkBx_Ethernet->isChecked() && SelectedRow(LstView_Ethernet) >= 0);
}

// With 3 rows: row 0 enables only down, row 2 only up, row 1 both, and -1 (no selection) neither.
void TForm_AutoSwitch::UpdateArrows() {
  const int row = SelectedRow(LstView_Wireless);
  const int rows = LstView_Wireless->topLevelItemCount();
  BitBtn_Up->setEnabled(row > 0);
  BitBtn_Down->setEnabled(row >= 0 && row < rows - 1);
}

// Both indices must be existing rows and below the clamped Count, so the swap never goes past the
// list. The entry swap and the row move give the same order only for adjacent indices, which are
// the only ones the buttons pass. Example: rows A,B,C with C moved from 2 to 1 become A,C,B in
// both the entries and the rows.
void TForm_AutoSwitch::MoveWireless(int from, int to) {
  const int rows = LstView_Wireless->topLevelItemCount();
  if (from < 0 || to < 0 || from >= rows || to >= rows || from == to) return;
  if (from >= m_wl->Count || to >= m_wl->Count) return;
  setEnabled(false);
  std::swap(m_wl->entries[from], m_wl->entries[to]);
  QTreeWidgetItem *item = LstView_Wireless->takeTopLevelItem(from);
  LstView_Wireless->insertTopLevelItem(to, item);
  // Reselecting the moved row lets repeated clicks keep moving it, and UpdateArrows then reflects
  // its new position.
  LstView_Wireless->clearSelection();
  LstView_Wireless->setCurrentItem(item);
  item->setSelected(true);
  UpdateArrows();
  setEnabled(true);
}

// No selection gives -1 to -2 and row 0 gives 0 to -1; MoveWireless rejects both.
void TForm_AutoSwitch::BitBtn_UpClick() {
  const int row = SelectedRow(LstView_Wireless);
  MoveWireless(row, row - 1);
}

void TForm_AutoSwitch::BitBtn_DownClick() {
  const int row = SelectedRow(LstView_Wireless);
  // Without this check, -1 would pass 0 as the target; MoveWireless would also reject it through
  // from.
  if (row < 0) return;
  MoveWireless(row, row + 1);
}

// Works only with a selected row and an existing Form_MacDetail. RequestMacInfo fills the detail
// dialog's own Info in place, so exec shows that data. The data is saved only when the detail
// dialog is accepted, independently of this dialog's OK or Cancel.
void TForm_AutoSwitch::Button_DetailClick() {
  const int row = SelectedRow(LstView_Ethernet);
  if (row < 0 || !Form_MacDetail) return;
  if (row >= m_eth->Count) return;
  // The entry's stored name bytes, not the row's text.
  const std::string profile = lm_get_text(m_eth->entries[row].ProfileName);
  const QString name = NameText(profile);
  MacInfo &info = Form_MacDetail->Info();
  if (!RequestMacInfo(profile, &info, false)) {
    ShowMessage(QStringLiteral("Error in getting detailed information of profile '") + name);
    return;
  }
  if (Form_MacDetail->exec() != QDialog::Accepted) return;
  if (!RequestSaveMacInfo(profile, &info, false))
    ShowMessage(QStringLiteral("Error in saving detailed information of profile '%1'").arg(name));
}

void TForm_AutoSwitch::Collect() {
  m_wl->Enabled = ChkBx_Wireless->isChecked() ? 1 : 0;
  // The entries move with their rows (MoveWireless); only the ticks are
  // taken from the dialog. Names and network names keep their stored bytes.
  const int wlRows = std::min<int>(LstView_Wireless->topLevelItemCount(), m_wl->Count);
  for (int i = 0; i < wlRows; ++i)
    m_wl->entries[i].Included =
        LstView_Wireless->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
  m_eth->Enabled = ChkBx_Ethernet->isChecked() ? 1 : 0;
  const int ethRows = std::min<int>(LstView_Ethernet->topLevelItemCount(), m_eth->Count);
  for (int i = 0; i < ethRows; ++i)
    m_eth->entries[i].Included =
        LstView_Ethernet->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
}

// The wireless list is saved first, and the Ethernet save runs only if it succeeds. If the
// Ethernet save fails, the wireless list stays saved and the dialog stays open with the message.
void TForm_AutoSwitch::Button_OKClick() {
  Collect();
  if (RequestSaveWirelessSwitchList(m_wl.get(), false) &&
      RequestSaveEthernetSwitchList(m_eth.get(), false)) {
    accept();
    return;
  }
  ShowMessage(QStringLiteral("Error in Saving informaton of switch list"));
}
