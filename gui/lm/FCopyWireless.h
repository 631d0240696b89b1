// Copy wireless: lists the profiles that have wireless settings and hands
// the chosen one's wireless block to the wireless page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_CopyWireless : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_CopyWireless(QWidget *parent = nullptr);
  ~TForm_CopyWireless() override;
};

// The program's instance (null until it exists).
extern TForm_CopyWireless *Form_CopyWireless;
