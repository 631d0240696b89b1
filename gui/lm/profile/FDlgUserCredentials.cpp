#include "FDlgUserCredentials.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Frame80211.h"
#include "QIPMaskEdit.h"
#include "UMessage.h"
#include "UService.h"
#include "common/fields.h"

TForm_UserCredentials *Form_UserCredentials = nullptr;

TForm_UserCredentials::TForm_UserCredentials(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_UserCredentials"));
  setWindowTitle(QStringLiteral("User Credentials"));
  setMinimumSize(0, 0);
  setFixedSize(360, 250);
  // No window buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  GroupBox1 = new QGroupBox(QStringLiteral("User Name and Password Settings"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label2 = new QLabel(QStringLiteral("User name:"), GroupBox1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Edit_SavedUserName = new QLineEdit(GroupBox1);
  Label2->setBuddy(Edit_SavedUserName);
  Edit_SavedUserName->setObjectName(QStringLiteral("Edit_SavedUserName"));
  Edit_SavedUserName->setMaxLength(31);
  Label3 = new QLabel(QStringLiteral("Password:"), GroupBox1);
  Label3->setObjectName(QStringLiteral("Label3"));
  Edit_PW = new TMaskEditWithEchoMode(GroupBox1);
  Label3->setBuddy(Edit_PW);
  Edit_PW->setObjectName(QStringLiteral("Edit_PW"));
  Edit_PW->SetCharType(CT_NumAlph);
  Edit_PW->setMaxLength(32); // what the apply uses
  Label_ConfirmPW = new QLabel(QStringLiteral("Confirm password:"), GroupBox1);
  Edit_ConfirmPW = new TMaskEditWithEchoMode(GroupBox1);
  Label_ConfirmPW->setBuddy(Edit_ConfirmPW);
  Edit_ConfirmPW->setObjectName(QStringLiteral("Edit_ConfirmPW"));
  Edit_ConfirmPW->SetCharType(CT_NumAlph);
  Edit_ConfirmPW->setMaxLength(32);
  Label_ConfirmPW->hide();
  Edit_ConfirmPW->hide();
  Edit_UserName2 = new QLineEdit(GroupBox1);
  Edit_UserName2->setAccessibleName(QStringLiteral("Unused"));
  Edit_UserName2->hide();
  for (QRadioButton *&r : RdBtn_Ways) {
    r = new QRadioButton(GroupBox1);
    r->setAccessibleName(QStringLiteral("Unused"));
    r->hide();
  }
  auto *g = new QGridLayout(GroupBox1);
  g->addWidget(Label2, 0, 0);
  g->addWidget(Edit_SavedUserName, 0, 1);
  g->addWidget(Label3, 1, 0);
  g->addWidget(Edit_PW, 1, 1);
  g->addWidget(Label_ConfirmPW, 2, 0);
  g->addWidget(Edit_ConfirmPW, 2, 1);
  g->setColumnStretch(1, 1);

  Label5 = new QLabel(QStringLiteral("(Optional)"), this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label6 = new QLabel(QStringLiteral("Roaming identity/Logon name:"), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Edit_RoamIdentity = new QLineEdit(this);
  Label6->setBuddy(Edit_RoamIdentity);
  Edit_RoamIdentity->setObjectName(QStringLiteral("Edit_RoamIdentity"));
  Edit_RoamIdentity->setMaxLength(31);
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setDefault(true);
  Button_Close = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Btn_OK);
  buttons->addWidget(Button_Close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(Label5);
  layout->addWidget(Label6);
  layout->addWidget(Edit_RoamIdentity);
  layout->addStretch(1);
  layout->addLayout(buttons);

  connect(Btn_OK, &QPushButton::clicked, this, &TForm_UserCredentials::Btn_OKClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  SetCancelButton(Button_Close);
  Form_UserCredentials = this;
}

TForm_UserCredentials::~TForm_UserCredentials() {
  if (Form_UserCredentials == this) Form_UserCredentials = nullptr;
}

void TForm_UserCredentials::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_UserCredentials::FormShow() {
  if (!Profile) return;
  const QString pw = QString::fromStdString(lm_get_text(Profile->KeyMaterial, 32));
  Edit_PW->setText(pw);
  Edit_ConfirmPW->setText(pw);
  Edit_SavedUserName->setText(FieldText(Profile->UserName));
  Edit_RoamIdentity->setText(FieldText(Profile->RoamingIdentity));
  Edit_SavedUserName->setFocus();
}

void TForm_UserCredentials::Btn_OKClick() {
  if (!Profile) {
    accept();
    return;
  }
  if (!Edit_ConfirmPW->isHidden() && Edit_ConfirmPW->text() != Edit_PW->text()) {
    ShowMessage(QStringLiteral("The password and its confirmation are not the same."));
    Edit_ConfirmPW->clear();
    Edit_ConfirmPW->setFocus();
    return;
  }
  lm_set_text(Profile->UserName, NameBytes(Edit_SavedUserName->text()));
  lm_set_text(Profile->RoamingIdentity, NameBytes(Edit_RoamIdentity->text()));
  StorePassword32(*Profile, Edit_PW->text());
  accept();
}
