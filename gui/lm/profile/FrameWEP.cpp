#include "FrameWEP.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstring>

#include "FrameWireless.h"
#include "QIPMaskEdit.h"
#include "UService.h"
#include "common/fields.h"

namespace {
void SetChoice(QComboBox *box, int index) {
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}
// The property holding a radio button's key length (its tag).
const char *const kLength = "KeyLength";
} // namespace

TFrame_WEP::TFrame_WEP(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_WEP"));
  setMinimumSize(400, 375); // the page of a 400-wide dialog too

  Label_AccAuthentication = new QLabel(QStringLiteral("Access Point authentication:"), this);
  Label_AccAuthentication->setObjectName(QStringLiteral("Label_AccAuthentication"));
  CmbBx_AccAuthentication = new QComboBox(this);
  Label_AccAuthentication->setBuddy(CmbBx_AccAuthentication);
  CmbBx_AccAuthentication->setObjectName(QStringLiteral("CmbBx_AccAuthentication"));
  CmbBx_AccAuthentication->addItems({QStringLiteral("Open"), QStringLiteral("Share")});

  GrpBx_Keys = new QGroupBox(QStringLiteral("Wireless network Security keys "), this);
  GrpBx_Keys->setObjectName(QStringLiteral("GrpBx_Keys"));
  Label_Encryption = new QLabel(QStringLiteral("Data Encryption:"), GrpBx_Keys);
  Label_Encryption->setObjectName(QStringLiteral("Label_Encryption"));
  CmbBx_Encryption = new QComboBox(GrpBx_Keys);
  Label_Encryption->setBuddy(CmbBx_Encryption);
  CmbBx_Encryption->setObjectName(QStringLiteral("CmbBx_Encryption"));
  CmbBx_Encryption->addItems({QStringLiteral("WEP - 64 bits"), QStringLiteral("WEP - 128 bits")});
  Label_WhichKey = new QLabel(QStringLiteral("Encrypt data transmission using:"), GrpBx_Keys);
  Label_WhichKey->setObjectName(QStringLiteral("Label_WhichKey"));
  CmbBx_WhichKey = new QComboBox(GrpBx_Keys);
  Label_WhichKey->setBuddy(CmbBx_WhichKey);
  CmbBx_WhichKey->setObjectName(QStringLiteral("CmbBx_WhichKey"));
  for (int k = 1; k <= 4; ++k)
    CmbBx_WhichKey->addItem(QStringLiteral("Key %1").arg(k));
  RdBtn_AlphaNum = new QRadioButton(GrpBx_Keys);
  RdBtn_AlphaNum->setObjectName(QStringLiteral("RdBtn_AlphaNum"));
  RdBtn_HexDigits = new QRadioButton(GrpBx_Keys);
  RdBtn_HexDigits->setObjectName(QStringLiteral("RdBtn_HexDigits"));
  RdBtn_HexDigits->setChecked(true);

  auto *g = new QGridLayout(GrpBx_Keys);
  g->addWidget(Label_Encryption, 0, 0);
  g->addWidget(CmbBx_Encryption, 0, 1);
  g->addWidget(Label_WhichKey, 1, 0);
  g->addWidget(CmbBx_WhichKey, 1, 1);
  g->addWidget(RdBtn_AlphaNum, 2, 0, 1, 2);
  g->addWidget(RdBtn_HexDigits, 3, 0, 1, 2);
  for (int k = 0; k < 4; ++k) {
    Label_Key[k] = new QLabel(QStringLiteral("Key %1").arg(k + 1), GrpBx_Keys);
    Keys[k] = new TMaskEditWithEchoMode(GrpBx_Keys);
    Keys[k]->setObjectName(QStringLiteral("MaskEditWithEchoMode%1").arg(k + 1));
    Label_Key[k]->setBuddy(Keys[k]);
    g->addWidget(Label_Key[k], 4 + k, 0);
    g->addWidget(Keys[k], 4 + k, 1);
  }
  g->setColumnStretch(1, 1);
  MaskEditWithEchoMode1 = Keys[0];
  MaskEditWithEchoMode2 = Keys[1];
  MaskEditWithEchoMode3 = Keys[2];
  MaskEditWithEchoMode4 = Keys[3];

  auto *top = new QGridLayout;
  top->addWidget(Label_AccAuthentication, 0, 0);
  top->addWidget(CmbBx_AccAuthentication, 0, 1);
  top->setColumnStretch(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->addLayout(top);
  layout->addWidget(GrpBx_Keys);
  layout->addStretch(1);

  // The format chosen, not the click: an accessibility toggle or the arrow
  // keys choose one too.
  OnChecked(RdBtn_AlphaNum, this, &TFrame_WEP::ApplyKeyFormat);
  OnChecked(RdBtn_HexDigits, this, &TFrame_WEP::ApplyKeyFormat);
  connect(CmbBx_Encryption, &QComboBox::activated, this, &TFrame_WEP::CmbBx_EncryptionChange);
  connect(CmbBx_AccAuthentication, &QComboBox::activated, this,
          &TFrame_WEP::CmbBx_AccAuthenticationChange);
  CmbBx_EncryptionChange();
}

void TFrame_WEP::ApplyKeyFormat() {
  const bool alpha = RdBtn_AlphaNum->isChecked();
  QRadioButton *chosen = alpha ? RdBtn_AlphaNum : RdBtn_HexDigits;
  const int length = chosen->property(kLength).toInt();
  for (TMaskEditWithEchoMode *k : Keys) {
    k->SetCharType(alpha ? CT_NumAlph : CT_Hex);
    k->MinLength = length;
    k->setMaxLength(length);
    k->clear();
  }
}

void TFrame_WEP::CmbBx_EncryptionChange() {
  GrpBx_Keys->setEnabled(true);
  const bool b128 = CmbBx_Encryption->currentIndex() == 1;
  RdBtn_AlphaNum->setText(b128 ? QStringLiteral("Use 13 Alphanumeric Characters (0-9, a-z)")
                               : QStringLiteral("Use 5 Alphanumeric Characters (0-9, a-z)"));
  RdBtn_AlphaNum->setProperty(kLength, b128 ? 13 : 5);
  RdBtn_HexDigits->setText(b128 ? QStringLiteral("Use 26 Hexadecimal Digits (0-9, a-f)")
                                : QStringLiteral("Use 10 Hexadecimal Digits (0-9, a-f)"));
  RdBtn_HexDigits->setProperty(kLength, b128 ? 26 : 10);
  ApplyKeyFormat();
}

void TFrame_WEP::LoadFromProfile() {
  if (!Profile) return;
  SetChoice(CmbBx_AccAuthentication, static_cast<int>(Profile->WepAuthentication));
  if (Profile->SecurityMode <= SEC_WEP128)
    SetChoice(CmbBx_Encryption, static_cast<int>(Profile->SecurityMode));
  QRadioButton *format = Profile->KeyFormat != 0 ? RdBtn_HexDigits : RdBtn_AlphaNum;
  if (!format->isChecked()) {
    format->setChecked(true);
    ApplyKeyFormat();
  }
  SetChoice(CmbBx_Encryption, static_cast<int>(Profile->SecurityMode));
  CmbBx_EncryptionChange();
  SetChoice(CmbBx_WhichKey, Profile->WepKeyIndex);
  for (int k = 0; k < 4; ++k)
    Keys[k]->LoadKey(QString::fromStdString(lm_get_text(Profile->KeyMaterial + 32 * k, 32)));
}

bool TFrame_WEP::StoreToProfile() {
  if (!Profile) return true;
  for (TMaskEditWithEchoMode *k : Keys) {
    if (!k->CheckLength()) {
      k->setFocus();
      return false;
    }
  }
  Profile->WepAuthentication =
      static_cast<uint32_t>(std::max(0, CmbBx_AccAuthentication->currentIndex()));
  Profile->SecurityMode = static_cast<uint32_t>(std::max(0, CmbBx_Encryption->currentIndex()));
  Profile->WepKeyIndex = static_cast<uint8_t>(std::max(0, CmbBx_WhichKey->currentIndex()));
  Profile->KeyFormat = RdBtn_AlphaNum->isChecked() ? 0 : 1;
  for (int k = 0; k < 4; ++k)
    lm_set_text(Profile->KeyMaterial + 32 * k, 32, NameBytes(Keys[k]->text()));
  Profile->DataEncryption = ENC_WEP;
  return true;
}

void TFrame_WEP::LoadFromWirelessBlock(const uint8_t *block) {
  if (!block) return;
  LocationProfile p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(reinterpret_cast<uint8_t *>(&p) + offsetof(LocationProfile, Ssid), block, 740);
  SetChoice(CmbBx_AccAuthentication, static_cast<int>(p.WepAuthentication));
  if (p.SecurityMode <= SEC_WEP128) SetChoice(CmbBx_Encryption, static_cast<int>(p.SecurityMode));
  SetChoice(CmbBx_WhichKey, p.WepKeyIndex);
  if (p.KeyFormat == 0) {
    RdBtn_AlphaNum->setChecked(true);
    ApplyKeyFormat();
  } else if (p.KeyFormat == 1) {
    // The alphanumeric choice is unticked (the limits stay as they are).
    const QSignalBlocker quiet(RdBtn_HexDigits);
    RdBtn_HexDigits->setChecked(true);
  }
  for (int k = 0; k < 4; ++k)
    Keys[k]->LoadKey(QString::fromStdString(lm_get_text(p.KeyMaterial + 32 * k, 32)));
}

uint8_t TFrame_WEP::NextPage() {
  return SecurityPageNext(*this);
}

uint8_t TFrame_WEP::PrevPage() {
  return 4; // the wireless page
}
