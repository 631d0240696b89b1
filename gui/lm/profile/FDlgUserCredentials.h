// The "User Credentials" dialog of the 802.1x page: user name, password
// and roaming identity of the bound profile. OK stores the password typed
// (the first 32 bytes of KeyMaterial, all of which the apply uses); when the
// confirmation field is shown, the two must match.
#pragma once

#include "FDlgBase.h"
#include "common/records.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMaskEditWithEchoMode;

class TForm_UserCredentials : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_UserCredentials(QWidget *parent = nullptr);
  ~TForm_UserCredentials() override;

  // Keeps the profile to edit.
  virtual void BindProfile(LocationProfile *profile) { Profile = profile; }
  LocationProfile *Profile = nullptr;

  QGroupBox *GroupBox1;
  QLabel *Label2, *Label3, *Label5, *Label6, *Label_ConfirmPW;
  QLineEdit *Edit_SavedUserName, *Edit_RoamIdentity;
  TMaskEditWithEchoMode *Edit_PW, *Edit_ConfirmPW;
  QPushButton *Btn_OK, *Button_Close;
  // Hidden and without use.
  QRadioButton *RdBtn_Ways[4];
  QLineEdit *Edit_UserName2;

public slots:
  void FormShow();
  void Btn_OKClick();

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_UserCredentials *Form_UserCredentials;
