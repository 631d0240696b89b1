// The "WPA Setting" dialog: the WPA page as a dialog of the wireless page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_WPA : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_WPA(QWidget *parent = nullptr);
  ~TForm_WPA() override;
};

// The program's instance (null until it exists).
extern TForm_WPA *Form_WPA;
