// The profile editor: the settings pages of a profile as tabs, saved on OK.
// Opened by the profile manager (Edit, Copy), by the main window's status
// pictures and by find wireless for a new profile of a scanned network.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FBasic.h"
#include "common/records.h"

class TForm_ProfileEdit : public TForm_Basic {
  Q_OBJECT
public:
  // The editor's page indices (StartPage). The WPA, 802.1x and WEP pages are
  // not editor pages: the wireless page reaches them as dialogs.
  enum Page : int {
    PageGeneral = 0,  // summary and name
    PageAdapter = 1,
    PageTCPIP = 2,
    PageAdvanced = 3, // advanced DNS
    PageWireless = 4,
    PageFireFox = 5,  // browser proxy
    PageSecurity = 6, // firewall
    PageVPN = 7,
    PageCount = 8,
    PageNone = -1
  };

  explicit TForm_ProfileEdit(QWidget *parent = nullptr);
  ~TForm_ProfileEdit() override;

  // The profile being edited (openers copy a record in, or LoadProfile).
  LocationProfile Profile{};
  // The page that showing the editor opens (0 until an opener sets it).
  int StartPage = PageGeneral;
  // The name may be changed and the profile is saved under the new name.
  uint8_t CopyMode = 0;
};

// The program's instance (null until it exists).
extern TForm_ProfileEdit *Form_ProfileEdit;
