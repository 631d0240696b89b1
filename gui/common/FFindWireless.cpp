/*
 * Lists the wireless networks a scan request returns and either connects to one or picks one for
 * the caller, depending on the mode set by SetSelectMode. Each show clears StoredProfile and
 * clicks Re-Scan, which fills AccessPoints and rebuilds the list; row i of the list is entries[i],
 * so the row index doubles as the entry index. Connecting first fetches the wireless profile list:
 * if a profile has the same SSID, one connect request is made. Otherwise an encrypted network is
 * refused with a message, and an open one is connected after a warning and then offered as a new
 * profile through EditNewProfile. While each request waits, a scoped guard keeps the window
 * disabled.
 */
#include "FFindWireless.h"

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
#include "URights.h"
#include "UHelp.h"
#include "UService.h"
#include "common/fields.h"

TForm_FindWireless *Form_FindWireless = nullptr;

namespace {

// The window takes no input while one of its requests waits (the request
// proxy serves one request at a time), with the busy cursor when asked.
class WaitingRequest {
public:
  // The guard disables the window for its lifetime; each caller ends its scope right after the
  // request, so the window takes input again before any message box appears.
  WaitingRequest(QWidget *window, bool busyCursor) : m_window(window), m_cursor(busyCursor) {
    m_window->setEnabled(false);
    if (m_cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitingRequest() {
    if (m_cursor) QApplication::restoreOverrideCursor();
    m_window->setEnabled(true);
  }
  // Copying is barred: each copy's destructor would re-enable the window and pop the override
  // cursor a second time.
  WaitingRequest(const WaitingRequest &) = delete;
  WaitingRequest &operator=(const WaitingRequest &) = delete;

private:
  QWidget *m_window;
  bool m_cursor;
};

QString EntryName(const AccessPointEntry &e) {
  return FieldText(e.Essid);
}

} // namespace

TForm_FindWireless::TForm_FindWireless(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_FindWireless"));
  setWindowTitle(QStringLiteral("Finding Wireless Network"));
  // The base sets a 600 x 520 minimum; it is cleared first because the fixed height of 480 is
  // below it.
  setMinimumSize(0, 0);
  setFixedSize(740, 480);
  // Zeroing makes Count 0 before any scan, so SelectedRow and SelectedEntry find no rows until a
  // scan succeeds.
  std::memset(&AccessPoints, 0, sizeof AccessPoints);

  Memo_Tip = new QPlainTextEdit(this);
  Memo_Tip->setObjectName(QStringLiteral("Memo_Tip"));
  Memo_Tip->setReadOnly(true);
  Memo_Tip->setFrameShape(QFrame::NoFrame);
  Memo_Tip->setPlainText(QStringLiteral("No wireless found."));
  Memo_Tip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tip is sized to four text lines plus 12 pixels, enough for the longest message without
  // scroll bars.
  Memo_Tip->setFixedHeight(QFontMetrics(font()).lineSpacing() * 4 + 12);
  Memo_Tip->viewport()->setAutoFillBackground(false);
  Memo_Tip->setFocusPolicy(Qt::NoFocus);

  LstView_Wireless = new QTreeWidget(this);
  LstView_Wireless->setAccessibleName(QStringLiteral("Wireless networks"));
  LstView_Wireless->setObjectName(QStringLiteral("LstView_Wireless"));
  // Widths fit the 12-point text (the last column takes the rest).
  const struct {
    const char *title;
    int width;
  } columns[] = {{"Network Name", 130},  {"Signal Strengh", 124}, {"Encryption", 96},
                 {"Wireless Mode", 128}, {"Channel", 72},         {"MAC Address", 160}};
  LstView_Wireless->setColumnCount(6);
  QStringList titles;
  for (const auto &c : columns)
    titles << QString::fromLatin1(c.title);
  LstView_Wireless->setHeaderLabels(titles);
  for (int i = 0; i < 6; ++i)
    LstView_Wireless->setColumnWidth(i, columns[i].width);
  LstView_Wireless->header()->setStretchLastSection(true);
  LstView_Wireless->setRootIsDecorated(false);
  LstView_Wireless->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstView_Wireless->setSelectionMode(QAbstractItemView::SingleSelection);
  LstView_Wireless->setSelectionBehavior(QAbstractItemView::SelectRows);

  // The two actions hold the button texts; SetSelectMode copies one of them onto Button_Connect.
  Action_Connect = new QAction(QStringLiteral("&Connect"), this);
  Action_Connect->setObjectName(QStringLiteral("Action_Connect"));
  Action_Select = new QAction(QStringLiteral("&OK"), this);
  Action_Select->setObjectName(QStringLiteral("Action_Select"));

  Button_ReScan = new QPushButton(QStringLiteral("&Re-Scan"), this);
  Button_ReScan->setObjectName(QStringLiteral("Button_ReScan"));
  Button_Connect = new QPushButton(this);
  Button_Connect->setObjectName(QStringLiteral("Button_Connect"));
  Button_Connect->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Canc&el"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Help = new QPushButton(QStringLiteral("&Help"), this);
  Button_Help->setObjectName(QStringLiteral("Button_Help"));
  for (QPushButton *b : {Button_ReScan, Button_Connect, Button_Cancel, Button_Help})
    b->setMinimumWidth(100);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_ReScan);
  buttons->addStretch(1);
  buttons->addWidget(Button_Connect);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_Help);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo_Tip);
  layout->addWidget(LstView_Wireless, 1);
  layout->addLayout(buttons);

  connect(Button_ReScan, &QPushButton::clicked, this, &TForm_FindWireless::Button_ReScanClick);
  connect(Button_Connect, &QPushButton::clicked, this, &TForm_FindWireless::Button_ConnectClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button_Help, &QPushButton::clicked, this, &TForm_FindWireless::Button_HelpClick);
  connect(Action_Connect, &QAction::triggered, this, &TForm_FindWireless::Action_ConnectExecute);
  connect(Action_Select, &QAction::triggered, this, &TForm_FindWireless::Action_SelectExecute);
  // A double click takes the same path as the Connect button, so it follows the current mode.
  connect(LstView_Wireless, &QTreeWidget::itemDoubleClicked, this,
          &TForm_FindWireless::Button_ConnectClick);
  // The dialog starts in connect mode; a caller that wants a choice switches to select mode
  // afterwards.
  SetSelectMode(false);
  Form_FindWireless = this;
}

