#include "LmbackWindows.h"

TLmbackWindows::TLmbackWindows() {
  Form_MultiProfiles = &MultiProfiles;
}

TLmbackWindows::~TLmbackWindows() {
  if (Form_MultiProfiles == &MultiProfiles) Form_MultiProfiles = nullptr;
}

std::vector<QWidget *> TLmbackWindows::All() {
  return {&Progress, &SaveMac, &DlgBase, &Diagnose, &MultiProfiles, &RadioControl, &SwitchStatus};
}
