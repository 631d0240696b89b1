#include "FrameTCP_IP.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "FDlgIPAddress.h"
#include "FProfileCreate.h"
#include "FrameIPControl.h"
#include "QIPMaskEdit.h"
#include "UListMove.h"
#include "UMessage.h"
#include "UService.h"

namespace {
template <class T> T *Named(T *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}
} // namespace

TFrame_TCP_IP::TFrame_TCP_IP(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_TCP_IP"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(8, 4, 8, 2);
  l->setSpacing(4);
  Memo_Tip = Named(new QPlainTextEdit(QStringLiteral("Your current network settings are shown below and may not need "
                                                     "to be changed. If you need to change your network settings, "
                                                     "enter those settings below."),
                                      this),
                   "Memo_Tip");
  Memo_Tip->setReadOnly(true);
  Memo_Tip->setFrameShape(QFrame::NoFrame);
  Memo_Tip->setFixedHeight(40);
  Memo_Tip->viewport()->setAutoFillBackground(false);
  Memo_Tip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->addWidget(Memo_Tip);

  auto *panels = new QHBoxLayout;
  panels->setSpacing(12);
  // Address.
  Panel_IP = Named(new QWidget(this), "Panel_IP");
  auto *pi = new QVBoxLayout(Panel_IP);
  pi->setContentsMargins(0, 0, 0, 0);
  RdBtn_ObtainIP = Named(new QRadioButton(QStringLiteral("&Obtain an IP address automatically"), Panel_IP),
                         "RdBtn_ObtainIP");
  RdBtn_SetIP = Named(new QRadioButton(QStringLiteral("U&se the following IP address"), Panel_IP), "RdBtn_SetIP");
  auto *ipGroup = new QButtonGroup(this);
  ipGroup->addButton(RdBtn_ObtainIP);
  ipGroup->addButton(RdBtn_SetIP);
  RdBtn_ObtainIP->setChecked(true);
  GrpBx_IP = Named(new QGroupBox(Panel_IP), "GrpBx_IP");
  auto *gi = new QGridLayout(GrpBx_IP);
  Label_IP = Named(new QLabel(QStringLiteral("IP address:"), GrpBx_IP), "Label_IP");
  Label_NetMask = Named(new QLabel(QStringLiteral("Subnet mask:"), GrpBx_IP), "Label_NetMask");
  Label_Gateway = Named(new QLabel(QStringLiteral("Default gateway:"), GrpBx_IP), "Label_Gateway");
  Frame_IP = Named(new TFrame_IPControl(GrpBx_IP), "Frame_IP");
  Frame_NetMask = Named(new TFrame_IPControl(GrpBx_IP), "Frame_NetMask");
  Frame_Gateway = Named(new TFrame_IPControl(GrpBx_IP), "Frame_Gateway");
  gi->addWidget(Label_IP, 0, 0);
  Frame_IP->SetCaption(Label_IP);
  Frame_NetMask->SetCaption(Label_NetMask);
  Frame_Gateway->SetCaption(Label_Gateway);
  gi->addWidget(Frame_IP, 0, 1);
  gi->addWidget(Label_NetMask, 1, 0);
  gi->addWidget(Frame_NetMask, 1, 1);
  gi->addWidget(Label_Gateway, 2, 0);
  gi->addWidget(Frame_Gateway, 2, 1);
  gi->setColumnStretch(2, 1);
  gi->setRowStretch(3, 1);
  pi->addWidget(RdBtn_ObtainIP);
  pi->addWidget(RdBtn_SetIP);
  pi->addWidget(GrpBx_IP, 1);
  panels->addWidget(Panel_IP, 1);

  // DNS servers.
  Panel_DNS = Named(new QWidget(this), "Panel_DNS");
  auto *pd = new QVBoxLayout(Panel_DNS);
  pd->setContentsMargins(0, 0, 0, 0);
  RdBtn_ObtainDNS = Named(new QRadioButton(QStringLiteral("Obtain DNS server address auto&matically"), Panel_DNS),
                          "RdBtn_ObtainDNS");
  RdBtn_SetDNS =
      Named(new QRadioButton(QStringLiteral("Use &the following DNS server address"), Panel_DNS), "RdBtn_SetDNS");
  auto *dnsGroup = new QButtonGroup(this);
  dnsGroup->addButton(RdBtn_ObtainDNS);
  dnsGroup->addButton(RdBtn_SetDNS);
  RdBtn_ObtainDNS->setChecked(true);
  GrpBx_DNS = Named(new QGroupBox(Panel_DNS), "GrpBx_DNS");
  auto *gd = new QGridLayout(GrpBx_DNS);
  Label_DNSTip = Named(new QLabel(QStringLiteral("DNS server address, in order of user:"), GrpBx_DNS), "Label_DNSTip");
  LstBx_DNS = Named(new QListWidget(GrpBx_DNS), "LstBx_DNS");
  LstBx_DNS->setFixedHeight(84);
  BitBtn_Up = Named(new QToolButton(GrpBx_DNS), "BitBtn_Up");
  BitBtn_Up->setArrowType(Qt::UpArrow);
  BitBtn_Down = Named(new QToolButton(GrpBx_DNS), "BitBtn_Down");
  BitBtn_Down->setArrowType(Qt::DownArrow);
  Label_DNSTip->setBuddy(LstBx_DNS);
  LstBx_DNS->setAccessibleName(QStringLiteral("DNS server addresses, in order of use"));
  BitBtn_Up->setAccessibleName(QStringLiteral("Move up"));
  BitBtn_Down->setAccessibleName(QStringLiteral("Move down"));
  BitBtn_Up->setEnabled(false);
  BitBtn_Down->setEnabled(false);
  Button_Add = Named(new QPushButton(QStringLiteral("&Add..."), GrpBx_DNS), "Button_Add");
  Button_Edit = Named(new QPushButton(QStringLiteral("&Edit..."), GrpBx_DNS), "Button_Edit");
  Button_Remove = Named(new QPushButton(QStringLiteral("Remo&ve"), GrpBx_DNS), "Button_Remove");
  gd->addWidget(Label_DNSTip, 0, 0, 1, 4);
  gd->addWidget(LstBx_DNS, 1, 0, 2, 3);
  gd->addWidget(BitBtn_Up, 1, 3);
  gd->addWidget(BitBtn_Down, 2, 3);
  gd->addWidget(Button_Add, 3, 0);
  gd->addWidget(Button_Edit, 3, 1);
  gd->addWidget(Button_Remove, 3, 2);
  gd->setRowStretch(4, 1);
  pd->addWidget(RdBtn_ObtainDNS);
  pd->addWidget(RdBtn_SetDNS);
  pd->addWidget(GrpBx_DNS, 1);
  panels->addWidget(Panel_DNS, 1);
  l->addLayout(panels, 1);

  Label_Tip = Named(new QLabel(QStringLiteral("* Obtain this information from your system adminstrator or Internet "
                                              "Service Provider (ISP) "),
                               this),
                    "Label_Tip");
  l->addWidget(Label_Tip);

  // The choice, not the click: an accessibility toggle or the arrow keys
  // change it too. Each handler runs when its button becomes checked.
  OnChecked(RdBtn_ObtainIP, this, &TFrame_TCP_IP::RdBtn_ObtainIPClick);
  OnChecked(RdBtn_SetIP, this, &TFrame_TCP_IP::RdBtn_SetIPClick);
  OnChecked(RdBtn_ObtainDNS, this, &TFrame_TCP_IP::RdBtn_ObtainDNSClick);
  OnChecked(RdBtn_SetDNS, this, &TFrame_TCP_IP::RdBtn_SetDNSClick);
  connect(LstBx_DNS, &QListWidget::itemClicked, this, &TFrame_TCP_IP::LstBx_DNSClick);
  connect(LstBx_DNS, &QListWidget::currentRowChanged, this, &TFrame_TCP_IP::UpdateDnsButtons);
  connect(BitBtn_Up, &QToolButton::clicked, this, &TFrame_TCP_IP::BitBtn_UpClick);
  connect(BitBtn_Down, &QToolButton::clicked, this, &TFrame_TCP_IP::BitBtn_DownClick);
  connect(Button_Add, &QPushButton::clicked, this, &TFrame_TCP_IP::Button_AddClick);
  connect(Button_Edit, &QPushButton::clicked, this, &TFrame_TCP_IP::Button_EditClick);
  connect(Button_Remove, &QPushButton::clicked, this, &TFrame_TCP_IP::Button_RemoveClick);
  connect(Frame_IP, &TFrame_IPControl::Exit, this, &TFrame_TCP_IP::Frame_IPExit);
  RdBtn_ObtainIPClick();
  RdBtn_ObtainDNSClick();
}

