#include "FrameAdvDNS.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

#include "FDlgDNSSuffix.h"
#include "FProfileCreate.h"
#include "UListMove.h"
#include "URadio.h"
#include "UService.h"

namespace {
template <class T> T *Named(T *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}
QPlainTextEdit *Memo(QWidget *parent, const char *name, const QString &text, int height) {
  auto *m = Named(new QPlainTextEdit(text, parent), name);
  m->setReadOnly(true);
  m->setFrameShape(QFrame::NoFrame);
  m->setFixedHeight(height);
  m->viewport()->setAutoFillBackground(false);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return m;
}
// A 64-byte suffix slot: a line of exactly 64 characters fills it without a
// terminating zero.
void SetSlot(char (&slot)[64], const QString &text) {
  const std::string bytes = NameBytes(text);
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, bytes.data(), std::min(bytes.size(), sizeof slot));
}
} // namespace

TFrame_AdvDNS::TFrame_AdvDNS(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_AdvDNS"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(8, 4, 8, 2);
  l->setSpacing(3);
  Memo_Tip = Memo(this, "Memo_Tip",
                  QStringLiteral("Your current network settings are shown below and may not need to be changed . If "
                                 "you need to change your network settings, enter those settings below. *"),
                  40);
  l->addWidget(Memo_Tip);
  RdBtn_Current = Named(new QRadioButton(QStringLiteral("Use the &current Advanced DNS settings"), this), "RdBtn_Current");
  RdBtn_Set = Named(new QRadioButton(QStringLiteral("Use the &following Advanced DNS settings"), this), "RdBtn_Set");
  auto *use = new QButtonGroup(this);
  use->addButton(RdBtn_Current);
  use->addButton(RdBtn_Set);
  RdBtn_Current->setChecked(true);
  auto *choice = new QHBoxLayout;
  choice->addWidget(RdBtn_Current);
  choice->addWidget(RdBtn_Set);
  choice->addStretch(1);
  l->addLayout(choice);

  Panel_DNS = Named(new QWidget(this), "Panel_DNS");
  Panel_DNS->setEnabled(false);
  auto *p = new QGridLayout(Panel_DNS);
  p->setContentsMargins(20, 0, 0, 0);
  p->setVerticalSpacing(2);
  Memo_SettingTip = Memo(Panel_DNS, "Memo_SettingTip",
                         QStringLiteral("The following three settings are applied to all connections with TCP/IP "
                                        "enabled. For resolution of unqualified names."),
                         36);
  RdBtn_Primary = Named(new QRadioButton(QStringLiteral("Append &primary and connection specific DNS suffixes"), Panel_DNS),
                        "RdBtn_Primary");
  ChkBx_AppParentSuffix = Named(
      new QCheckBox(QStringLiteral("Append parent suffi&xes of the primary DNS suffix"), Panel_DNS), "ChkBx_AppParentSuffix");
  ChkBx_AppParentSuffix->setChecked(true);
  RdBtn_DNSSuffixesList =
      Named(new QRadioButton(QStringLiteral("Append these DNS &suffixes (in order):"), Panel_DNS), "RdBtn_DNSSuffixesList");
  auto *append = new QButtonGroup(this);
  append->addButton(RdBtn_Primary);
  append->addButton(RdBtn_DNSSuffixesList);
  RdBtn_Primary->setChecked(true);
  GrpBx_Suffixes = Named(new QGroupBox(Panel_DNS), "GrpBx_Suffixes");
  GrpBx_Suffixes->setEnabled(false);
  auto *gs = new QGridLayout(GrpBx_Suffixes);
  gs->setContentsMargins(6, 4, 6, 4);
  LstBx_DNSSuffixes = Named(new QListWidget(GrpBx_Suffixes), "LstBx_DNSSuffixes");
  LstBx_DNSSuffixes->setFixedHeight(70);
  BitBtn_Up = Named(new QToolButton(GrpBx_Suffixes), "BitBtn_Up");
  BitBtn_Up->setArrowType(Qt::UpArrow);
  BitBtn_Down = Named(new QToolButton(GrpBx_Suffixes), "BitBtn_Down");
  BitBtn_Down->setArrowType(Qt::DownArrow);
  LstBx_DNSSuffixes->setAccessibleName(QStringLiteral("DNS suffixes"));
  BitBtn_Up->setAccessibleName(QStringLiteral("Move up"));
  BitBtn_Down->setAccessibleName(QStringLiteral("Move down"));
  Button_Add = Named(new QPushButton(QStringLiteral("&Add..."), GrpBx_Suffixes), "Button_Add");
  Button_Edit = Named(new QPushButton(QStringLiteral("&Edit..."), GrpBx_Suffixes), "Button_Edit");
  Button_Remove = Named(new QPushButton(QStringLiteral("Remo&ve"), GrpBx_Suffixes), "Button_Remove");
  for (QWidget *w : std::initializer_list<QWidget *>{BitBtn_Up, BitBtn_Down, Button_Add, Button_Edit, Button_Remove})
    w->setEnabled(false);
  gs->addWidget(LstBx_DNSSuffixes, 0, 0, 2, 3);
  gs->addWidget(BitBtn_Up, 0, 3);
  gs->addWidget(BitBtn_Down, 1, 3);
  gs->addWidget(Button_Add, 2, 0);
  gs->addWidget(Button_Edit, 2, 1);
  gs->addWidget(Button_Remove, 2, 2);
  Label_DNSSuffix = Named(new QLabel(QStringLiteral("Connection specific DNS suffix:"), Panel_DNS), "Label_DNSSuffix");
  Edit_DNSSuffix = Named(new QLineEdit(Panel_DNS), "Edit_DNSSuffix");
  Edit_DNSSuffix->setMaxLength(64);
  Label_DNSSuffix->setBuddy(Edit_DNSSuffix);
  ChkBx_Register =
      Named(new QCheckBox(QStringLiteral("&Register this connection's addresses in DNS"), Panel_DNS), "ChkBx_Register");
  ChkBx_UseThisSuffix = Named(
      new QCheckBox(QStringLiteral("Use this connection's DNS suffix in DNS registration"), Panel_DNS), "ChkBx_UseThisSuffix");
  // Their values travel between profile and page; the user cannot change them.
  ChkBx_AppParentSuffix->hide();
  ChkBx_Register->hide();
  ChkBx_UseThisSuffix->hide();
  p->addWidget(Memo_SettingTip, 0, 0, 1, 2);
  p->addWidget(RdBtn_Primary, 1, 0, 1, 2);
  p->addWidget(ChkBx_AppParentSuffix, 2, 0, 1, 2);
  p->addWidget(RdBtn_DNSSuffixesList, 3, 0, 1, 2);
  p->addWidget(GrpBx_Suffixes, 4, 0, 1, 2);
  auto *suffix = new QHBoxLayout;
  suffix->addWidget(Label_DNSSuffix);
  suffix->addWidget(Edit_DNSSuffix, 1);
  p->addLayout(suffix, 5, 0, 1, 2);
  p->addWidget(ChkBx_Register, 6, 0, 1, 2);
  p->addWidget(ChkBx_UseThisSuffix, 7, 0, 1, 2);
  p->setColumnStretch(1, 1);
  l->addWidget(Panel_DNS, 1);
  Label_Tip = Named(new QLabel(QStringLiteral("* Obtain this information from your system administrator or Internet "
                                              "Service Provider (ISP)"),
                               this),
                    "Label_Tip");
  l->addWidget(Label_Tip);

  // The choice, not the click: an accessibility toggle or the arrow keys
  // change it too. Each handler runs when its button becomes checked.
  OnChecked(RdBtn_Current, this, &TFrame_AdvDNS::RdBtn_CurrentClick);
  OnChecked(RdBtn_Set, this, &TFrame_AdvDNS::RdBtn_SetClick);
  OnChecked(RdBtn_Primary, this, &TFrame_AdvDNS::RdBtn_PrimaryClick);
  OnChecked(RdBtn_DNSSuffixesList, this, &TFrame_AdvDNS::RdBtn_DNSSuffixesListClick);
  connect(LstBx_DNSSuffixes, &QListWidget::itemClicked, this, &TFrame_AdvDNS::LstBx_DNSSuffixesClick);
  connect(LstBx_DNSSuffixes, &QListWidget::currentRowChanged, this, &TFrame_AdvDNS::UpdateSuffixButtons);
  connect(BitBtn_Up, &QToolButton::clicked, this, &TFrame_AdvDNS::BitBtn_UpClick);
  connect(BitBtn_Down, &QToolButton::clicked, this, &TFrame_AdvDNS::BitBtn_DownClick);
  connect(Button_Add, &QPushButton::clicked, this, &TFrame_AdvDNS::Button_AddClick);
  connect(Button_Edit, &QPushButton::clicked, this, &TFrame_AdvDNS::Button_EditClick);
  connect(Button_Remove, &QPushButton::clicked, this, &TFrame_AdvDNS::Button_RemoveClick);
}

