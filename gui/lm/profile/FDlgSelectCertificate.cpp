#include "FDlgSelectCertificate.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_SelectCertificate *Form_SelectCertificate = nullptr;

TForm_SelectCertificate::TForm_SelectCertificate(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_SelectCertificate"));
  setWindowTitle(QStringLiteral("Select Certificate"));
  setMinimumSize(0, 0);
  setFixedSize(600, 250);
  LV_Certificate = new QTreeWidget(this);
  LV_Certificate->setAccessibleName(QStringLiteral("Certificates"));
  LV_Certificate->setObjectName(QStringLiteral("LV_Certificate"));
  LV_Certificate->setHeaderLabels({QStringLiteral("Issued to:"), QStringLiteral("Issued by:"),
                                   QStringLiteral("Expires on:"),
                                   QStringLiteral("Friendly name:")});
  for (int i = 0; i < 4; ++i)
    LV_Certificate->setColumnWidth(i, 100);
  LV_Certificate->setRootIsDecorated(false);
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Button_Close = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Btn_OK);
  buttons->addWidget(Button_Close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(LV_Certificate, 1);
  layout->addLayout(buttons);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  SetCancelButton(Button_Close);
  Form_SelectCertificate = this;
}

TForm_SelectCertificate::~TForm_SelectCertificate() {
  if (Form_SelectCertificate == this) Form_SelectCertificate = nullptr;
}
