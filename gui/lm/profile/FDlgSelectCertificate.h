// The "Select Certificate" dialog of the 802.1x page: an empty list of
// certificates; nothing is read or written.
#pragma once

#include "FDlgBase.h"

class QPushButton;
class QTreeWidget;

class TForm_SelectCertificate : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_SelectCertificate(QWidget *parent = nullptr);
  ~TForm_SelectCertificate() override;

  QTreeWidget *LV_Certificate;
  QPushButton *Btn_OK, *Button_Close;
};

// The program's instance (null until it exists).
extern TForm_SelectCertificate *Form_SelectCertificate;