void TFrame_TCP_IP::RdBtn_ObtainIPClick() {
  GrpBx_IP->setEnabled(false);
}

void TFrame_TCP_IP::RdBtn_SetIPClick() {
  GrpBx_IP->setEnabled(true);
  // A fixed address always comes with fixed DNS servers.
  RdBtn_SetDNS->setChecked(true);
  RdBtn_SetDNSClick();
}

void TFrame_TCP_IP::RdBtn_ObtainDNSClick() {
  GrpBx_DNS->setEnabled(false);
}

void TFrame_TCP_IP::RdBtn_SetDNSClick() {
  GrpBx_DNS->setEnabled(true);
  UpdateDnsButtons();
}

void TFrame_TCP_IP::UpdateDnsButtons() {
  const int n = LstBx_DNS->count();
  const int i = LstBx_DNS->currentItem() && LstBx_DNS->currentItem()->isSelected() ? LstBx_DNS->currentRow() : -1;
  BitBtn_Down->setEnabled(i >= 0 && i < n - 1);
  BitBtn_Up->setEnabled(i > 0);
  Button_Add->setEnabled(n < LM_MAX_DNS);
  Button_Edit->setEnabled(i >= 0);
  Button_Remove->setEnabled(i >= 0);
}

void TFrame_TCP_IP::LstBx_DNSClick() {
  UpdateDnsButtons();
}

