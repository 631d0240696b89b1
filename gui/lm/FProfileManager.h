// The profile manager: lists the location profiles and creates, edits, copies
// and deletes them.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FBasic.h"

class TForm_ProfileManager : public TForm_Basic {
  Q_OBJECT
public:
  explicit TForm_ProfileManager(QWidget *parent = nullptr);
  ~TForm_ProfileManager() override;
};

// The program's instance (null until it exists).
extern TForm_ProfileManager *Form_ProfileManager;
