// Import: reads profiles from an archive file into the daemon's store.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_Import : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Import(QWidget *parent = nullptr);
  ~TForm_Import() override;
};

// The program's instance (null until it exists).
extern TForm_Import *Form_Import;
