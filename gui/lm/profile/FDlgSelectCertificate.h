// The "Select Certificate" dialog of the 802.1x page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_SelectCertificate : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_SelectCertificate(QWidget *parent = nullptr);
  ~TForm_SelectCertificate() override;
};

// The program's instance (null until it exists).
extern TForm_SelectCertificate *Form_SelectCertificate;
