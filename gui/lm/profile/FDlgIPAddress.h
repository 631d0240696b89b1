// The "DNS Server" dialog of the TCP/IP page: one address.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_IPDialog : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_IPDialog(QWidget *parent = nullptr);
  ~TForm_IPDialog() override;
};

// The program's instance (null until it exists).
extern TForm_IPDialog *Form_IPDialog;
