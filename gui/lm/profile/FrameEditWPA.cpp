#include "FrameEditWPA.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "FrameWireless.h"
#include "QIPMaskEdit.h"
#include "UMessage.h"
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
  LB_APauthentication->setBuddy(CB_APauthentication);
  CB_APauthentication->addItems({QStringLiteral("WPA-PSK"), QStringLiteral("WPA2-PSK")});
  LB_Encryprion = new QLabel(QStringLiteral("Data encryption:"), this);
  LB_Encryprion->setObjectName(QStringLiteral("LB_Encryprion"));
  CB_Dataencryption = new QComboBox(this);
  CB_Dataencryption->setObjectName(QStringLiteral("CB_Dataencryption"));
  LB_Encryprion->setBuddy(CB_Dataencryption);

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
  Edit_Password->setAccessibleName(QStringLiteral("Pre-shared key"));
  auto *g = new QVBoxLayout(GroupBox1);
  g->addWidget(RD_Alpha);
  g->addWidget(RD_Hex);
  g->addWidget(Edit_Password);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setAccessibleName(QStringLiteral("Unused"));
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
  // The format chosen, not the click: an accessibility toggle or the arrow
  // keys choose one too.
  OnChecked(RD_Alpha, this, &TFrame_WPA::ApplyKeyFormat);
  OnChecked(RD_Hex, this, &TFrame_WPA::ApplyKeyFormat);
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
  if (Edit_Password->CheckLength()) {
    const QString key = Edit_Password->text();
    // An empty key is refused with the length message, so the user learns
    // why the page is not left.
    if (key.isEmpty()) {
      ShowMessage(QString::asprintf("The key number must be over %d!", Edit_Password->MinLength),
                  MsgKind::Error);
    } else if (NameBytes(key).size() > static_cast<size_t>(Edit_Password->KeyLimit())) {
      // The key's bytes are what KeyMaterial holds (64 at most): a longer
      // key could not be stored and is refused, never reported stored.
      ShowMessage(QString::asprintf("The key number must be less than %d!", Edit_Password->KeyLimit()),
                  MsgKind::Error);
    } else {
      return true;
    }
  }
  Edit_Password->setFocus();
  return false;
}

bool TFrame_WPA::KeyAcceptable() const {
  const QString key = Edit_Password->text();
  const int limit = Edit_Password->KeyLimit();
  return !key.isEmpty() && key.size() >= Edit_Password->MinLength && key.size() <= limit &&
         NameBytes(key).size() <= static_cast<size_t>(limit);
}

void TFrame_WPA::LoadFromProfile() {
  if (!Profile) return;
  ApplyKeyFormat();
  // WepAuthentication is written when the page is stored, not here: a
  // dialog opened and cancelled leaves the record as it was.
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
  Edit_Password->LoadKey(QString::fromStdString(lm_get_text(Profile->KeyMaterial, 64)));
}

bool TFrame_WPA::StoreToProfile() {
  if (!Profile) return true;
  if (!CheckPassphrase()) return false;
  const int auth = std::max(0, CB_APauthentication->currentIndex());
  Profile->SecurityMode = static_cast<uint32_t>(auth + 2);
  Profile->DataEncryption =
      auth == 1 ? ENC_AES
                : static_cast<uint32_t>(std::max(0, CB_Dataencryption->currentIndex()) + 2);
  Profile->WepAuthentication = 0;
  Profile->KeyFormat = RD_Alpha->isChecked() ? 0 : 1;
  Profile->WepKeyIndex = 0;
  // CheckPassphrase has made sure the key's bytes fit the 64 of the field.
  const std::string key = NameBytes(Edit_Password->text());
  std::memset(Profile->KeyMaterial, 0, 64);
  std::memcpy(Profile->KeyMaterial, key.data(), std::min<size_t>(key.size(), 64));
  return true;
}

uint8_t TFrame_WPA::NextPage() {
  return SecurityPageNext(*this);
}

uint8_t TFrame_WPA::PrevPage() {
  return 4; // the wireless page
}
