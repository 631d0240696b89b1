// Export: writes the chosen profiles into one archive file.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_Export : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Export(QWidget *parent = nullptr);
  ~TForm_Export() override;
};

// The program's instance (null until it exists).
extern TForm_Export *Form_Export;