TForm_FindWireless::~TForm_FindWireless() {
  // The global is cleared only if it still points at this instance, so a later instance is not
  // cleared by an earlier one's destruction.
  if (Form_FindWireless == this) Form_FindWireless = nullptr;
}

void TForm_FindWireless::SetSelectMode(bool select) {
  m_selectMode = select;
  Button_Connect->setText((select ? Action_Select : Action_Connect)->text());
}

void TForm_FindWireless::Button_ConnectClick() {
  (m_selectMode ? Action_Select : Action_Connect)->trigger();
}

void TForm_FindWireless::Button_HelpClick() {
  ShowContextHelp(HelpPage::FindWireless);
}

void TForm_FindWireless::showEvent(QShowEvent *event) {
  // The base places the window and fits the columns first; the scan then runs synchronously inside
  // the show.
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_FindWireless::FormShow() {
  StoredProfile.clear();
  // Clicking the button, rather than calling Rescan directly, adds the busy cursor set by
  // Button_ReScanClick.
  Button_ReScan->click();
}

void TForm_FindWireless::Button_ReScanClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Rescan();
  QApplication::restoreOverrideCursor();
}

void TForm_FindWireless::Rescan() {
  Memo_Tip->clear();
  bool ok;
  {
    // No cursor here: Button_ReScanClick already set the busy cursor around this call.
    WaitingRequest wait(this, false);
    ok = RequestScanWireless(&AccessPoints, true);
  }
  // After a failed scan the count is forced to 0, so the list below ends up empty and no stale row
  // can be selected.
  if (!ok) AccessPoints.Count = 0;
  if (ok)
    Memo_Tip->setPlainText(QStringLiteral(
        "The following wireless networks were found.\n"
        "Select the Network name(SSID) of the wireless network you want to join and then "
        "click Connect. If a location profile for the selected Network name already "
        "exists,it will be used.Otherwise,a new profile will be created automatically."));
  else
    Memo_Tip->setPlainText(QStringLiteral("No wireless found!"));

  LstView_Wireless->clear();
  // Count comes from the request and is clamped to LM_MAX_APS before entries are indexed;
  // SelectedRow and SelectedEntry use the same bound.
  const int count = std::min<int>(AccessPoints.Count, LM_MAX_APS);
  for (int i = 0; i < count; ++i) {
    const AccessPointEntry &e = AccessPoints.entries[i];
    // 255: the scan learnt no channel for this cell.
    const QString channel = e.Channel == 255 ? QString() : QString::number(e.Channel);
    // Items are appended in entry order and never sorted, which keeps the row index equal to the
    // entry index.
    new QTreeWidgetItem(LstView_Wireless,
                        {EntryName(e), QString::number(e.Quality),
                         e.Encrypted ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
                         FieldText(e.Protocol), channel, FieldText(e.Address)});
  }
}

