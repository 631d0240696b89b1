#include "FrameAdapter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "FMain.h"
#include "FProfileCreate.h"
#include "UListMove.h"
#include "UService.h"
#include "libnetq/netq.h"

namespace {
const ProfileStatus *CachedStatus() {
  static ProfileStatus empty{};
  return Form_Main ? &Form_Main->CurStatus() : &empty;
}
} // namespace

TFrame_Adapter::TFrame_Adapter(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Adapter"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(16, 12, 16, 8);
  l->setSpacing(8);
  Label_Tip = new QLabel(
      QStringLiteral("Choose the network adapters and switch rule when the location profile is enabled."), this);
  Label_Tip->setObjectName(QStringLiteral("Label_Tip"));
  Label_Tip->setWordWrap(true);
  l->addWidget(Label_Tip);

  RdGrp_SwitchRule = new QGroupBox(QStringLiteral("While this profile is active:"), this);
  RdGrp_SwitchRule->setObjectName(QStringLiteral("RdGrp_SwitchRule"));
  auto *g = new QVBoxLayout(RdGrp_SwitchRule);
  g->setSpacing(4);
  RuleButtons = new QButtonGroup(this);
  const QString items[4] = {
      QStringLiteral("Use Wired LAN  (&Ethernet) adapters"),
      QStringLiteral("Use &Wireless LAN (802.11) adapters"),
      QStringLiteral("Automatically use the &fastest connection adapter (802.11 or Ethernet)"),
      QStringLiteral("Automatically use the &highest priority adapter (802.11 or Ethernet)")};
  for (int i = 0; i < 4; ++i) {
    RdBtn_Rule[i] = new QRadioButton(items[i], RdGrp_SwitchRule);
    RdBtn_Rule[i]->setObjectName(QStringLiteral("RdGrp_SwitchRule_%1").arg(i));
    RuleButtons->addButton(RdBtn_Rule[i], i);
    g->addWidget(RdBtn_Rule[i]);
  }
  RdBtn_Rule[2]->setChecked(true);
  l->addWidget(RdGrp_SwitchRule);

  auto *row = new QHBoxLayout;
  LstView_Adapters = new QTreeWidget(this);
  LstView_Adapters->setObjectName(QStringLiteral("LstView_Adapters"));
  LstView_Adapters->setAccessibleName(QStringLiteral("Network adapters, in order of priority"));
  LstView_Adapters->setColumnCount(2);
  LstView_Adapters->setHeaderLabels({QStringLiteral("Adapter Name"), QStringLiteral("Adapter Status")});
  LstView_Adapters->setRootIsDecorated(false);
  LstView_Adapters->setSortingEnabled(false);
  LstView_Adapters->header()->setSectionsMovable(false);
  LstView_Adapters->header()->setStretchLastSection(false);
  LstView_Adapters->setColumnWidth(0, 450);
  LstView_Adapters->setColumnWidth(1, 100);
  LstView_Adapters->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstView_Adapters->setIconSize(QSize(24, 24));
  LstView_Adapters->setFixedSize(600, 110);
  LstView_Adapters->setEnabled(false);
  row->addWidget(LstView_Adapters);
  auto *arrows = new QVBoxLayout;
  BitBtn_Upward = new QToolButton(this);
  BitBtn_Upward->setObjectName(QStringLiteral("BitBtn_Upward"));
  BitBtn_Upward->setArrowType(Qt::UpArrow);
  BitBtn_Downward = new QToolButton(this);
  BitBtn_Downward->setObjectName(QStringLiteral("BitBtn_Downward"));
  BitBtn_Downward->setArrowType(Qt::DownArrow);
  BitBtn_Upward->setAccessibleName(QStringLiteral("Move up"));
  BitBtn_Downward->setAccessibleName(QStringLiteral("Move down"));
  BitBtn_Upward->setEnabled(false);
  BitBtn_Downward->setEnabled(false);
  arrows->addWidget(BitBtn_Upward);
  arrows->addWidget(BitBtn_Downward);
  arrows->addStretch(1);
  row->addLayout(arrows);
  row->addStretch(1);
  l->addLayout(row);
  ChkBx_DisConnectWhenSwitch = new QCheckBox(
      QStringLiteral("Disconnect all the connections when switch to another location profile"), this);
  ChkBx_DisConnectWhenSwitch->setObjectName(QStringLiteral("ChkBx_DisConnectWhenSwitch"));
  ChkBx_DisConnectWhenSwitch->hide();
  l->addStretch(1);

  // The rule chosen, not the click: an accessibility toggle or the arrow
  // keys choose one too.
  connect(RuleButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) RdGrp_SwitchRuleClick();
  });
  connect(LstView_Adapters, &QTreeWidget::itemClicked, this, [this] { LstView_AdaptersItemClick(); });
  connect(LstView_Adapters, &QTreeWidget::currentItemChanged, this, [this] { UpdateMoveButtons(); });
  connect(BitBtn_Upward, &QToolButton::clicked, this, &TFrame_Adapter::BitBtn_UpwardClick);
  connect(BitBtn_Downward, &QToolButton::clicked, this, &TFrame_Adapter::BitBtn_DownwardClick);
}

int TFrame_Adapter::ItemIndex() const {
  return RuleButtons->checkedId();
}

void TFrame_Adapter::SetItemIndex(int item) {
  if (item >= 0 && item < 4) RdBtn_Rule[item]->setChecked(true);
}

void TFrame_Adapter::UpdateAdapterControls(int rule) {
  const bool on = rule == 3;
  LstView_Adapters->setEnabled(on);
  BitBtn_Upward->setEnabled(on);
  BitBtn_Downward->setEnabled(on);
  if (on) UpdateMoveButtons();
  if (!InEditor)
    if (TForm_ProfileCreate *w = Wizard()) w->Button_Next->setEnabled(LstView_Adapters->topLevelItemCount() > 0);
}

