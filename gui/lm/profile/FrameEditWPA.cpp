#include "FrameEditWPA.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "FrameWireless.h"
#include "QIPMaskEdit.h"
#include "UService.h"
#include "common/fields.h"

namespace {
void SetChoice(QComboBox *box, int index) {
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}
} // namespace

TFrame_WPA::TFrame_WPA(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_WPA"));
  setMinimumSize(460, 300); // the page of a 500-wide dialog too

  LB_APauthentication = new QLabel(QStringLiteral("Access point authentication:"), this);
  LB_APauthentication->setObjectName(QStringLiteral("LB_APauthentication"));
  CB_APauthentication = new QComboBox(this);
  CB_APauthentication->setObjectName(QStringLiteral("CB_APauthentication"));
  CB_APauthentication->addItems({QStringLiteral("WPA-PSK"), QStringLiteral("WPA2-PSK")});
  LB_Encryprion = new QLabel(QStringLiteral("Data encryption:"), this);
  LB_Encryprion->setObjectName(QStringLiteral("LB_Encryprion"));
  CB_Dataencryption = new QComboBox(this);
  CB_Dataencryption->setObjectName(QStringLiteral("CB_Dataencryption"));

  GroupBox1 = new QGroupBox(QStringLiteral("Pre-Shared Key"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  RD_Alpha =
      new QRadioButton(QStringLiteral("Use 8-63 &alphanumeric characters(0-9, a-z)"), GroupBox1);
  RD_Alpha->setObjectName(QStringLiteral("RD_Alpha"));
  RD_Alpha->setChecked(true);
  RD_Hex = new QRadioButton(QStringLiteral("Use 64 &hexadecimal digits(0-9, a-f)"), GroupBox1);
  RD_Hex->setObjectName(QStringLiteral("RD_Hex"));
  Edit_Password = new TMaskEditWithEchoMode(GroupBox1);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  auto *g = new QVBoxLayout(GroupBox1);
  g->addWidget(RD_Alpha);
  g->addWidget(RD_Hex);
  g->addWidget(Edit_Password);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->hide();

  auto *top = new QGridLayout;
  top->addWidget(LB_APauthentication, 0, 0);
  top->addWidget(CB_APauthentication, 0, 1);
  top->addWidget(LB_Encryprion, 1, 0);
  top->addWidget(CB_Dataencryption, 1, 1);
  top->setColumnStretch(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(GroupBox1);
  layout->addStretch(1);

  connect(CB_APauthentication, &QComboBox::activated, this, &TFrame_WPA::CB_APauthenticationChange);
  connect(RD_Alpha, &QRadioButton::clicked, this, &TFrame_WPA::ApplyKeyFormat);
  connect(RD_Hex, &QRadioButton::clicked, this, &TFrame_WPA::ApplyKeyFormat);
  CB_APauthenticationChange();
  ApplyKeyFormat();
}

void TFrame_WPA::CB_APauthenticationChange() {
  CB_Dataencryption->clear();
  if (CB_APauthentication->currentIndex() == 1)
    CB_Dataencryption->addItem(QStringLiteral("AES"));
  else
    CB_Dataencryption->addItems({QStringLiteral("TKIP"), QStringLiteral("AES")});
  CB_Dataencryption->setCurrentIndex(0);
}

void TFrame_WPA::ApplyKeyFormat() {
  const bool alpha = RD_Alpha->isChecked();
  Edit_Password->SetCharType(alpha ? CT_NumAlph : CT_Hex);
  Edit_Password->MinLength = alpha ? 8 : 64;
  Edit_Password->setMaxLength(alpha ? 63 : 64);
  Edit_Password->clear();
}

bool TFrame_WPA::CheckPassphrase() {
  if (Edit_Password->CheckLength() && !Edit_Password->text().isEmpty()) return true;
  Edit_Password->setFocus();
  return false;
}

void TFrame_WPA::LoadFromProfile() {
  if (!Profile) return;
  ApplyKeyFormat();
  Profile->WepAuthentication = 0;
  SetChoice(CB_APauthentication,
            Profile->SecurityMode < SEC_WPA_PSK ? 0 : static_cast<int>(Profile->SecurityMode) - 2);
  CB_APauthenticationChange();
  SetChoice(CB_Dataencryption,
            Profile->SecurityMode == SEC_8021X_WPA2 || Profile->DataEncryption < 2
                ? 0
                : static_cast<int>(Profile->DataEncryption) - 2);
  QRadioButton *format = Profile->KeyFormat != 0 ? RD_Hex : RD_Alpha;
  if (!format->isChecked()) {
    format->setChecked(true);
    ApplyKeyFormat();
  }
  Edit_Password->setText(QString::fromStdString(lm_get_text(Profile->KeyMaterial, 64)));
}

bool TFrame_WPA::StoreToProfile() {
  if (!Profile) return true;
  if (!CheckPassphrase()) return false;
  const int auth = std::max(0, CB_APauthentication->currentIndex());
  Profile->SecurityMode = static_cast<uint32_t>(auth + 2);
  Profile->DataEncryption =
      auth == 1 ? ENC_AES
                : static_cast<uint32_t>(std::max(0, CB_Dataencryption->currentIndex()) + 2);
  Profile->KeyFormat = RD_Alpha->isChecked() ? 0 : 1;
  Profile->WepKeyIndex = 0;
  const std::string key = NameBytes(Edit_Password->text());
  if (key.size() <= 64) {
    std::memset(Profile->KeyMaterial, 0, 64);
    std::memcpy(Profile->KeyMaterial, key.data(), key.size());
  }
  return true;
}

uint8_t TFrame_WPA::NextPage() {
  return SecurityPageNext(*this);
}

uint8_t TFrame_WPA::PrevPage() {
  return 4; // the wireless page
}
