// The profile page of the popup: the applied profile, Find Wireless and the
// owner-drawn list, read once per run; one click applies a profile and
// closes the popup.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "LocpopBase.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "UService.h"
#include "common/fields.h"

namespace {

constexpr int kLineHeight = 35;
constexpr int kScrollBarZone = 25; // clicks this near the right edge do not apply
constexpr int kConnectColumn = 32;

// The list box's item painter: hands each line to the form.
class ProfileLinePainter : public QStyledItemDelegate {
public:
  explicit ProfileLinePainter(TForm_FnBase *form) : QStyledItemDelegate(form), m_form(form) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    m_form->LstBx_ProfilesDrawItem(painter, index.row(), option.rect,
                                   option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {100, kLineHeight};
  }

private:
  TForm_FnBase *m_form;
};

// A colour given as 0xBBGGRR.
QColor Bgr(unsigned bgr) {
  return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

} // namespace

void TForm_FnBase::BuildProfilePage() {
  QWidget *page = tbSht_Profiles;
  auto *v = new QVBoxLayout(page);
  v->setContentsMargins(8, 8, 8, 4);
  v->setSpacing(4);
  auto *status = new QHBoxLayout;
  Label_current = TextLabel("Label_current", QStringLiteral("Current: "), page);
  Label_CurrentProfile = TextLabel("Label_CurrentProfile", QString(), page);
  Label_Status1 = TextLabel("Label_Status1", QStringLiteral("Status:"), page);
  Label_status = TextLabel("Label_status", QString(), page);
  Label_CurrentProfile->setMinimumWidth(40);
  Label_CurrentProfile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status->addWidget(Label_current);
  status->addWidget(Label_CurrentProfile, 1);
  status->addSpacing(12);
  status->addWidget(Label_Status1);
  status->addWidget(Label_status);
  status->addStretch(0);
  v->addLayout(status);

  auto *find = new QHBoxLayout;
  spdbtn_FindWireless = SpeedButton("spdbtn_FindWireless", page);
  spdbtn_FindWireless->setAccessibleName(QStringLiteral("Find wireless network"));
  Label_Findwireless =
      TextLabel("Label_Findwireless", QStringLiteral("Find Wireless Network"), page);
  find->addWidget(spdbtn_FindWireless);
  find->addWidget(Label_Findwireless);
  find->addStretch(1);
  v->addLayout(find);
  connect(spdbtn_FindWireless, &QToolButton::clicked, Action_FindWireless, &QAction::trigger);
  LinkLabel(Label_Findwireless, spdbtn_FindWireless);

  LstBx_Profiles = new QListWidget(page);
  LstBx_Profiles->setAccessibleName(QStringLiteral("Location profiles"));
  LstBx_Profiles->setObjectName(QStringLiteral("LstBx_Profiles"));
  LstBx_Profiles->setFrameShape(QFrame::NoFrame);
  LstBx_Profiles->setUniformItemSizes(true);
  LstBx_Profiles->setSelectionMode(QAbstractItemView::SingleSelection);
  LstBx_Profiles->setFocusPolicy(Qt::NoFocus);
  LstBx_Profiles->setMouseTracking(true);
  LstBx_Profiles->setItemDelegate(new ProfileLinePainter(this));
  LstBx_Profiles->viewport()->setMouseTracking(true);
  LstBx_Profiles->viewport()->installEventFilter(this);
  v->addWidget(LstBx_Profiles, 1);
}

// ---------------------------------------------------------------- pages

void TForm_FnBase::PageControlChange(int index) {
  QWidget *page = PageControl->widget(index);
  if (!m_pageAllowed) {
    if (page != tbSht_switch) PageControl->setCurrentWidget(tbSht_switch);
    return;
  }
  if (page == tbSht_Profiles && !m_loaded) {
    m_loaded = true;
    FillProfileList();
  }
}

void TForm_FnBase::FillProfileList() {
  if (!RequestProfileList(m_list.get(), false)) {
    ShowMessage(QStringLiteral("Error in communicating with daemon"));
    ClosePopup();
    return;
  }
  const std::string current = lm_get_text(m_list->CurrentProfile);
  Label_CurrentProfile->setText(NameText(current));
  Label_CurrentProfile->setToolTip(NameText(current));
  if (!current.empty()) {
    auto status = std::make_unique<ProfileStatus>();
    std::memset(status.get(), 0, sizeof *status);
    bool connected = false;
    if (RequestProfileStatus(current, status.get())) {
      const unsigned i = status->AdapterIndex;
      connected = i < std::size(status->adapters) && status->adapters[i].Status == 2;
    }
    Label_status->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
  } else {
    Label_status->clear();
  }

  LstBx_Profiles->clear();
  const int count = std::min<int>(m_list->Count, LM_MAX_PROFILES);
  int line = 0;
  for (int i = 0; i < count; ++i) {
    const ProfileListEntry &e = m_list->entries[i];
    const std::string name = lm_get_text(e.ProfileName);
    if (!e.Valid || name.empty()) continue;
    std::unique_ptr<TListEntry> &entry = m_entries[line];
    if (!entry) entry = std::make_unique<TListEntry>();
    entry->LinkType = e.LinkType;
    if (name == current) {
      entry->IsCurrent = 1;
      entry->Status = m_list->CurrentStatus;
    } else {
      entry->IsCurrent = 0;
    }
    auto *item = new QListWidgetItem;
    SetItemName(item, name);
    item->setData(Qt::UserRole, line);
    LstBx_Profiles->addItem(item);
    ++line;
  }
}

const TListEntry *TForm_FnBase::ListEntry(int line) const {
  if (line < 0 || line >= LstBx_Profiles->count() || line >= LM_MAX_PROFILES) return nullptr;
  return m_entries[line].get();
}

void TForm_FnBase::LstBx_ProfilesDrawItem(QPainter *painter, int index, const QRect &rect,
                                          bool selected) {
  if (index < 0 || index >= LM_MAX_PROFILES) return;
  const TListEntry *entry = m_entries[index].get();
  QListWidgetItem *item = LstBx_Profiles->item(index);
  if (!entry || !item) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect box = rect.adjusted(3, 3, -3, -3);
  painter->setPen(QPen(selected ? Bgr(0xEFEFE2) : Bgr(0x1C1C10), 3));
  painter->setBrush(selected ? Bgr(0x808080) : QColor(Qt::black));
  painter->drawRoundedRect(box, 5, 5);

  // The applied profile's mark, centred in a column at the left.
  if (entry->IsCurrent) {
    const QPixmap &mark = ImgLst_Connect.value(entry->Status == 2 ? 1 : 0);
    const QSize size = mark.deviceIndependentSize().toSize();
    painter->drawPixmap(rect.left() + (kConnectColumn - size.width()) / 2,
                        rect.top() + (rect.height() - size.height()) / 2, mark);
  }
  // The adapter choice's picture, inside the line's frame.
  int x = rect.left() + kConnectColumn;
  if (entry->LinkType >= 0 && entry->LinkType < ImgLst_types.size()) {
    const int side = box.height() - 4;
    const QRect pic(x, rect.top() + (rect.height() - side) / 2, side, side);
    painter->drawPixmap(pic, ImgLst_types[entry->LinkType]);
    x = pic.right() + 8;
  } else {
    x += 8;
  }
  painter->setPen(Qt::white);
  painter->setFont(font());
  const QRect text(x, box.top(), box.right() - x - 4, box.height());
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(item->text(), Qt::ElideRight, text.width()));
  painter->restore();
}

