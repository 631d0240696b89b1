// The profile wizard: leads the user page by page from the name to the
// summary and saves the new profile.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FBasic.h"
#include "common/records.h"

class TForm_ProfileCreate : public TForm_Basic {
  Q_OBJECT
public:
  // The wizard's page indices, in page order (what NextPage and PrevPage of
  // the pages answer).
  enum Page : int {
    PageName = 0,
    PageAdapter = 1,
    PageTCPIP = 2,
    PageDNS = 3,
    PageWireless = 4,
    PageWPA = 5,
    Page80211 = 6,
    PageWEP = 7,
    PageBrowser = 8,
    PageFirewall = 9,
    PageVPN = 10,
    PageSummary = 11,
    PageCount = 12
  };

  explicit TForm_ProfileCreate(QWidget *parent = nullptr);
  ~TForm_ProfileCreate() override;

  // The profile being created.
  LocationProfile Profile{};
  // "Capture current system settings" was chosen on the name page.
  uint8_t CaptureSettings = 0;
};

// The program's instance (null until it exists).
extern TForm_ProfileCreate *Form_ProfileCreate;
