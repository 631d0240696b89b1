// The "DNS Suffix" dialog of the advanced DNS page: one suffix.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_DNSSuffixDialog : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_DNSSuffixDialog(QWidget *parent = nullptr);
  ~TForm_DNSSuffixDialog() override;
};

// The program's instance (null until it exists).
extern TForm_DNSSuffixDialog *Form_DNSSuffixDialog;
