// The "80211 Setting" dialog: the 802.1x page as a dialog of the editor's
// wireless page. OK stores the page; Cancel writes nothing.
#pragma once

#include "FDlgBase.h"
#include "common/records.h"

class QPushButton;
class TFrame_80211;

class TForm_80211 : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_80211(QWidget *parent = nullptr);
  ~TForm_80211() override;

  // Binds the page to the wireless page's profile with its InEditor and
  // shows the dialog modally; the result (OK only after the page stored).
  int Execute(LocationProfile *profile, uint8_t inEditor);

  TFrame_80211 *Frame_80211;
  QPushButton *Btn_OK;
  QPushButton *Btn_Cancel;

public slots:
  void FormShow();
  void Btn_OKClick();

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_80211 *Form_80211;
