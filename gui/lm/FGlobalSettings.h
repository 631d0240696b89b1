// The global settings: four machine-wide switches kept in the settings file.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_GlobalSettings : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_GlobalSettings(QWidget *parent = nullptr);
  ~TForm_GlobalSettings() override;
};

// The program's instance (null until it exists).
extern TForm_GlobalSettings *Form_GlobalSettings;
