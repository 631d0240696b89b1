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
// The popup's local socket: a path in $XDG_RUNTIME_DIR when that is the
// user's private folder (owned by the user, closed to everyone else);
// otherwise "@" and a name in the abstract namespace, where any user may
// bind a name, so both ends check the other's user id (SO_PEERCRED).
QString PopupInstanceName();
// Tells a running popup of this user to close; true when one was there
// (this start then ends without a window). A socket held by another user
// gets nothing and counts as no popup.
bool CloseRunningPopup();
// Listens for later starts: each one of the same user closes form through
// its close path; connections of other users are dropped unread.
void ListenForLaterStarts(TForm_FnBase *form);
