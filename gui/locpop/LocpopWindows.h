// locpop's windows, created at start-up in this order; the popup shows at
// once, centred on the screen.
#pragma once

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
