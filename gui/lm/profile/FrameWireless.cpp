#include "FrameWireless.h"

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstring>

#include "FCopyWireless.h"
#include "FDlg80211pas.h"
#include "FDlgWPA.h"
#include "FDlgWirelessKeys.h"
#include "FFindWireless.h"
#include "FProfileCreate.h"
#include "FrameWEP.h"
#include "URadio.h"
#include "UNames.h"
#include "UService.h"
#include "common/fields.h"

namespace {

// A choice set from code: an index outside the list leaves the choice.
void SetChoice(QComboBox *box, int index) {
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

// The comment of the wired-network entry an access point taken from the
// scan becomes.
const char *const kTakenAccessPoint = "create new profile";

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

} // namespace

std::string ScanAddressToMac(const std::string &address) {
  std::string mac;
  for (char c : address) {
    if (c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    mac += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return mac.size() == 12 ? mac : std::string();
}

TFrame_Wireless::TFrame_Wireless(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Wireless"));

  Label_LeftTip =
      NewLabel(this, "Label_LeftTip",
               QStringLiteral("Enter the following values for your Wireless Network Connection"));
  Label_LeftTip->setWordWrap(true);
  Label_SSID = NewLabel(this, "Label_SSID", QStringLiteral("Network Name(SSID)"));
  Edit_SSID = new QLineEdit(this);
  Edit_SSID->setObjectName(QStringLiteral("Edit_SSID"));
  Edit_SSID->setMaxLength(127);
  LimitNameEdit(Edit_SSID, LM_NAME_LEN - 1); // the field's limit is in bytes
  Label_SSID->setBuddy(Edit_SSID);
  Label_Tip1 = NewLabel(this, "Label_Tip1",
                        QStringLiteral("*Enter the name of the Network that you want to join:"));
  Label_Tip1->setWordWrap(true);
  Button_Find = new QPushButton(QStringLiteral("&Find Network ..."), this);
  Button_Find->setObjectName(QStringLiteral("Button_Find"));
  Button_Copy = new QPushButton(QStringLiteral("Copy Wireless &LAN settings..."), this);
  Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
  Label_ConType = NewLabel(this, "Label_ConType", QStringLiteral("Connection Type:"));
  CmbBx_ConnectionType = new QComboBox(this);
  Label_ConType->setBuddy(CmbBx_ConnectionType);
  CmbBx_ConnectionType->setObjectName(QStringLiteral("CmbBx_ConnectionType"));
  CmbBx_ConnectionType->addItems(
      {QStringLiteral("Access Point"), QStringLiteral("Peer-to-peer(ad_hoc)")});
  Label_P2PChannel = NewLabel(this, "Label_P2PChannel", QStringLiteral("Peer-to-Peer Channel:"));
  CmbBx_P2PChannel = new QComboBox(this);
  Label_P2PChannel->setBuddy(CmbBx_P2PChannel);
  CmbBx_P2PChannel->setObjectName(QStringLiteral("CmbBx_P2PChannel"));
  for (int c = 1; c <= 11; ++c)
    CmbBx_P2PChannel->addItem(QString::number(c));
  Label7 = NewLabel(this, "Label7",
                    QStringLiteral("* Consult your network administrator or home gateway "
                                   "documentation to determine the correct settings for Network "
                                   "name"));
  Label7->setWordWrap(true);

  Panel_KeySettings = new QFrame(this);
  Panel_KeySettings->setObjectName(QStringLiteral("Panel_KeySettings"));
  Panel_KeySettings->setFrameShape(QFrame::StyledPanel);
  Label_RightTip = NewLabel(Panel_KeySettings, "Label_RightTip",
                            QStringLiteral("Enter your Wireless Key Settings:"));
  Label_Encryption =
      NewLabel(Panel_KeySettings, "Label_Encryption", QStringLiteral("Data Encryption:"));
  CmbBx_Encryption = new QComboBox(Panel_KeySettings);
  Label_Encryption->setBuddy(CmbBx_Encryption);
  CmbBx_Encryption->setObjectName(QStringLiteral("CmbBx_Encryption"));
  Btn_EncryptionSetting = new QPushButton(QStringLiteral("&Encryption Setting"), Panel_KeySettings);
  Btn_EncryptionSetting->setObjectName(QStringLiteral("Btn_EncryptionSetting"));
  auto *right = new QVBoxLayout(Panel_KeySettings);
  right->addWidget(Label_RightTip);
  right->addSpacing(8);
  right->addWidget(Label_Encryption);
  right->addWidget(CmbBx_Encryption);
  right->addSpacing(8);
  right->addWidget(Btn_EncryptionSetting, 0, Qt::AlignLeft);
  right->addStretch(1);

  auto *left = new QGridLayout;
  left->setVerticalSpacing(8);
  left->addWidget(Label_LeftTip, 0, 0, 1, 2);
  left->addWidget(Label_SSID, 1, 0, 1, 2);
  left->addWidget(Edit_SSID, 2, 0, 1, 2);
  left->addWidget(Label_Tip1, 3, 0, 1, 2);
  auto *finders = new QHBoxLayout;
  finders->addWidget(Button_Find);
  finders->addWidget(Button_Copy);
  finders->addStretch(1);
  left->addLayout(finders, 4, 0, 1, 2);
  left->addWidget(Label_ConType, 5, 0);
  left->addWidget(CmbBx_ConnectionType, 5, 1);
  left->addWidget(Label_P2PChannel, 6, 0);
  left->addWidget(CmbBx_P2PChannel, 6, 1);
  left->addWidget(Label7, 7, 0, 1, 2);
  left->setRowStretch(8, 1);
  left->setColumnStretch(1, 1);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->setSpacing(16);
  layout->addLayout(left, 3);
  layout->addWidget(Panel_KeySettings, 2);

  connect(CmbBx_ConnectionType, &QComboBox::activated, this,
          &TFrame_Wireless::CmbBx_ConnectionTypeChange);
  connect(CmbBx_Encryption, &QComboBox::activated, this, &TFrame_Wireless::CmbBx_EncryptionChange);
  connect(Btn_EncryptionSetting, &QPushButton::clicked, this,
          &TFrame_Wireless::Btn_EncryptionSettingClick);
  connect(Button_Find, &QPushButton::clicked, this, &TFrame_Wireless::Button_FindClick);
  connect(Button_Copy, &QPushButton::clicked, this, &TFrame_Wireless::Button_CopyClick);
  CmbBx_ConnectionTypeChange();
  CmbBx_EncryptionChange();
}

void TFrame_Wireless::CmbBx_ConnectionTypeChange() {
  const bool p2p = CmbBx_ConnectionType->currentIndex() == 1;
  CmbBx_P2PChannel->setVisible(p2p);
  Label_P2PChannel->setVisible(p2p);
  CmbBx_Encryption->clear();
  CmbBx_Encryption->addItems({QStringLiteral("none"), QStringLiteral("WEP")});
  if (!p2p) CmbBx_Encryption->addItems({QStringLiteral("WPA-PSK"), QStringLiteral("IEEE 802.1x")});
  CmbBx_Encryption->setCurrentIndex(0);
}

void TFrame_Wireless::CmbBx_EncryptionChange() {
  Btn_EncryptionSetting->setEnabled(CmbBx_Encryption->currentIndex() > EncNone);
}

void TFrame_Wireless::SelectEncryptionForMode(uint32_t mode) {
  if (mode <= SEC_WEP128)
    SetChoice(CmbBx_Encryption, EncWEP);
  else if (mode <= SEC_WPA2_PSK)
    SetChoice(CmbBx_Encryption, EncWPA);
  else if (mode <= SEC_8021X_WPA2)
    SetChoice(CmbBx_Encryption, Enc8021X);
  else if (mode == SEC_NONE)
    SetChoice(CmbBx_Encryption, EncNone);
}

void TFrame_Wireless::Btn_EncryptionSettingClick() {
  if (!InEditor || !Profile) return;
  switch (CmbBx_Encryption->currentIndex()) {
  case EncWEP:
    if (Form_WEP) Form_WEP->Execute(Profile, InEditor);
    break;
  case EncWPA:
    if (Form_WPA) Form_WPA->Execute(Profile, InEditor);
    break;
  case Enc8021X:
    if (Form_80211) Form_80211->Execute(Profile, InEditor);
    break;
  default:
    break;
  }
}

void TFrame_Wireless::Button_FindClick() {
  if (!ConfirmWirelessRadioOn() || !Form_FindWireless) return;
  Form_FindWireless->SetSelectMode(true);
  const int result = Form_FindWireless->exec();
  const AccessPointEntry *e = Form_FindWireless->SelectedEntry();
  Form_FindWireless->SetSelectMode(false);
  if (result == QDialog::Accepted && e) TakeAccessPoint(*e);
}

void TFrame_Wireless::TakeAccessPoint(const AccessPointEntry &e) {
  ShowSsid(lm_get_text(e.Essid));
  if (!Profile) return;
  // The page's own store replaces the channel with its channel choice.
  Profile->AdHocChannel = e.Channel;
  // The wired networks the profile has learnt stay: only a profile without
  // any (or holding just an access point taken here before) takes the
  // access point as its one entry.
  const MacEntry &first = Profile->MacEntries[0];
  const bool takenBefore =
      Profile->MacCount == 1 && lm_get_text(first.Comment) == kTakenAccessPoint;
  if (Profile->MacCount != 0 && !takenBefore) return;
  Profile->MacCount = 1;
  MacEntry &m = Profile->MacEntries[0];
  std::memset(&m, 0, sizeof m);
  // The 16-byte field keeps the twelve hex digits the switching compares.
  lm_set_text(m.Mac, ScanAddressToMac(lm_get_text(e.Address)));
  lm_set_text(m.SavedDate,
              NameBytes(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
  lm_set_text(m.Comment, kTakenAccessPoint);
}

void TFrame_Wireless::Button_CopyClick() {
  TForm_ProfileCreate *wizard = Wizard();
  if (wizard) wizard->Button_Next->setEnabled(false);
  if (Form_CopyWireless && Form_CopyWireless->exec() == QDialog::Accepted) {
    LocationProfile copied;
    std::memset(&copied, 0, sizeof copied);
    Form_CopyWireless->CopiedInto(copied);
    ShowSsid(lm_get_text(copied.Ssid));
    SetChoice(CmbBx_ConnectionType, static_cast<int>(copied.ConnectionType));
    SetChoice(CmbBx_P2PChannel, copied.AdHocChannel - 1);
    SelectEncryptionForMode(copied.SecurityMode);
    CmbBx_EncryptionChange();
    // The copied security reaches the profile, so that whichever security
    // page (or editor dialog) comes next shows and stores it.
    if (Profile) Form_CopyWireless->CopiedInto(*Profile);
    TFrame_WEP *wep = wizard ? wizard->Frame_WEP : (Form_WEP ? Form_WEP->Frame_WEP : nullptr);
    if (wep) wep->LoadFromWirelessBlock(Form_CopyWireless->CopiedWireless);
  }
  if (wizard) wizard->Button_Next->setEnabled(true);
}

void TFrame_Wireless::ShowSsid(const std::string &bytes) {
  m_shownSsid = bytes;
  Edit_SSID->setText(NameText(bytes));
}

void TFrame_Wireless::LoadFromProfile() {
  if (!Profile) return;
  CmbBx_ConnectionTypeChange();
  m_usable = IsWirelessPresent() && Profile->LinkType != LINK_ETHERNET;
  setEnabled(m_usable);
  Btn_EncryptionSetting->setVisible(InEditor != 0);
  TForm_ProfileCreate *wizard = Wizard();
  if (wizard && wizard->isVisible() && isVisible() && isEnabled()) Edit_SSID->setFocus();
  ShowSsid(lm_get_text(Profile->Ssid));
  SetChoice(CmbBx_ConnectionType, static_cast<int>(Profile->ConnectionType));
  CmbBx_ConnectionTypeChange();
  SetChoice(CmbBx_P2PChannel, Profile->AdHocChannel - 1);
  if (Profile->DataEncryption != ENC_NONE)
    SelectEncryptionForMode(Profile->SecurityMode);
  else
    SetChoice(CmbBx_Encryption, EncNone);
  CmbBx_EncryptionChange();
}

bool TFrame_Wireless::StoreToProfile() {
  // A disabled page (Ethernet only, no radio) was not edited: it writes
  // nothing, so the record keeps its wireless settings byte for byte.
  if (!Profile || !m_usable) return true;
  lm_set_text(Profile->Ssid, EditedName(Edit_SSID->text(), m_shownSsid, LM_NAME_LEN - 1));
  Profile->ConnectionType =
      static_cast<uint32_t>(std::max(0, CmbBx_ConnectionType->currentIndex()));
  Profile->AdHocChannel = static_cast<uint8_t>(CmbBx_P2PChannel->currentIndex() + 1);
  if (CmbBx_Encryption->currentIndex() == EncNone) {
    Profile->DataEncryption = ENC_NONE;
    // What the daemon reads: without it the security chosen before would
    // still be applied.
    Profile->SecurityMode = SEC_NONE;
  }
  return true;
}

uint8_t TFrame_Wireless::NextPage() {
  const uint8_t capture = Capture();
  const bool vpn = Profile && Profile->VpnEnabled;
  switch (CmbBx_Encryption->currentIndex()) {
  case EncNone:
    if (capture) return vpn ? TForm_ProfileCreate::PageVPN : TForm_ProfileCreate::PageSummary;
    return TForm_ProfileCreate::PageBrowser;
  case EncWEP:
    return TForm_ProfileCreate::PageWEP;
  case EncWPA:
    return TForm_ProfileCreate::PageWPA;
  case Enc8021X:
    return TForm_ProfileCreate::Page80211;
  default:
    return TForm_ProfileCreate::PageName;
  }
}

uint8_t TFrame_Wireless::PrevPage() {
  return Capture() ? TForm_ProfileCreate::PageAdapter : TForm_ProfileCreate::PageDNS;
}

// The page after a security page (WPA, 802.1x, WEP).
uint8_t SecurityPageNext(const TFrame_InforBasic &page) {
  if (!page.Capture()) return TForm_ProfileCreate::PageBrowser;
  return page.Profile && page.Profile->VpnEnabled ? TForm_ProfileCreate::PageVPN
                                                  : TForm_ProfileCreate::PageSummary;
}
