#include "FrameVPN.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FProfileCreate.h"
#include "UService.h"

TFrame_VPN::TFrame_VPN(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_VPN"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(16, 16, 16, 8);
  l->setSpacing(10);
  auto *top = new QHBoxLayout;
  ChkBx_VPN = new QCheckBox(this);
  ChkBx_VPN->setObjectName(QStringLiteral("ChkBx_VPN"));
  ChkBx_VPN->hide();
  Label_TopTip = new QLabel(QStringLiteral("&Use the following program to make a Virtual Private Networking(VPN) "
                                           "connection to my company's Intranet:"),
                            this);
  Label_TopTip->setObjectName(QStringLiteral("Label_TopTip"));
  Label_TopTip->setWordWrap(true);
  Label_TopTip->setBuddy(ChkBx_VPN);
  top->addWidget(ChkBx_VPN);
  top->addWidget(Label_TopTip, 1);
  l->addLayout(top);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->tabBar()->hide();
  // Without its tab bar the page control must not take the focus: Tab
  // would hand it to the hidden bar and stay where it was.
  PageControl->setFocusPolicy(Qt::NoFocus);
  PageControl->setDocumentMode(true);
  TbSht_VPNProgram = new QWidget;
  TbSht_VPNProgram->setObjectName(QStringLiteral("TbSht_VPNProgram"));
  auto *g = new QGridLayout(TbSht_VPNProgram);
  g->setContentsMargins(24, 8, 8, 8);
  Label_tip1 = new QLabel(QStringLiteral("Use my existing VPN program provided by my company."), TbSht_VPNProgram);
  Label_tip1->setObjectName(QStringLiteral("Label_tip1"));
  Label_VPNProgram = new QLabel(QStringLiteral("VPN program path:"), TbSht_VPNProgram);
  Label_VPNProgram->setObjectName(QStringLiteral("Label_VPNProgram"));
  Edit_VPNProgramPath = new QLineEdit(TbSht_VPNProgram);
  Label_VPNProgram->setBuddy(Edit_VPNProgramPath);
  Edit_VPNProgramPath->setObjectName(QStringLiteral("Edit_VPNProgramPath"));
  Button_Browser = new QPushButton(QStringLiteral("&Select my VPN program ..."), TbSht_VPNProgram);
  Button_Browser->setObjectName(QStringLiteral("Button_Browser"));
  g->addWidget(Label_tip1, 0, 0, 1, 2);
  g->addWidget(Label_VPNProgram, 1, 0);
  g->addWidget(Edit_VPNProgramPath, 1, 1);
  g->addWidget(Button_Browser, 2, 1, Qt::AlignLeft);
  g->setColumnStretch(1, 1);
  g->setRowStretch(3, 1);
  PageControl->addTab(TbSht_VPNProgram, QString());
  PageControl->setFixedHeight(130);
  l->addWidget(PageControl);
  Memo_BottomTip = new QPlainTextEdit(
      QStringLiteral("Launch my VPN program automatically when I switch to this location profile and close it "
                     "autommatically when I switch to another location profile."),
      this);
  Memo_BottomTip->setObjectName(QStringLiteral("Memo_BottomTip"));
  Memo_BottomTip->setReadOnly(true);
  Memo_BottomTip->setFrameShape(QFrame::NoFrame);
  Memo_BottomTip->setFixedHeight(50);
  Memo_BottomTip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_BottomTip->viewport()->setAutoFillBackground(false);
  l->addWidget(Memo_BottomTip);
  l->addStretch(1);

  // The state, not the click: an accessibility toggle or a load changes it too.
  connect(ChkBx_VPN, &QCheckBox::toggled, this, &TFrame_VPN::ChkBx_VPNClick);
  connect(Button_Browser, &QPushButton::clicked, this, &TFrame_VPN::Button_BrowserClick);
}

void TFrame_VPN::ChkBx_VPNClick() {
  PageControl->setEnabled(ChkBx_VPN->isChecked());
}

QFileDialog *TFrame_VPN::OpenDialog() {
  if (!m_openDialog) {
    m_openDialog = new QFileDialog(this, QStringLiteral("Select my VPN program"));
    m_openDialog->setObjectName(QStringLiteral("OpenDialog"));
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setDirectory(QStringLiteral("/usr/bin"));
  }
  return m_openDialog;
}

void TFrame_VPN::Button_BrowserClick() {
  QFileDialog *dialog = OpenDialog();
  if (dialog->exec() != QDialog::Accepted) return;
  const QStringList files = dialog->selectedFiles();
  if (!files.isEmpty()) Edit_VPNProgramPath->setText(files.first());
}

void TFrame_VPN::LoadFromProfile() {
  if (!Profile) return;
  ChkBx_VPN->setVisible(InEditor != 0);
  ChkBx_VPN->setChecked(Profile->VpnEnabled != 0);
  Edit_VPNProgramPath->setText(FieldText(Profile->VpnProgram));
  ChkBx_VPNClick();
}

bool TFrame_VPN::StoreToProfile() {
  if (!Profile) return true;
  Profile->VpnEnabled = ChkBx_VPN->isChecked() ? 1 : 0;
  lm_set_text(Profile->VpnProgram, NameBytes(Edit_VPNProgramPath->text()));
  return true;
}

uint8_t TFrame_VPN::PrevPageFor(const LocationProfile *profile, uint8_t capture) {
  if (!capture) return TForm_ProfileCreate::PageFirewall;
  return profile && profile->LinkType == LINK_ETHERNET ? TForm_ProfileCreate::PageAdapter
                                                       : TForm_ProfileCreate::PageWireless;
}

uint8_t TFrame_VPN::NextPage() {
  return TForm_ProfileCreate::PageSummary;
}

uint8_t TFrame_VPN::PrevPage() {
  return PrevPageFor(Profile, Capture());
}