// Returns -1 when nothing is selected or the row lies beyond the clamped count.
int TForm_FindWireless::SelectedRow() const {
  const QList<QTreeWidgetItem *> sel = LstView_Wireless->selectedItems();
  if (sel.isEmpty()) return -1;
  const int row = LstView_Wireless->indexOfTopLevelItem(sel.first());
  if (row < 0 || row >= std::min<int>(AccessPoints.Count, LM_MAX_APS)) return -1;
  return row;
}

// SelectedIndex is set only by Action_SelectExecute; any value outside the current clamped count
// gives null.
const AccessPointEntry *TForm_FindWireless::SelectedEntry() const {
  if (SelectedIndex < 0 || SelectedIndex >= std::min<int>(AccessPoints.Count, LM_MAX_APS))
    return nullptr;
  return &AccessPoints.entries[SelectedIndex];
}

void TForm_FindWireless::Action_SelectExecute() {
  const int row = SelectedRow();
  // With no selection the dialog simply stays open.
  if (row < 0) return;
  SelectedIndex = row;
  accept();
}

void TForm_FindWireless::Action_ConnectExecute() {
  // When ConnectEnabled is false the Connect action does nothing at all.
  if (!ConnectEnabled) return;
  const int row = SelectedRow();
  if (row < 0) return;
  const AccessPointEntry e = AccessPoints.entries[row];
  const std::string network = lm_get_text(e.Essid);

  // The list is zeroed before the request fills it.
  auto list = std::make_unique<WirelessProfileList>();
  std::memset(list.get(), 0, sizeof *list);
  bool ok;
  {
    WaitingRequest wait(this, false);
    ok = RequestWirelessProfileList(list.get(), true);
  }
  if (!ok) {
    // The generic error appears only when ShowIfNotAllowed did not already report the failure.
    if (!ShowIfNotAllowed()) ShowMessage(QStringLiteral("GetWirelessProfileList Error!"));
    return;
  }

  // A profile knows the network: one connect request; the daemon applies
  // that profile, or lets the user choose when several know it.
  const int count = std::min<int>(list->Count, LM_MAX_PROFILES);
  for (int i = 0; i < count; ++i) {
    // The first profile whose SSID text matches leads to exactly one request, and the method
    // returns whatever its outcome.
    if (lm_get_text(list->entries[i].Ssid) != network) continue;
    {
      WaitingRequest wait(this, false);
      ok = RequestConnectWireless(&e, true);
    }
    if (ok) {
      // Only a successful request closes the dialog; on failure it stays open for another try.
      close();
    } else if (!ShowIfNotAllowed()) {
      ShowMessage(QStringLiteral("Connect Wireless Error!"));
    }
    return;
  }

  // No profile knows it.
  if (e.Encrypted) {
    ShowMessage(QStringLiteral(
        "Unable to connect to the selected wireless network. You may need to cofigure your "
        "system to support the authentication method that is in use. Contact your network "
        "administrator."));
    return;
  }
  QString shown = EntryName(e);
  // Trailing spaces are trimmed only for the name quoted in the question; the request still uses
  // the untrimmed entry.
  while (shown.endsWith(QLatin1Char(' ')))
    shown.chop(1);
  if (!AskYesNo(QStringLiteral("You are connecting to an unsecured network \"") + shown +
                    QStringLiteral("\". Information sent over this network is not encrypted "
                                   "and might be visible to other people. Do you want to "
                                   "continue?"),
                MsgKind::Warning))
    return;
  {
    // The busy cursor is set here because, unlike the rescan path, no outer handler sets one.
    WaitingRequest wait(this, true);
    ok = RequestConnectWireless(&e, true);
  }
  if (!ok) {
    // A refusal is said; any other failure ends the flow quietly (the
    // progress window told the user).
    ShowIfNotAllowed();
    return;
  }
  // StoredProfile keeps the name of the open network just joined; FormShow clears it on the next
  // show.
  StoredProfile = network;
  OfferNewProfile(network);
}

void TForm_FindWireless::OfferNewProfile(const std::string &network) {
  // Declining leaves the dialog open; accepting hides it while EditNewProfile runs and closes it
  // afterwards, or closes it at once when no editor is set.
  if (!AskYesNo(QStringLiteral("Do you want to save this profile?"), MsgKind::Warning)) return;
  hide();
  if (EditNewProfile) EditNewProfile(network);
  close();
}
