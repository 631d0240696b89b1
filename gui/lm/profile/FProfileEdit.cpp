#include "FProfileEdit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

#include "FMain.h"
#include "FrameAdapter.h"
#include "FrameAdvDNS.h"
#include "FrameFireFox.h"
#include "FrameFirewall.h"
#include "FrameName.h"
#include "FrameSummary.h"
#include "FrameTCP_IP.h"
#include "FrameVPN.h"
#include "FrameWireless.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UHelp.h"
#include "UService.h"

TForm_ProfileEdit *Form_ProfileEdit = nullptr;

namespace {
QWidget *Sheet(QTabWidget *pc, const char *name, const QString &caption, QWidget *page) {
  auto *sheet = new QWidget;
  sheet->setObjectName(QLatin1String(name));
  auto *l = new QVBoxLayout(sheet);
  l->setContentsMargins(0, 4, 0, 0);
  l->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
  pc->addTab(sheet, caption);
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

TForm_ProfileEdit::TForm_ProfileEdit(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileEdit"));
  setWindowTitle(QStringLiteral("Profile Editor"));
  SetHeadline(QStringLiteral("Location Profile Editor"));
  Form_ProfileEdit = this;

  auto *body = new QVBoxLayout(Body());
  body->setContentsMargins(20, 4, 20, 6);
  body->setSpacing(4);
  PageControl = new QTabWidget(Body());
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setDocumentMode(true);
  body->addWidget(PageControl, 1);
  Frame_Summary = new TFrame_Summary;
  Frame_Adapter = new TFrame_Adapter;
  Frame_TCP_IP = new TFrame_TCP_IP;
  Frame_AdvDNS = new TFrame_AdvDNS;
  Frame_Wireless = new TFrame_Wireless;
  Frame_FireFox = new TFrame_FireFox;
  Frame_Firewall = new TFrame_Firewall;
  Frame_VPN = new TFrame_VPN;
  TbSht_Summary = Sheet(PageControl, "TbSht_Summary", QStringLiteral("General"), Frame_Summary);
  TbSht_Adapters = Sheet(PageControl, "TbSht_Adapters", QStringLiteral("Adapter"), Frame_Adapter);
  TbSht_TCPIP = Sheet(PageControl, "TbSht_TCPIP", QStringLiteral("TCP/IP"), Frame_TCP_IP);
  TbSht_AdvDNS = Sheet(PageControl, "TbSht_AdvDNS", QStringLiteral("Advanced"), Frame_AdvDNS);
  TbSht_Wireless = Sheet(PageControl, "TbSht_Wireless", QStringLiteral("Wireless"), Frame_Wireless);
  TbSht_FireFox = Sheet(PageControl, "TbSht_FireFox", QStringLiteral("Fire Fox"), Frame_FireFox);
  TbSht_Firewall = Sheet(PageControl, "TbSht_Firewall", QStringLiteral("Security"), Frame_Firewall);
  TbSht_VPN = Sheet(PageControl, "TbSht_VPN", QStringLiteral("VPN"), Frame_VPN);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  Button_OK = Button(Body(), "Button_OK", QStringLiteral("&OK"));
  Button_Cancel = Button(Body(), "Button_Cancel", QStringLiteral("Cancel"));
  Button_Help = Button(Body(), "Button_Help", QStringLiteral("Help"));
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  buttons->addWidget(Button_Help);
  body->addLayout(buttons);
  Button_OK->setDefault(true);

  connect(Button_OK, &QPushButton::clicked, this, &TForm_ProfileEdit::Button_OKClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TForm_ProfileEdit::Button_CancelClick);
  connect(Button_Help, &QPushButton::clicked, this, &TForm_ProfileEdit::Button_HelpClick);
  connect(PageControl, &QTabWidget::currentChanged, this, &TForm_ProfileEdit::PageControlChange);
  FormCreate();
}

TForm_ProfileEdit::~TForm_ProfileEdit() {
  if (Form_ProfileEdit == this) Form_ProfileEdit = nullptr;
}

void TForm_ProfileEdit::FormCreate() {
  BindPages();
}

void TForm_ProfileEdit::BindPages() {
  TFrame_InforBasic *table[PageCount] = {Frame_Summary,  Frame_Adapter, Frame_TCP_IP,   Frame_AdvDNS,
                                         Frame_Wireless, Frame_FireFox, Frame_Firewall, Frame_VPN};
  for (int i = 0; i < PageCount; ++i) {
    Pages[i] = table[i];
    Pages[i]->InEditor = 1;
    Pages[i]->BindProfile(&Profile);
  }
  m_shown = PageControl->currentIndex();
}

int TForm_ProfileEdit::CurrentPage() const {
  return PageControl->currentIndex();
}

void TForm_ProfileEdit::SetCopyMode(bool flag) {
  Frame_Summary->Edit_Name->setReadOnly(!flag);
  CopyMode = flag ? 1 : 0;
}

bool TForm_ProfileEdit::LoadProfile(const std::string &name) {
  const bool ok = FetchStored(name);
  ExchangeCurrentPage(true);
  return ok;
}

bool TForm_ProfileEdit::FetchStored(const std::string &name) {
  auto stored = std::make_unique<LocationProfile>();
  std::memset(stored.get(), 0, sizeof *stored);
  lm_set_text(stored->ProfileName, name);
  if (name.empty() || !RequestProfile(stored.get(), true)) return false;
  Profile = *stored;
  return true;
}

bool TForm_ProfileEdit::ExchangeCurrentPage(bool load) {
  return Pages[CurrentPage()]->ExchangeData(load);
}

void TForm_ProfileEdit::showEvent(QShowEvent *event) {
  TForm_Basic::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm_ProfileEdit::FormShow() {
  // The page shown before is not stored: Profile may just have been
  // replaced by the opener.
  const int start = (StartPage >= 0 && StartPage < PageCount) ? StartPage : PageGeneral;
  m_noStore = true;
  PageControl->setCurrentIndex(start);
  m_noStore = false;
  m_shown = start;
  ExchangeCurrentPage(true);
  // Only managers may save (docs/rights.md).
  Button_OK->setEnabled(IsManager());
  setEnabled(true);
}

void TForm_ProfileEdit::PageControlChange(int index) {
  if (index < 0 || index >= PageCount) return;
  // The page left is stored; its answer is ignored (its message may show).
  if (!m_noStore && m_shown != index && m_shown >= 0 && m_shown < PageCount)
    (void)Pages[m_shown]->ExchangeData(false);
  m_shown = index;
  Pages[index]->ExchangeData(true);
}

void TForm_ProfileEdit::Button_OKClick() {
  setEnabled(false);
  const QString name = Frame_Summary->Edit_Name->text();
  // A copy's name follows the wizard's rules; checked on the whole text, so
  // the overwrite question below is asked about the name that is saved.
  if (CopyMode) {
    if (const QString problem = ProfileNameProblem(name); !problem.isEmpty()) {
      ShowMessage(problem, MsgKind::Error);
      PageControl->setCurrentIndex(PageGeneral);
      setEnabled(true);
      Frame_Summary->Edit_Name->setFocus();
      return;
    }
  }
  bool overwrite = false;
  if (CopyMode) {
    // A copy's typed name must be one the daemon can store.
    const QString problem = NameStoreProblem(name);
    if (!problem.isEmpty()) {
      ShowMessage(problem, MsgKind::Error);
      PageControl->setCurrentIndex(PageGeneral);
      setEnabled(true);
      Frame_Summary->Edit_Name->setFocus();
      return;
    }
  }
  const std::string bytes = EditedName(name, Frame_Summary->ShownName, LM_NAME_LEN - 1);
  if (CopyMode && Form_Main && FindComboName(Form_Main->CmbBx_Selection, bytes) >= 0) {
    if (!AskYesNo(QStringLiteral("Profile ") + name + QStringLiteral(" exist! Overwirte it?"),
                  MsgKind::Warning)) {
      PageControl->setCurrentIndex(PageGeneral);
      setEnabled(true);
      Frame_Summary->Edit_Name->setFocus();
      return;
    }
    overwrite = true;
  }
  // The page shown is checked before the window hides, so that a refused
  // check leaves the editor visible and usable.
  if (!ExchangeCurrentPage(false)) {
    setEnabled(true);
    return;
  }
  if (overwrite) hide();
  if (RequestSaveProfile(&Profile, true)) {
    done(QDialog::Accepted);
    return;
  }
  if (!ShowIfNotAllowed())
    ShowMessage(QStringLiteral("Error in saving location profile ") + name + QStringLiteral("!"),
                MsgKind::Error);
  setEnabled(true);
  if (overwrite) done(QDialog::Accepted);
}

void TForm_ProfileEdit::Button_CancelClick() {
  done(QDialog::Rejected);
}

void TForm_ProfileEdit::Button_HelpClick() {
  ShowContextHelp(HelpPage::Editor);
}

void TForm_ProfileEdit::Frame_AdapterRdGrp_SwitchRuleClick() {
  Frame_Adapter->RdGrp_SwitchRuleClick();
}
