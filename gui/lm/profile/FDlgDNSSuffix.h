// The "DNS Suffix" dialog of the advanced DNS page: one search suffix. The
// page makes a new one for each Add and Edit.
#pragma once

#include "FDlgBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TForm_DNSSuffixDialog : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_DNSSuffixDialog(QWidget *parent = nullptr);
  ~TForm_DNSSuffixDialog() override;

  QLabel *Label_Tip;
  QLineEdit *Edit_DNSSuffix;
  QPushButton *Button_OK, *Button_Cancel;

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_DNSSuffixDialog *Form_DNSSuffixDialog;