void TFrame_Adapter::ReadAdapterInfo() {
  const ProfileStatus *s = CachedStatus();
  for (int a = 0; a < 2; ++a) {
    const AdapterStatus &st = s->adapters[a];
    AdapterRow[a].Description = FieldText(st.Description);
    AdapterRow[a].Kind = a;
    bool down;
    if (a == 0) {
      const std::string ifname = lm_get_text(st.Interface);
      down = lm_get_elink(ifname.c_str()) != 0;
    } else {
      down = lm_get_wllink_mutex() == 1;
    }
    AdapterRow[a].StatusText = down ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
  }
}

void TFrame_Adapter::FillAdapterList(bool fromProfile) {
  if (fromProfile) {
    if (!Profile) return;
    if (Profile->EthernetRank != 0) {
      AdapterOrder[0] = 1;
      AdapterOrder[1] = 0;
    } else {
      AdapterOrder[0] = 0;
      AdapterOrder[1] = 1;
    }
    LstView_Adapters->clear();
    const ProfileStatus *s = CachedStatus();
    const int rule = ItemIndex();
    for (int i = 0; i < 2; ++i) {
      const int a = AdapterOrder[i];
      if (s->adapters[a].Interface[0] == 0) continue;
      if (a == 1 && rule == 0) continue;
      if (a == 0 && rule == 1) continue;
      auto *item = new QTreeWidgetItem(LstView_Adapters);
      item->setText(0, AdapterRow[a].Description);
      item->setText(1, AdapterRow[a].StatusText);
      item->setData(0, Qt::UserRole, a);
      item->setIcon(0, QIcon(PicturePath(AdapterRow[a].Kind ? QStringLiteral("adapter_wl.gif")
                                                             : QStringLiteral("adapter_eth.gif"))));
    }
    UpdateMoveButtons();
    return;
  }
  if (!Profile) return;
  const int rows = std::min(2, LstView_Adapters->topLevelItemCount());
  for (int i = 0; i < rows; ++i) {
    const int a = LstView_Adapters->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    AdapterOrder[i] = a;
    if (a == 0)
      Profile->EthernetRank = static_cast<uint8_t>(i);
    else
      Profile->WirelessRank = static_cast<uint8_t>(i);
  }
}

void TFrame_Adapter::UpdateMoveButtons() {
  QTreeWidgetItem *cur = LstView_Adapters->currentItem();
  const int i = cur && cur->isSelected() ? LstView_Adapters->indexOfTopLevelItem(cur) : -1;
  const bool list = LstView_Adapters->isEnabled();
  BitBtn_Upward->setEnabled(list && i > 0);
  BitBtn_Downward->setEnabled(list && i >= 0 && i < LstView_Adapters->topLevelItemCount() - 1);
}

void TFrame_Adapter::RdGrp_SwitchRuleClick() {
  FillAdapterList(true);
  UpdateAdapterControls(ItemIndex());
}

void TFrame_Adapter::LstView_AdaptersItemClick() {
  UpdateMoveButtons();
}

void TFrame_Adapter::BitBtn_UpwardClick() {
  QTreeWidgetItem *cur = LstView_Adapters->currentItem();
  if (!cur) return;
  MoveListViewItemUp(LstView_Adapters, LstView_Adapters->indexOfTopLevelItem(cur));
  if (LstView_Adapters->currentItem()) LstView_Adapters->currentItem()->setSelected(true);
  UpdateMoveButtons();
}

void TFrame_Adapter::BitBtn_DownwardClick() {
  QTreeWidgetItem *cur = LstView_Adapters->currentItem();
  if (!cur) return;
  MoveListViewItemDown(LstView_Adapters, LstView_Adapters->indexOfTopLevelItem(cur));
  if (LstView_Adapters->currentItem()) LstView_Adapters->currentItem()->setSelected(true);
  UpdateMoveButtons();
}

void TFrame_Adapter::LoadFromProfile() {
  if (!Profile) return;
  ReadAdapterInfo();
  UpdateAdapterControls(-1);
  int item;
  if (Profile->LinkType == LINK_ETHERNET)
    item = 0;
  else if (Profile->LinkType == LINK_WIRELESS)
    item = 1;
  else if (Profile->AutoRule == 1)
    item = 2;
  else
    item = 3;
  // Choosing the item runs the group's handler, as a click does.
  SetItemIndex(item);
  RdGrp_SwitchRuleClick();
}

bool TFrame_Adapter::StoreToProfile() {
  if (!Profile) return true;
  switch (ItemIndex()) {
  case 0:
    Profile->LinkType = LINK_ETHERNET;
    break;
  case 1:
    Profile->LinkType = LINK_WIRELESS;
    break;
  case 2:
    Profile->LinkType = LINK_AUTO;
    Profile->AutoRule = 1;
    Profile->UseDhcp = 1;
    break;
  case 3:
    Profile->LinkType = LINK_AUTO;
    Profile->AutoRule = 0;
    Profile->UseDhcp = 1;
    break;
  default:
    break;
  }
  FillAdapterList(false);
  return true;
}

uint8_t TFrame_Adapter::NextPage() {
  if (!Capture()) return TForm_ProfileCreate::PageTCPIP;
  if (ItemIndex() != 0) return TForm_ProfileCreate::PageWireless;
  return Profile && Profile->VpnEnabled ? TForm_ProfileCreate::PageVPN : TForm_ProfileCreate::PageSummary;
}

uint8_t TFrame_Adapter::PrevPage() {
  return TForm_ProfileCreate::PageName;
}
