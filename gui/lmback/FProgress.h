// lmback's progress window: shows the steps of an apply as the daemon's
// progress notifications arrive (UDP, port 8980 or 8981), hides itself 5
// seconds after success, offers "&Diagnostic Tools" after a failure; it
// also watches the wireless hardware switch and shows the switch notice.
// It sits at 50, 50 (it never re-centres) and stays on top.
//
// Skeleton: created hidden at start-up; its behaviour comes with the
// window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"
#include "common/records.h"

class TNotifySocket;

class TForm_Progress : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Progress(QWidget *parent = nullptr);
  ~TForm_Progress() override;

  // Opens the notification socket (8980, else 8981).
  bool InitSocket();

  TNotifySocket *IdUDPServer;
  // The profile list the Fix button and the save-location dialog use.
  ProfileList &CurProfileList() { return *m_list; }

private:
  ProfileList *m_list;
};

// The program's instance (null until it exists).
extern TForm_Progress *Form_Progress;
