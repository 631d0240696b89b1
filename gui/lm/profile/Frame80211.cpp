#include "Frame80211.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "FDlgSelectCertificate.h"
#include "FDlgUserCredentials.h"
#include "FrameWireless.h"
#include "QIPMaskEdit.h"
#include "UService.h"
#include "common/fields.h"
#include "common/paths.h"

namespace {
void SetChoice(QComboBox *box, int index) {
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A panel: a label above its field (and button).
QFrame *MakePanel(QWidget *parent, const char *name, QLabel *label, QWidget *field,
                  QWidget *button = nullptr) {
  auto *p = new QFrame(parent);
  p->setObjectName(QString::fromLatin1(name));
  label->setParent(p);
  field->setParent(p);
  label->setBuddy(field);
  auto *l = new QGridLayout(p);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(label, 0, 0, 1, 2);
  l->addWidget(field, 1, 0);
  if (button) {
    button->setParent(p);
    l->addWidget(button, 1, 1);
  }
  l->setColumnStretch(0, 1);
  return p;
}
} // namespace

void StorePassword32(LocationProfile &p, const QString &password) {
  const std::string pw = NameBytes(password);
  std::memset(p.KeyMaterial, 0, 32);
  std::memcpy(p.KeyMaterial, pw.data(), std::min<size_t>(pw.size(), 32));
}

TFrame_80211::TFrame_80211(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_80211"));

  LB_APauthentication =
      NewLabel(this, "LB_APauthentication", QStringLiteral("Access point authentication:"));
  CB_APauthentication = new QComboBox(this);
  CB_APauthentication->setObjectName(QStringLiteral("CB_APauthentication"));
  LB_APauthentication->setBuddy(CB_APauthentication);
  CB_APauthentication->addItems({QStringLiteral("Open"), QStringLiteral("Share"),
                                 QStringLiteral("WPA"), QStringLiteral("WPA-2")});
  LB_Encryprion = NewLabel(this, "LB_Encryprion", QStringLiteral("Data encryption:"));
  CB_DataEncryption = new QComboBox(this);
  CB_DataEncryption->setObjectName(QStringLiteral("CB_DataEncryption"));
  LB_Encryprion->setBuddy(CB_DataEncryption);
  Label1 = NewLabel(this, "Label1", QStringLiteral("EAP type:"));
  CB_EAPType = new QComboBox(this);
  CB_EAPType->setObjectName(QStringLiteral("CB_EAPType"));
  Label1->setBuddy(CB_EAPType);
  CB_EAPType->addItems({QStringLiteral("TLS"), QStringLiteral("PEAP")});

  Label11 = NewLabel(this, "Label11", QStringLiteral("Please input your CA certification:"));
  Edit_CAfile = new QLineEdit(this);
  Edit_CAfile->setObjectName(QStringLiteral("Edit_CAfile"));
  Edit_CAfile->setMaxLength(127);
  Btn_selCA = new QPushButton(QStringLiteral("Select"), this);
  Btn_selCA->setObjectName(QStringLiteral("Btn_selCA"));
  Panel_CA = MakePanel(this, "Panel_CA", Label11, Edit_CAfile, Btn_selCA);
  Label13 = NewLabel(this, "Label13", QStringLiteral("Please input your private key:"));
  Edit_Keyfile = new QLineEdit(this);
  Edit_Keyfile->setObjectName(QStringLiteral("Edit_Keyfile"));
  Edit_Keyfile->setMaxLength(127);
  Btn_selKey = new QPushButton(QStringLiteral("Select"), this);
  Btn_selKey->setObjectName(QStringLiteral("Btn_selKey"));
  Panel_PrivateKey = MakePanel(this, "Panel_PrivateKey", Label13, Edit_Keyfile, Btn_selKey);
  Label10 = NewLabel(this, "Label10", QStringLiteral("Private key password:"));
  Edit_Password = new TMaskEditWithEchoMode(this);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Panel_PSPrivate = MakePanel(this, "Panel_PSPrivate", Label10, Edit_Password);
  Label12 = NewLabel(this, "Label12", QStringLiteral("User name:"));
  Edit_SavedUserName = new QLineEdit(this);
  Edit_SavedUserName->setObjectName(QStringLiteral("Edit_SavedUserName"));
  Edit_SavedUserName->setMaxLength(31);
  Panel_Identity = MakePanel(this, "Panel_Identity", Label12, Edit_SavedUserName);
  Label14 = NewLabel(this, "Label14", QStringLiteral("Password:"));
  Edit_PW = new TMaskEditWithEchoMode(this);
  Edit_PW->setObjectName(QStringLiteral("Edit_PW"));
  Panel_PW = MakePanel(this, "Panel_PW", Label14, Edit_PW);
  Label15 = NewLabel(this, "Label15", QStringLiteral("Roaming identity/Logon name:"));
  Edit_RoamIdentity = new QLineEdit(this);
  Edit_RoamIdentity->setObjectName(QStringLiteral("Edit_RoamIdentity"));
  Edit_RoamIdentity->setMaxLength(31);
  Panel_Roam = MakePanel(this, "Panel_Roam", Label15, Edit_RoamIdentity);
  // The roaming identity stays hidden (its label with it: a label without
  // its field would only puzzle).
  Edit_RoamIdentity->hide();
  Label15->hide();

  GB_Tunneled = new QGroupBox(QStringLiteral("Tunneled Authentication"), this);
  GB_Tunneled->setObjectName(QStringLiteral("GB_Tunneled"));
  Label4 = NewLabel(GB_Tunneled, "Label4", QStringLiteral("Authentication protocal:"));
  CB_AuthenticationProtocal = new QComboBox(GB_Tunneled);
  CB_AuthenticationProtocal->setObjectName(QStringLiteral("CB_AuthenticationProtocal"));
  Label4->setBuddy(CB_AuthenticationProtocal);
  CB_AuthenticationProtocal->addItems({QStringLiteral("MS-CHAP-V2"), QStringLiteral("GTC")});
  CB_AuthenticationProtocal->setEnabled(false);
  Btn_EnterUserCredentials =
      new QPushButton(QStringLiteral("Enter &User Credentials..."), GB_Tunneled);
  Btn_EnterUserCredentials->setObjectName(QStringLiteral("Btn_EnterUserCredentials"));
  auto *t = new QGridLayout(GB_Tunneled);
  t->addWidget(Label4, 0, 0);
  t->addWidget(CB_AuthenticationProtocal, 0, 1);
  t->addWidget(Btn_EnterUserCredentials, 1, 0, 1, 2, Qt::AlignLeft);
  t->setColumnStretch(1, 1);

  // Hidden groups without effect on the profile.
  CB_ValidateServerCertificate = new QCheckBox(QStringLiteral("Validate server certificate"), this);
  CB_ValidateServerCertificate->setObjectName(QStringLiteral("CB_ValidateServerCertificate"));
  GB_ValidateServerCertificate = new QGroupBox(this);
  GB_ValidateServerCertificate->setObjectName(QStringLiteral("GB_ValidateServerCertificate"));
  Edit_ServerName = new QLineEdit(GB_ValidateServerCertificate);
  Edit_ServerName->setObjectName(QStringLiteral("Edit_ServerName"));
  Edit_ServerName->setAccessibleName(QStringLiteral("Server name"));
  CB_UseClientCertificate = new QCheckBox(QStringLiteral("Use client certi&ficate"), this);
  CB_UseClientCertificate->setObjectName(QStringLiteral("CB_UseClientCertificate"));
  GB_UseClientCertificate = new QGroupBox(this);
  GB_UseClientCertificate->setObjectName(QStringLiteral("GB_UseClientCertificate"));
  Edit_LoginName = new QLineEdit(GB_UseClientCertificate);
  Edit_LoginName->setObjectName(QStringLiteral("Edit_LoginName"));
  Edit_LoginName->setAccessibleName(QStringLiteral("Login name"));
  Btn_SelectCertificate = new QPushButton(QStringLiteral("Selec&t..."), GB_UseClientCertificate);
  Btn_SelectCertificate->setObjectName(QStringLiteral("Btn_SelectCertificate"));
  for (QLabel *&v : CertValue)
    v = new QLabel(GB_UseClientCertificate);
  for (QWidget *hidden :
       std::initializer_list<QWidget *>{CB_ValidateServerCertificate, GB_ValidateServerCertificate,
                                        CB_UseClientCertificate, GB_UseClientCertificate})
    hidden->hide();

  auto *top = new QGridLayout;
  top->addWidget(LB_APauthentication, 0, 0);
  top->addWidget(CB_APauthentication, 0, 1);
  top->addWidget(LB_Encryprion, 1, 0);
  top->addWidget(CB_DataEncryption, 1, 1);
  top->addWidget(Label1, 2, 0);
  top->addWidget(CB_EAPType, 2, 1);
  top->setColumnStretch(1, 1);
  auto *left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(GB_Tunneled);
  left->addStretch(1);
  auto *right = new QVBoxLayout;
  for (QFrame *p :
       {Panel_Identity, Panel_PW, Panel_CA, Panel_PrivateKey, Panel_PSPrivate, Panel_Roam})
    right->addWidget(p);
  right->addStretch(1);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->setSpacing(20);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);

