// The 802.1x page: access point authentication, data encryption, EAP type
// (TLS or PEAP) with certificates, user name and password. Wizard page 6;
// the page of the "80211 Setting" dialog.
#pragma once

#include "FrameInforBasic.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMaskEditWithEchoMode;

// A password field's text into the first 32 bytes of KeyMaterial (all 32
// may be used; the rest of the 32 is zeroed).
void StorePassword32(LocationProfile &p, const QString &password);

class TFrame_80211 : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_80211(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QLabel *LB_APauthentication, *LB_Encryprion, *Label1;
  QComboBox *CB_APauthentication, *CB_DataEncryption, *CB_EAPType;
  QFrame *Panel_CA, *Panel_PrivateKey, *Panel_PSPrivate, *Panel_Identity, *Panel_PW, *Panel_Roam;
  QLabel *Label11, *Label13, *Label10, *Label12, *Label14, *Label15;
  QLineEdit *Edit_CAfile, *Edit_Keyfile, *Edit_SavedUserName, *Edit_RoamIdentity;
  QPushButton *Btn_selCA, *Btn_selKey;
  TMaskEditWithEchoMode *Edit_Password, *Edit_PW;
  QGroupBox *GB_Tunneled;
  QLabel *Label4;
  QComboBox *CB_AuthenticationProtocal;
  QPushButton *Btn_EnterUserCredentials;
  // The open-file dialog, made on first use: a non-native dialog reads its
  // whole folder when it is made.
  QFileDialog *OpenDialog();
  // Hidden, without effect on the profile.
  QCheckBox *CB_ValidateServerCertificate, *CB_UseClientCertificate;
  QGroupBox *GB_ValidateServerCertificate, *GB_UseClientCertificate;
  QLineEdit *Edit_ServerName, *Edit_LoginName;
  QPushButton *Btn_SelectCertificate;
  QLabel *CertValue[4];

public slots:
  void CB_APauthenticationChange();
  void CB_EAPTypeChange();
  void Btn_selCAClick();
  void Btn_selKeyClick();
  void Btn_EnterUserCredentialsClick();
  void Btn_SelectCertificateClick();

private:
  QFileDialog *m_openDialog = nullptr;
  QString ChooseFile(const QString &filter);
};
