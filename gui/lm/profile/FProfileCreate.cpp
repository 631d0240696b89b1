#include "FProfileCreate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

#include "FMain.h"
#include "Frame80211.h"
#include "FrameAdapter.h"
#include "FrameAdvDNS.h"
#include "FrameEditWPA.h"
#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameIPControl.h"
#include "FrameName.h"
#include "FrameSummary.h"
#include "FrameTCP_IP.h"
#include "FrameVPN.h"
#include "FrameWEP.h"
#include "FrameWireless.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UHelp.h"
#include "UService.h"

TForm_ProfileCreate *Form_ProfileCreate = nullptr;

const char *const TForm_ProfileCreate::PageHeadlines[PageCount] = {
    "Create New Location Profile Wizard",
    "Choose Your Switching Rule and Network Adapters",
    "Edit Your TCP/IP Settings",
    "Edit Your Advanced DNS Settings",
    "Edit Your Wireless Network Settings",
    "Edit Your WPA Settings",
    "Edit Your 80211 Settings",
    "Edit Your WEP Settings",
    "Edit Your Firefox Proxy Settings",
    "Edit Your Security Settings",
    "Edit Your VPN Settings",
    "Save Your Location Profile",
};

namespace {
QWidget *Sheet(QTabWidget *pc, const char *name, QWidget *page) {
  auto *sheet = new QWidget;
  sheet->setObjectName(QLatin1String(name));
  auto *l = new QVBoxLayout(sheet);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
  pc->addTab(sheet, QLatin1String(name));
  return sheet;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(90, 27);
  b->setAutoDefault(false);
  return b;
}
} // namespace

TForm_ProfileCreate::TForm_ProfileCreate(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileCreate"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QLatin1String(PageHeadlines[PageName]));
  Form_ProfileCreate = this;

  auto *body = new QVBoxLayout(Body());
  body->setContentsMargins(20, 8, 20, 8);
  body->setSpacing(6);
  PageControl = new QTabWidget(Body());
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setDocumentMode(true);
  body->addWidget(PageControl, 1);

  Frame_Name = new TFrame_Name;
  Frame_Adapter = new TFrame_Adapter;
  Frame_TCP_IP = new TFrame_TCP_IP;
  Frame_AdvDNS = new TFrame_AdvDNS;
  Frame_Wireless = new TFrame_Wireless;
  Frame_WPA = new TFrame_WPA;
  Frame_80211 = new TFrame_80211;
  Frame_WEP = new TFrame_WEP;
  Frame_FireFox = new TFrame_FireFox;
  Frame_Firewall = new TFrame_Firewall;
  Frame_VPN = new TFrame_VPN;
  Frame_Summary = new TFrame_Summary;
  TbSht_Name = Sheet(PageControl, "TbSht_Name", Frame_Name);
  TbSht_Adapter = Sheet(PageControl, "TbSht_Adapter", Frame_Adapter);
  TbSht_TCPIP = Sheet(PageControl, "TbSht_TCPIP", Frame_TCP_IP);
  TbSht_DNS = Sheet(PageControl, "TbSht_DNS", Frame_AdvDNS);
  TbSht_Wireless = Sheet(PageControl, "TbSht_Wireless", Frame_Wireless);
  Tbs_WPA = Sheet(PageControl, "Tbs_WPA", Frame_WPA);
  Tbs_80211 = Sheet(PageControl, "Tbs_80211", Frame_80211);
  TbSht_WEP = Sheet(PageControl, "TbSht_WEP", Frame_WEP);
  TbSht_Browser = Sheet(PageControl, "TbSht_Browser", Frame_FireFox);
  TbSht_Firewall = Sheet(PageControl, "TbSht_Firewall", Frame_Firewall);
  TbSht_VPN = Sheet(PageControl, "TbSht_VPN", Frame_VPN);
  TbSht_Summary = Sheet(PageControl, "TbSht_Summary", Frame_Summary);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  Button_Back = Button(Body(), "Button_Back", QStringLiteral("&Back"));
  Button_Next = Button(Body(), "Button_Next", QStringLiteral("&Next"));
  Button_Cancel = Button(Body(), "Button_Cancel", QStringLiteral("Cancel"));
  Button_Help = Button(Body(), "Button_Help", QStringLiteral("Help"));
  buttons->addWidget(Button_Back);
  buttons->addWidget(Button_Next);
  buttons->addSpacing(12);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_Help);
  body->addLayout(buttons);
  Button_Next->setDefault(true);

  connect(Button_Back, &QPushButton::clicked, this, &TForm_ProfileCreate::Button_BackClick);
  connect(Button_Next, &QPushButton::clicked, this, &TForm_ProfileCreate::Button_NextClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_ProfileCreate::Button_CancelClick);
  connect(Button_Help, &QPushButton::clicked, this, &TForm_ProfileCreate::Button_HelpClick);
  connect(PageControl, &QTabWidget::currentChanged, this, &TForm_ProfileCreate::PageControlChange);
  // The wizard gives some controls of its pages its own texts.
  Frame_Name->Label_Name->setText(QStringLiteral("1. Name of Location Profile:"));
  Frame_Name->ChkBx_QuickSet->setText(QStringLiteral("C&apture current system settings to create this profile"));
  Frame_Adapter->Label_Tip->setText(QStringLiteral(
      "Select the connection switching rule and network adapters to use with this location profile"));
  Frame_TCP_IP->Memo_Tip->setPlainText(Frame_TCP_IP->Memo_Tip->toPlainText() + QStringLiteral("*"));
  Frame_TCP_IP->Label_DNSTip->setText(QStringLiteral("DNS server address, in order of use:"));
  for (TFrame_IPControl *a : {Frame_TCP_IP->Frame_IP, Frame_TCP_IP->Frame_NetMask, Frame_TCP_IP->Frame_Gateway})
    a->SetEditMask(QStringLiteral("!999;1;_"));
  FormCreate();
}

