// The wired networks saved for one profile (its MacInfo), which the user may
// prune: Clear removes the selected entry, Clear All every entry. The caller
// loads the copy before showing the dialog and saves it when the dialog
// ends with OK; Cancel sends nothing.
#pragma once

#include <memory>

#include "FDlgBase.h"
#include "common/records.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TForm_MacDetail : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_MacDetail(QWidget *parent = nullptr);
  ~TForm_MacDetail() override;

  // The dialog's copy of the profile's saved networks.
  MacInfo &Info() { return *m_info; }

  QPlainTextEdit *Memo_Tip;
  QTreeWidget *LstView_MacDetail;
  QPushButton *Button_Clear;
  QPushButton *Button_ClearAll;
  QPushButton *Button_OK;
  QPushButton *Button_Cancel;

public slots:
  void FormShow();
  void Button_ClearClick();
  void Button_ClearAllClick();
  void UpdateButtons();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int Rows() const;
  std::unique_ptr<MacInfo> m_info;
};

// The program's instance (null until it exists).
extern TForm_MacDetail *Form_MacDetail;
