// The "80211 Setting" dialog: the 802.1x page as a dialog of the wireless page.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_80211 : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_80211(QWidget *parent = nullptr);
  ~TForm_80211() override;
};

// The program's instance (null until it exists).
extern TForm_80211 *Form_80211;