TForm_ProfileCreate::~TForm_ProfileCreate() {
  if (Form_ProfileCreate == this) Form_ProfileCreate = nullptr;
}

void TForm_ProfileCreate::FormCreate() {
  PageControl->tabBar()->hide();
  // Without its tab bar the page control must not take the focus: Tab
  // would hand it to the hidden bar and stay where it was (the keyboard
  // could not get from the buttons back into the page).
  PageControl->setFocusPolicy(Qt::NoFocus);
  BindPages();
}

void TForm_ProfileCreate::BindPages() {
  TFrame_InforBasic *table[PageCount] = {Frame_Name,   Frame_Adapter, Frame_TCP_IP,  Frame_AdvDNS,
                                         Frame_Wireless, Frame_WPA,   Frame_80211,   Frame_WEP,
                                         Frame_FireFox, Frame_Firewall, Frame_VPN,   Frame_Summary};
  for (int i = 0; i < PageCount; ++i) {
    Pages[i] = table[i];
    Pages[i]->InEditor = 0;
    Pages[i]->BindProfile(&Profile);
  }
}

int TForm_ProfileCreate::CurrentPage() const {
  return PageControl->currentIndex();
}

void TForm_ProfileCreate::showEvent(QShowEvent *event) {
  TForm_Basic::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm_ProfileCreate::FormShow() {
  ResetWizard();
}

void TForm_ProfileCreate::ResetWizard() {
  // The page shown at the end of the last run is neither stored nor checked.
  ChangePage(PageName, false);
  std::memset(&Profile, 0, sizeof Profile);
  InitProfileDefaults(Profile);
  CaptureSettings = 0;
  Frame_Name->LoadFromProfile();
  Frame_AdvDNS->RdBtn_Current->setChecked(true);
  Frame_AdvDNS->RdBtn_CurrentClick();
  SetBackButton(false, QStringLiteral("&Back"));
  SetNextButton(false, true);
  if (Frame_Name->isVisible()) Frame_Name->Edit_ProfileName->setFocus();
}

void TForm_ProfileCreate::SetNextButton(bool enabled, bool next) {
  Button_Next->setEnabled(enabled);
  Button_Next->setText(next ? QStringLiteral("&Next") : QStringLiteral("&Save"));
}

void TForm_ProfileCreate::SetBackButton(bool enabled, const QString &caption) {
  Button_Back->setEnabled(enabled);
  Button_Back->setText(caption);
}

void TForm_ProfileCreate::UpdateNavButtons(int page) {
  SetNextButton(page < PageCount, page <= PageVPN);
  SetBackButton(page != PageName, QStringLiteral("&Back"));
}

bool TForm_ProfileCreate::PageControlPageChanging() {
  return Pages[CurrentPage()]->ExchangeData(false);
}

bool TForm_ProfileCreate::ChangePage(int index, bool store) {
  if (index < 0 || index >= PageCount) return false;
  // No change of page: nothing is left, nothing is stored (the toolkit's
  // page control does not announce a change to the same page).
  if (index == CurrentPage()) return true;
  if (store && !PageControlPageChanging()) return false;
  PageControl->setCurrentIndex(index);
  return true;
}

void TForm_ProfileCreate::PageControlChange(int index) {
  if (index < 0 || index >= PageCount) return;
  Pages[index]->ExchangeData(true);
  SetHeadline(QLatin1String(PageHeadlines[index]));
}

void TForm_ProfileCreate::Frame_NameEdit_ProfileNameChange() {
  Frame_Name->Edit_ProfileNameChange();
}

void TForm_ProfileCreate::NameMessage(const QString &text) {
  ShowMessage(text, MsgKind::Error);
  if (Frame_Name->isVisible()) Frame_Name->Edit_ProfileName->setFocus();
}

void TForm_ProfileCreate::Button_NextClick() {
  SetNextButton(false, true);
  const QString name = Frame_Name->Edit_ProfileName->text();
  if (const QString problem = ProfileNameProblem(name); !problem.isEmpty()) {
    NameMessage(problem);
    SetNextButton(true, true);
    return;
  }
  // What the daemon could not store as a name (a '/', ".", a control
  // character inside, half a character) is refused here with the reason.
  if (const QString problem = NameStoreProblem(name); !problem.isEmpty()) {
    NameMessage(problem);
    SetNextButton(true, true);
    return;
  }
  if (Form_Main) {
    const ProfileList &list = Form_Main->CurProfileList();
    const std::string bytes = EditedName(name, Frame_Name->ShownName, LM_NAME_LEN - 1);
    const int count = std::min<int>(list.Count, LM_MAX_PROFILES);
    for (int i = 0; i < count; ++i) {
      if (lm_name_eq(list.entries[i].ProfileName, bytes)) {
        // Next stays disabled until the name changes.
        NameMessage(QStringLiteral("this profile name has been exist!"));
        return;
      }
    }
  }
  const int b = CurrentPage();
  if (b == PageSummary) {
    SaveNewProfile();
    // The wizard may have been ended meanwhile (hidden, then closed).
    SetNextButton(true, false);
    return;
  }
  if (b == PageWireless && Frame_Wireless->isEnabled()) {
    auto *ssid = Frame_Wireless->findChild<QLineEdit *>(QStringLiteral("Edit_SSID"));
    if (ssid && ssid->text().isEmpty()) {
      ShowMessage(QStringLiteral("The SSID can not be null!"), MsgKind::Error);
      ssid->setFocus();
      SetNextButton(true, true);
      return;
    }
  }
  const int c = Pages[b]->NextPage();
  if (CaptureSettings && b == PageAdapter) {
    // The system's current TCP/IP, DNS and browser settings; a failure is
    // not reported. The adapter captured follows the rule chosen.
    const char *adapter = Frame_Adapter->ItemIndex() == 1 ? "wl" : "";
    (void)RequestSystemSettings(&Profile, true, adapter);
  }
  SetNextButton(true, true);
  UpdateNavButtons(c);
  ChangePage(c, true);
}

void TForm_ProfileCreate::Button_BackClick() {
  setEnabled(false);
  const int b = CurrentPage();
  const int a = Pages[b]->PrevPage();
  // Back from the pre-shared key page always works, so the user can go and
  // choose another security: a key that would be refused is not stored
  // (and not checked, so no message holds the user there).
  const bool store = b != PageWPA || Frame_WPA->KeyAcceptable();
  ChangePage(a, store);
  UpdateNavButtons(a);
  setEnabled(true);
}

void TForm_ProfileCreate::SaveNewProfile() {
  SetNextButton(false, false);
  if (!SaveProfileAndRemember(&Profile, true)) {
    std::memset(LastSavedProfile.ProfileName, 0, sizeof LastSavedProfile.ProfileName);
    if (!ShowIfNotAllowed()) ShowMessage(QStringLiteral("Error in CreateProfile!"), MsgKind::Error);
    return;
  }
  const std::string bytes = lm_get_text(Profile.ProfileName);
  const QString name = NameText(bytes);
  if (Form_Main) {
    ProfileList &list = Form_Main->CurProfileList();
    if (list.Count < LM_MAX_PROFILES) {
      ProfileListEntry &e = list.entries[list.Count];
      std::memcpy(e.ProfileName, Profile.ProfileName, sizeof e.ProfileName);
      e.LinkType = Profile.LinkType;
      e.Valid = 1;
      ++list.Count;
    }
    Form_Main->FillProfileCombo();
    Form_Main->BringToFront();
  }
  hide();
  if (AskYesNo(QStringLiteral("Do you want to apply this profile: ") + name + QStringLiteral(" ?"),
               MsgKind::Information) &&
      Form_Main)
    Form_Main->ApplyProfileByName(bytes);
  done(QDialog::Accepted);
}

void TForm_ProfileCreate::Button_CancelClick() {
  hide();
  if (Form_Main && Form_Main->CmbBx_Selection->count() == 0) Form_Main->LoadProfiles(true);
  done(QDialog::Rejected);
}

void TForm_ProfileCreate::Button_HelpClick() {
  ShowContextHelp(HelpPage::Wizard);
}
