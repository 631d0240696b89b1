// Find wireless: lists the networks a scan finds; connects to the chosen one
// (connect mode, lm and locpop) or hands it to the wireless page (selection
// mode). Shown by lm and locpop.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"

class TForm_FindWireless : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_FindWireless(QWidget *parent = nullptr);
  ~TForm_FindWireless() override;

  // false: connect mode (main window, locpop); true: selection mode (the
  // wireless page takes the picked network).
  void SetSelectMode(bool select) { m_selectMode = select; }
  bool SelectMode() const { return m_selectMode; }

private:
  bool m_selectMode = false;
};

// The program's instance (null until it exists).
extern TForm_FindWireless *Form_FindWireless;
