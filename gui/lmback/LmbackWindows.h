// lmback's windows, created hidden at start-up in this order and reused;
// the progress window is the program's main window and stays hidden until
// an apply starts.
#pragma once

#include <QWidget>
#include <vector>

#include "FDiagnose.h"
#include "FDlgBase.h"
#include "FDlgRadioControl.h"
#include "FMultiProfiles.h"
#include "FProgress.h"
#include "FSaveMac.h"
#include "FSwitchStatus.h"

struct TLmbackWindows {
  // Declaration order = creation order.
  TForm_Progress Progress;
  TForm_SaveMac SaveMac;
  TForm_DlgBase DlgBase;
  TForm_Diagnose Diagnose;
  TForm_MultiProfiles MultiProfiles;
  TForm_RadioControl RadioControl;
  TForm_SwitchStatus SwitchStatus;

  TLmbackWindows();
  ~TLmbackWindows();
  TLmbackWindows(const TLmbackWindows &) = delete;
  TLmbackWindows &operator=(const TLmbackWindows &) = delete;

  std::vector<QWidget *> All();
};