void TFrame_TCP_IP::BitBtn_UpClick() {
  MoveListBoxItemUp(LstBx_DNS, LstBx_DNS->currentRow());
  UpdateDnsButtons();
}

void TFrame_TCP_IP::BitBtn_DownClick() {
  MoveListBoxItemDown(LstBx_DNS, LstBx_DNS->currentRow());
  UpdateDnsButtons();
}

void TFrame_TCP_IP::Button_AddClick() {
  if (LstBx_DNS->count() >= LM_MAX_DNS) return;
  auto dlg = std::make_unique<TForm_IPDialog>(this);
  if (dlg->exec() == QDialog::Accepted) LstBx_DNS->addItem(dlg->GetAddressText());
  dlg.reset();
  UpdateDnsButtons();
}

void TFrame_TCP_IP::Button_EditClick() {
  QListWidgetItem *item = LstBx_DNS->currentItem();
  if (!item) return;
  auto dlg = std::make_unique<TForm_IPDialog>(this);
  uint8_t octets[4];
  StrToIp(item->text().toStdString(), octets);
  dlg->SetAddress(octets);
  if (dlg->exec() == QDialog::Accepted) item->setText(dlg->GetAddressText());
}

void TFrame_TCP_IP::Button_RemoveClick() {
  const int i = LstBx_DNS->currentRow();
  if (i >= 0) delete LstBx_DNS->takeItem(i);
  UpdateDnsButtons();
}

