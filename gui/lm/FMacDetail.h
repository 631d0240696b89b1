// The wired networks saved for one profile, which the user may prune.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_MacDetail : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_MacDetail(QWidget *parent = nullptr);
  ~TForm_MacDetail() override;
};

// The program's instance (null until it exists).
extern TForm_MacDetail *Form_MacDetail;
