#include "FrameName.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "FProfileCreate.h"
#include "UMessage.h"
#include "UNames.h"
#include "UService.h"

TFrame_Name::TFrame_Name(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Name"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(24, 24, 24, 12);
  l->setSpacing(8);
  Label_Name = new QLabel(QStringLiteral("1. Location profile's name:"), this);
  Label_Name->setObjectName(QStringLiteral("Label_Name"));
  Edit_ProfileName = new QLineEdit(this);
  Edit_ProfileName->setObjectName(QStringLiteral("Edit_ProfileName"));
  Label_Name->setBuddy(Edit_ProfileName);
  Edit_ProfileName->setFixedWidth(360);
  Label_VPNTip = new QLabel(QStringLiteral("2. VPN Setting"), this);
  Label_VPNTip->setObjectName(QStringLiteral("Label_VPNTip"));
  ChkBx_VPN = new QCheckBox(QStringLiteral("&Virtual Private Networking (VPN) connection"), this);
  ChkBx_VPN->setObjectName(QStringLiteral("ChkBx_VPN"));
  Label_QuickSetup = new QLabel(QStringLiteral("3. Quick setup"), this);
  Label_QuickSetup->setObjectName(QStringLiteral("Label_QuickSetup"));
  ChkBx_QuickSet = new QCheckBox(QStringLiteral("Capture current system settings to create this profile"), this);
  ChkBx_QuickSet->setObjectName(QStringLiteral("ChkBx_QuickSet"));
  l->addWidget(Label_Name);
  l->addWidget(Edit_ProfileName);
  l->addSpacing(18);
  l->addWidget(Label_VPNTip);
  l->addWidget(ChkBx_VPN);
  l->addSpacing(18);
  l->addWidget(Label_QuickSetup);
  l->addWidget(ChkBx_QuickSet);
  l->addStretch(1);
  connect(Edit_ProfileName, &QLineEdit::textChanged, this, &TFrame_Name::Edit_ProfileNameChange);
}

void TFrame_Name::LoadFromProfile() {
  if (!Profile) return;
  ShowName(lm_get_text(Profile->ProfileName));
  ChkBx_VPN->setChecked(Profile->VpnEnabled != 0);
  if (!InEditor) ChkBx_QuickSet->setChecked(Capture() != 0);
  Edit_ProfileName->setFocus();
}

bool TFrame_Name::StoreToProfile() {
  if (!Profile) return true;
  lm_set_text(Profile->ProfileName, EditedName(Edit_ProfileName->text(), ShownName, LM_NAME_LEN - 1));
  Profile->VpnEnabled = ChkBx_VPN->isChecked() ? 1 : 0;
  if (!InEditor)
    if (TForm_ProfileCreate *w = Wizard()) w->CaptureSettings = ChkBx_QuickSet->isChecked() ? 1 : 0;
  return true;
}

void TFrame_Name::Edit_ProfileNameChange() {
  TForm_ProfileCreate *w = Wizard();
  const QString text = Edit_ProfileName->text();
  if (w) w->SetNextButton(!text.isEmpty(), true);
  // The limit is in bytes; the cut never splits a character.
  const QString kept = CutTypedText(text, LM_NAME_LEN - 1);
  if (kept.size() != text.size()) {
    if (w) w->SetNextButton(false, true);
    // Runs this handler again, which enables Next.
    Edit_ProfileName->setText(kept);
    ShowMessage(QStringLiteral("Max profile name length is: 127 !"), MsgKind::Error);
  }
}

QString ProfileNameProblem(const QString &name) {
  if (name.isEmpty()) return QStringLiteral("profile name can not be null");
  auto outer = [](QChar c) { return c.isSpace() || c.unicode() < 32 || c.unicode() == 127; };
  if (outer(name.front()) || outer(name.back()))
    return QStringLiteral("profile name can not contain space");
  if (NameBytes(name).size() > 127) return QStringLiteral("Max profile name length is: 127 !");
  return {};
}

void TFrame_Name::ShowName(const std::string &bytes) {
  ShownName = bytes;
  Edit_ProfileName->setText(NameText(bytes));
}

uint8_t TFrame_Name::NextPage() {
  return TForm_ProfileCreate::PageAdapter;
}

uint8_t TFrame_Name::PrevPage() {
  return TForm_ProfileCreate::PageName;
}
