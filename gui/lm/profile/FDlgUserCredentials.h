// The "User Credentials" dialog of the 802.1x page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_UserCredentials : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_UserCredentials(QWidget *parent = nullptr);
  ~TForm_UserCredentials() override;
};

// The program's instance (null until it exists).
extern TForm_UserCredentials *Form_UserCredentials;
