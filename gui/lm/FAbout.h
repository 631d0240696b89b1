// The About box.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_AboutDlg : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_AboutDlg(QWidget *parent = nullptr);
  ~TForm_AboutDlg() override;
};

// The program's instance (null until it exists).
extern TForm_AboutDlg *Form_AboutDlg;
