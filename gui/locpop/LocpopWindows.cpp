#include "LocpopWindows.h"

TLocpopWindows::TLocpopWindows() {
  Form_MultiProfiles = &MultiProfiles;
}

TLocpopWindows::~TLocpopWindows() {
  if (Form_MultiProfiles == &MultiProfiles) Form_MultiProfiles = nullptr;
}

std::vector<QWidget *> TLocpopWindows::All() {
  return {&FnBase, &MultiProfiles, &DlgBase, &FindWireless, &RadioControl};
}
