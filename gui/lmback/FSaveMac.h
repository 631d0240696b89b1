// The save-location dialog: attaches the Ethernet network just detected to a
// location profile.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_SaveMac : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_SaveMac(QWidget *parent = nullptr);
  ~TForm_SaveMac() override;
};

// The program's instance (null until it exists).
extern TForm_SaveMac *Form_SaveMac;