void TFrame_TCP_IP::Frame_IPExit() {
  static const uint8_t mask[4] = {255, 255, 255, 0};
  Frame_NetMask->SetAddress(mask);
}

bool TFrame_TCP_IP::CheckValue(int v) {
  return v >= 0 && v <= 255;
}

bool TFrame_TCP_IP::CheckEdit(TIPMaskEdit *edit) {
  if (CheckValue(edit->Value)) return true;
  ShowMessage(QStringLiteral("The value is between 0 to 255 !"), MsgKind::Error);
  edit->setFocus();
  MessageShown = 1;
  return false;
}

bool TFrame_TCP_IP::CheckIP(TFrame_IPControl *address) {
  // Enabled within the page: the form around it may be disabled meanwhile.
  if (!Panel_IP->isEnabledTo(this) || !GrpBx_IP->isEnabledTo(this) || !address->isEnabledTo(this) ||
      address->IPMaskEdit1->isHidden())
    return true;
  if (MessageShown) {
    MessageShown = 0;
    return false;
  }
  for (int i = 0; i < 4; ++i)
    if (!CheckEdit(address->Octet(i))) return false;
  for (int i = 0; i < 4; ++i) {
    if (address->Octet(i)->Value != 0) {
      MessageShown = 0;
      return true;
    }
  }
  ShowMessage(QStringLiteral("IP can not be \"0.0.0.0\" !"), MsgKind::Error);
  address->IPMaskEdit1->setFocus();
  MessageShown = 1;
  return false;
}

void TFrame_TCP_IP::LoadFromProfile() {
  if (!Profile) return;
  const LocationProfile &p = *Profile;
  MessageShown = 0;
  if (p.UseDhcp == 1) {
    RdBtn_ObtainIP->setChecked(true);
    RdBtn_ObtainIPClick();
  } else {
    RdBtn_SetIP->setChecked(true);
    RdBtn_SetIPClick();
  }
  Frame_IP->SetAddress(p.IpAddress.b);
  Frame_NetMask->SetAddress(p.SubnetMask.b);
  Frame_Gateway->SetAddress(p.Gateway.b);
  // An automatic rule always obtains its address by DHCP.
  Panel_IP->setEnabled(p.LinkType != LINK_AUTO);
  LstBx_DNS->clear();
  const int count = std::min<int>(p.DnsCount, LM_MAX_DNS);
  for (int i = 0; i < count; ++i)
    LstBx_DNS->addItem(QString::fromStdString(IpToStr(p.DnsServers[i])));
  UpdateDnsButtons();
  if (p.AutoDns == 1) {
    RdBtn_ObtainDNS->setChecked(true);
    RdBtn_ObtainDNSClick();
  } else {
    RdBtn_SetDNS->setChecked(true);
    RdBtn_SetDNSClick();
  }
}

bool TFrame_TCP_IP::StoreToProfile() {
  if (!Profile) return true;
  LocationProfile &p = *Profile;
  p.UseDhcp = RdBtn_ObtainIP->isChecked() ? 1 : 0;
  p.AutoDns = RdBtn_ObtainDNS->isChecked() ? 1 : 0;
  const int count = std::min(LstBx_DNS->count(), LM_MAX_DNS);
  p.DnsCount = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i)
    StrToIp(LstBx_DNS->item(i)->text().toStdString(), p.DnsServers[i]);
  if (!CheckIP(Frame_IP) || !CheckIP(Frame_NetMask)) return false;
  Frame_IP->GetAddress(p.IpAddress.b);
  Frame_NetMask->GetAddress(p.SubnetMask.b);
  Frame_Gateway->GetAddress(p.Gateway.b);
  return true;
}

uint8_t TFrame_TCP_IP::NextPage() {
  return TForm_ProfileCreate::PageDNS;
}

uint8_t TFrame_TCP_IP::PrevPage() {
  return TForm_ProfileCreate::PageAdapter;
}