  connect(CB_APauthentication, &QComboBox::activated, this,
          &TFrame_80211::CB_APauthenticationChange);
  connect(CB_EAPType, &QComboBox::activated, this, &TFrame_80211::CB_EAPTypeChange);
  connect(Btn_selCA, &QPushButton::clicked, this, &TFrame_80211::Btn_selCAClick);
  connect(Btn_selKey, &QPushButton::clicked, this, &TFrame_80211::Btn_selKeyClick);
  connect(Btn_EnterUserCredentials, &QPushButton::clicked, this,
          &TFrame_80211::Btn_EnterUserCredentialsClick);
  connect(Btn_SelectCertificate, &QPushButton::clicked, this,
          &TFrame_80211::Btn_SelectCertificateClick);
  connect(CB_ValidateServerCertificate, &QCheckBox::toggled, GB_ValidateServerCertificate,
          &QWidget::setEnabled);
  connect(CB_UseClientCertificate, &QCheckBox::toggled, GB_UseClientCertificate,
          &QWidget::setEnabled);
  CB_APauthenticationChange();
  CB_EAPTypeChange();
}

void TFrame_80211::CB_APauthenticationChange() {
  CB_DataEncryption->clear();
  switch (CB_APauthentication->currentIndex()) {
  case 2:
    CB_DataEncryption->addItems({QStringLiteral("TKIP"), QStringLiteral("AES")});
    break;
  case 3:
    CB_DataEncryption->addItem(QStringLiteral("AES"));
    break;
  default:
    CB_DataEncryption->addItem(QStringLiteral("WEP"));
    break;
  }
  CB_DataEncryption->setCurrentIndex(0);
}

