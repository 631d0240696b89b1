// The "WPA Setting" dialog: the WPA page as a dialog of the editor's wireless
// page. OK stores the page (and stays open when the key is refused); Cancel
// writes nothing.
#pragma once

#include "FDlgBase.h"
#include "common/records.h"

class QPushButton;
class TFrame_WPA;

class TForm_WPA : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_WPA(QWidget *parent = nullptr);
  ~TForm_WPA() override;

  // Binds the page to the wireless page's profile with its InEditor and
  // shows the dialog modally; the result (OK only after the page stored).
  int Execute(LocationProfile *profile, uint8_t inEditor);

  TFrame_WPA *Frame_WPA;
  QPushButton *Btn_OK;
  QPushButton *Btn_Cancel;

public slots:
  void FormShow();
  void Btn_OKClick();

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_WPA *Form_WPA;