void TForm_FnBase::LstBx_ProfilesClick(const QPoint &pos) {
  if (pos.x() >= LstBx_Profiles->width() - kScrollBarZone) return;
  setEnabled(false);
  const QPoint inView = LstBx_Profiles->viewport()->mapFrom(LstBx_Profiles, pos);
  QListWidgetItem *item = LstBx_Profiles->itemAt(inView);
  if (item) {
    const std::string name = ItemName(item);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window is disabled and the wait cursor shows while the daemon
    // applies; the request goes through the proxy so the popup keeps
    // drawing. A failure closes the popup too (the progress window of
    // lmback tells what happened).
    (void)RequestApplyProfile(name, true);
    QApplication::restoreOverrideCursor();
    ClosePopup();
  }
  setEnabled(true);
}

// Mouse on the list: the selection follows the pointer, a left click
// (release) applies the line under it.
bool TForm_FnBase::ListMouseEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseMove: {
    auto *me = static_cast<QMouseEvent *>(event);
    QListWidgetItem *item = LstBx_Profiles->itemAt(me->position().toPoint());
    if (item) {
      if (!item->isSelected()) LstBx_Profiles->setCurrentItem(item);
      LstBx_Profiles->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
      LstBx_Profiles->clearSelection();
      LstBx_Profiles->viewport()->unsetCursor();
    }
    return false;
  }
  case QEvent::Leave:
    LstBx_Profiles->clearSelection();
    LstBx_Profiles->viewport()->unsetCursor();
    return false;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    return true; // the selection follows the pointer, not presses
  case QEvent::MouseButtonRelease: {
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton) return true;
    const QPoint pos = LstBx_Profiles->viewport()->mapTo(LstBx_Profiles, me->position().toPoint());
    LstBx_ProfilesClick(pos);
    return true;
  }
  default:
    return false;
  }
}
