// locpop's windows, created at start-up in this order; the popup shows at
// once, centred on the screen.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "FDlgBase.h"
#include "FDlgRadioControl.h"
#include "FFindWireless.h"
#include "FMultiProfiles.h"
#include "LocpopBase.h"

struct TLocpopWindows {
  // Declaration order = creation order.
  TForm_FnBase FnBase;
  TForm_MultiProfiles MultiProfiles;
  TForm_DlgBase DlgBase;
  TForm_FindWireless FindWireless;
  TForm_RadioControl RadioControl;

  TLocpopWindows();
  ~TLocpopWindows();
  TLocpopWindows(const TLocpopWindows &) = delete;
  TLocpopWindows &operator=(const TLocpopWindows &) = delete;

  std::vector<QWidget *> All();
};

// One popup per user (and sandbox root): the hot key pressed again while a
// popup is open closes that popup instead of opening a second one.
// The local socket's name.
QString PopupInstanceName();
// Tells a running popup to close; true when one was there (this start then
// ends without a window).
bool CloseRunningPopup();
// Listens for later starts: each one closes form through its close path.
void ListenForLaterStarts(TForm_FnBase *form);
