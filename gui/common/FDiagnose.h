// The diagnostics window ("Diagnostic Tools"): a summary of the applied
// profile, ping and trace route to the local address or the gateway,
// interface information with DHCP renew and release, and the logging
// switch. Shown by lm (main window) and lmback (progress window's
// "&Diagnostic Tools"); it works on the copies its opener hands it and runs
// its commands through the line runner (ULineRunner.h).
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include "FDlgBase.h"
#include "common/records.h"

class TForm_Diagnose : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Diagnose(QWidget *parent = nullptr);
  ~TForm_Diagnose() override;

  // The opener's records, copied in before the window is shown.
  void SetData(const ProfileList &list, const ProfileStatus &status);
  const ProfileList &CurProfileList() const { return *m_list; }
  const ProfileStatus &CurStatus() const { return *m_status; }
  // Set by the main window's "Details" link before showing.
  bool Details = false;

private:
  ProfileList *m_list;
  ProfileStatus *m_status;
};

// The program's instance (null until it exists).
extern TForm_Diagnose *Form_Diagnose;