void TFrame_AdvDNS::RdBtn_CurrentClick() {
  // What was changed on this page and not stored is dropped.
  LoadFromProfile();
  Panel_DNS->setEnabled(false);
}

void TFrame_AdvDNS::RdBtn_SetClick() {
  Panel_DNS->setEnabled(true);
}

void TFrame_AdvDNS::RdBtn_PrimaryClick() {
  ChkBx_AppParentSuffix->setEnabled(true);
  GrpBx_Suffixes->setEnabled(false);
}

void TFrame_AdvDNS::RdBtn_DNSSuffixesListClick() {
  GrpBx_Suffixes->setEnabled(true);
  ChkBx_AppParentSuffix->setEnabled(false);
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::UpdateSuffixButtons() {
  const int n = LstBx_DNSSuffixes->count();
  QListWidgetItem *cur = LstBx_DNSSuffixes->currentItem();
  const int i = cur && cur->isSelected() ? LstBx_DNSSuffixes->currentRow() : -1;
  BitBtn_Down->setEnabled(i >= 0 && i < n - 1);
  BitBtn_Up->setEnabled(i > 0);
  Button_Add->setEnabled(n < LM_MAX_DNS);
  Button_Edit->setEnabled(i >= 0);
  Button_Remove->setEnabled(i >= 0);
  LstBx_DNSSuffixes->setEnabled(n > 0);
}

void TFrame_AdvDNS::LstBx_DNSSuffixesClick() {
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::BitBtn_UpClick() {
  MoveListBoxItemUp(LstBx_DNSSuffixes, LstBx_DNSSuffixes->currentRow());
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::BitBtn_DownClick() {
  MoveListBoxItemDown(LstBx_DNSSuffixes, LstBx_DNSSuffixes->currentRow());
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::Button_AddClick() {
  if (LstBx_DNSSuffixes->count() >= LM_MAX_DNS) return;
  auto dlg = std::make_unique<TForm_DNSSuffixDialog>(this);
  if (dlg->exec() == QDialog::Accepted) LstBx_DNSSuffixes->addItem(dlg->Edit_DNSSuffix->text());
  dlg.reset();
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::Button_EditClick() {
  QListWidgetItem *item = LstBx_DNSSuffixes->currentItem();
  if (!item) return;
  auto dlg = std::make_unique<TForm_DNSSuffixDialog>(this);
  dlg->Edit_DNSSuffix->setText(item->text());
  if (dlg->exec() == QDialog::Accepted) item->setText(dlg->Edit_DNSSuffix->text());
  dlg.reset();
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::Button_RemoveClick() {
  const int i = LstBx_DNSSuffixes->currentRow();
  if (i < 0) return;
  delete LstBx_DNSSuffixes->takeItem(i);
  UpdateSuffixButtons();
}

void TFrame_AdvDNS::LoadFromProfile() {
  if (!Profile) return;
  const LocationProfile &p = *Profile;
  ChkBx_AppParentSuffix->setChecked(p.AppendParentSuffixes != 0);
  ChkBx_Register->setChecked(p.RegisterInDns != 0);
  ChkBx_UseThisSuffix->setChecked(p.UseSuffixInRegistration != 0);
  LstBx_DNSSuffixes->clear();
  const int count = std::min<int>(p.DnsSuffixCount, LM_MAX_DNS);
  for (int i = 0; i < count; ++i)
    LstBx_DNSSuffixes->addItem(FieldText(p.DnsSuffixes[i]));
  Edit_DNSSuffix->setText(FieldText(p.ConnectionDnsSuffix));
  if (p.AppendPrimarySuffixes == 1) {
    RdBtn_Primary->setChecked(true);
    RdBtn_PrimaryClick();
  } else {
    RdBtn_DNSSuffixesList->setChecked(true);
    RdBtn_DNSSuffixesListClick();
  }
  UpdateSuffixButtons();
}

bool TFrame_AdvDNS::StoreToProfile() {
  if (!Profile) return true;
  LocationProfile &p = *Profile;
  p.AppendPrimarySuffixes = RdBtn_Primary->isChecked() ? 1 : 0;
  p.AppendParentSuffixes = ChkBx_AppParentSuffix->isChecked() ? 1 : 0;
  const int count = std::min(LstBx_DNSSuffixes->count(), LM_MAX_DNS);
  p.DnsSuffixCount = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i)
    SetSlot(p.DnsSuffixes[i], LstBx_DNSSuffixes->item(i)->text());
  SetSlot(p.ConnectionDnsSuffix, Edit_DNSSuffix->text());
  p.RegisterInDns = ChkBx_Register->isChecked() ? 1 : 0;
  p.UseSuffixInRegistration = ChkBx_UseThisSuffix->isChecked() ? 1 : 0;
  return true;
}

uint8_t TFrame_AdvDNS::NextPage() {
  if (!Profile) return TForm_ProfileCreate::PageBrowser;
  if (Profile->LinkType == LINK_ETHERNET || (Profile->LinkType != LINK_WIRELESS && !IsWirelessPresent()))
    return TForm_ProfileCreate::PageBrowser;
  return TForm_ProfileCreate::PageWireless;
}

uint8_t TFrame_AdvDNS::PrevPage() {
  return TForm_ProfileCreate::PageTCPIP;
}
