// The "DNS Server" dialog of the TCP/IP page: one address. The page makes a
// new one for each Add and Edit; the address is not validated.
#pragma once

#include "FDlgBase.h"

class QLabel;
class QPushButton;
class TFrame_IPControl;

class TForm_IPDialog : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_IPDialog(QWidget *parent = nullptr);
  ~TForm_IPDialog() override;

  void SetAddress(const uint8_t octets[4]);
  QString GetAddressText() const;

  QLabel *Label_Tip;
  TFrame_IPControl *Frame_IPControl;
  QPushButton *Button_OK, *Button_Cancel;

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_IPDialog *Form_IPDialog;
