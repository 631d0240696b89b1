// The automatic switching dialog: the wireless priority list and the Ethernet
// list with their on/off switches.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_AutoSwitch : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_AutoSwitch(QWidget *parent = nullptr);
  ~TForm_AutoSwitch() override;
};

// The program's instance (null until it exists).
extern TForm_AutoSwitch *Form_AutoSwitch;
