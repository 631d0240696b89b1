// The "Wireless Keys" dialog: the WEP page as a dialog of the wireless page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_WEP : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_WEP(QWidget *parent = nullptr);
  ~TForm_WEP() override;
};

// The program's instance (null until it exists).
extern TForm_WEP *Form_WEP;