void TFrame_80211::CB_EAPTypeChange() {
  const bool tls = CB_EAPType->currentIndex() == 0;
  Panel_Identity->setVisible(true);
  Panel_CA->setVisible(true);
  Panel_PrivateKey->setVisible(tls);
  Panel_PSPrivate->setVisible(tls);
  Panel_PW->setVisible(!tls);
  Panel_Roam->setVisible(!tls);
  GB_Tunneled->setVisible(!tls);
  if (tls) {
    Edit_PW->clear();
    Edit_RoamIdentity->clear();
  } else {
    Edit_Keyfile->clear();
    Edit_Password->clear();
  }
}

QFileDialog *TFrame_80211::OpenDialog() {
  if (!m_openDialog) {
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog"));
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setDefaultSuffix(QStringLiteral("kqz"));
  }
  return m_openDialog;
}

QString TFrame_80211::ChooseFile(const QString &filter) {
  QFileDialog *dialog = OpenDialog();
  dialog->setDirectory(QString::fromStdString(lm_path("/opt/orvex/lm/")));
  dialog->setNameFilters(filter.split(QStringLiteral(";;")));
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void TFrame_80211::Btn_selCAClick() {
  const QString f = ChooseFile(QStringLiteral("CA certification (*.pem);;*.* (*)"));
  if (!f.isEmpty()) Edit_CAfile->setText(f);
}

void TFrame_80211::Btn_selKeyClick() {
  const QString f = ChooseFile(QStringLiteral("Private Key (*.prv);;*.* (*)"));
  if (!f.isEmpty()) Edit_Keyfile->setText(f);
}

void TFrame_80211::Btn_EnterUserCredentialsClick() {
  if (!Form_UserCredentials || !Profile) return;
  Form_UserCredentials->BindProfile(Profile);
  if (Form_UserCredentials->exec() != QDialog::Accepted) return;
  // What the dialog stored shows here, so that storing the page keeps it.
  Edit_SavedUserName->setText(FieldText(Profile->UserName));
  Edit_RoamIdentity->setText(FieldText(Profile->RoamingIdentity));
  Edit_PW->setText(QString::fromStdString(lm_get_text(Profile->KeyMaterial, 32)));
}

void TFrame_80211::Btn_SelectCertificateClick() {
  if (Form_SelectCertificate) Form_SelectCertificate->exec();
}

void TFrame_80211::LoadFromProfile() {
  if (!Profile) return;
  Edit_ServerName->clear();
  Edit_LoginName->clear();
  for (QLabel *v : CertValue)
    v->clear();
  GB_ValidateServerCertificate->setEnabled(CB_ValidateServerCertificate->isChecked());
  GB_UseClientCertificate->setEnabled(CB_UseClientCertificate->isChecked());
  for (TMaskEditWithEchoMode *k : {Edit_Password, Edit_PW}) {
    k->SetCharType(CT_NumAlph);
    k->MinLength = 0;
    k->setMaxLength(32);
  }
  // WepAuthentication, KeyFormat and WepKeyIndex are written when the page
  // is stored, not here: a dialog opened and cancelled leaves the record as
  // it was (a text-key WEP profile would otherwise be applied as hex).
  SetChoice(CB_AuthenticationProtocal, static_cast<int>(Profile->InnerAuth));
  SetChoice(CB_APauthentication, Profile->SecurityMode < SEC_8021X_OPEN
                                     ? 0
                                     : static_cast<int>(Profile->SecurityMode) - 4);
  CB_APauthenticationChange();
  SetChoice(CB_DataEncryption,
            Profile->SecurityMode == SEC_8021X_WPA2 || Profile->DataEncryption < 2
                ? 0
                : static_cast<int>(Profile->DataEncryption) - 2);
  SetChoice(CB_EAPType, static_cast<int>(Profile->EapType));
  CB_EAPTypeChange();
  Edit_CAfile->setText(FieldText(Profile->CaCertFile));
  Edit_Keyfile->setText(FieldText(Profile->PrivateKeyFile));
  Edit_SavedUserName->setText(FieldText(Profile->UserName));
  Edit_RoamIdentity->setText(FieldText(Profile->RoamingIdentity));
  const QString pw = QString::fromStdString(lm_get_text(Profile->KeyMaterial, 32));
  Edit_PW->setText(pw);
  Edit_Password->setText(pw);
}

bool TFrame_80211::StoreToProfile() {
  if (!Profile) return true;
  const int auth = std::max(0, CB_APauthentication->currentIndex());
  Profile->WepAuthentication = 0;
  Profile->KeyFormat = 1;
  Profile->WepKeyIndex = 0;
  Profile->SecurityMode = static_cast<uint32_t>(auth + 4);
  if (auth <= 1)
    Profile->DataEncryption = ENC_WEP;
  else if (auth == 3)
    Profile->DataEncryption = ENC_AES;
  else
    Profile->DataEncryption =
        static_cast<uint32_t>(std::max(0, CB_DataEncryption->currentIndex()) + 2);
  Profile->EapType = static_cast<uint32_t>(std::max(0, CB_EAPType->currentIndex()));
  Profile->InnerAuth =
      static_cast<uint32_t>(std::max(0, CB_AuthenticationProtocal->currentIndex()));
  lm_set_text(Profile->CaCertFile, NameBytes(Edit_CAfile->text()));
  lm_set_text(Profile->PrivateKeyFile, NameBytes(Edit_Keyfile->text()));
  lm_set_text(Profile->UserName, NameBytes(Edit_SavedUserName->text()));
  lm_set_text(Profile->RoamingIdentity, NameBytes(Edit_RoamIdentity->text()));
  StorePassword32(*Profile, Profile->EapType == 1 ? Edit_PW->text() : Edit_Password->text());
  return true;
}

uint8_t TFrame_80211::NextPage() {
  return SecurityPageNext(*this);
}

uint8_t TFrame_80211::PrevPage() {
  return 4; // the wireless page
}
