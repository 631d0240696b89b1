// lm's windows: every window is created hidden at start-up, in this order,
// and reused; the main window's actions are linked to the windows that do
// their job (LinkMainWindow). The program (main.cpp) and the tests create
// them the same way.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "FAbout.h"
#include "FAutoSwitch.h"
#include "FCopyWireless.h"
#include "FDiagnose.h"
#include "FDlgRadioControl.h"
#include "FExport.h"
#include "FFindWireless.h"
#include "FFirstWindow.h"
#include "FGlobalSettings.h"
#include "FImport.h"
#include "FMacDetail.h"
#include "FMain.h"
#include "FMultiProfiles.h"
#include "FProfileManager.h"
#include "profile/FDlg80211pas.h"
#include "profile/FDlgSelectCertificate.h"
#include "profile/FDlgUserCredentials.h"
#include "profile/FDlgWPA.h"
#include "profile/FDlgWirelessKeys.h"
#include "profile/FProfileCreate.h"
#include "profile/FProfileEdit.h"

struct TLmWindows {
  // Members are constructed in declaration order: this is the creation
  // order of lm's windows.
  TForm_Main Main;
  TForm_ProfileManager ProfileManager;
  TForm_ProfileCreate ProfileCreate;
  TForm_ProfileEdit ProfileEdit;
  TForm_AutoSwitch AutoSwitch;
  TForm_Export Export;
  TForm_FindWireless FindWireless;
  TForm_Diagnose Diagnose;
  TForm_MacDetail MacDetail;
  TForm_Import Import;
  TForm_FirstWindow FirstWindow;
  TForm_AboutDlg AboutDlg;
  TForm_MultiProfiles MultiProfiles;
  TForm_CopyWireless CopyWireless;
  TForm_GlobalSettings GlobalSettings;
  TForm_UserCredentials UserCredentials;
  TForm_SelectCertificate SelectCertificate;
  TForm_WEP WEP;
  TForm_WPA WPA;
  TForm_80211 Dlg80211;
  TForm_RadioControl RadioControl;

  TLmWindows();
  ~TLmWindows();
  TLmWindows(const TLmWindows &) = delete;
  TLmWindows &operator=(const TLmWindows &) = delete;

  // Every window, in creation order.
  std::vector<QWidget *> All();
};

// Links the main window's actions to the windows that do their job. An
// action whose window does not do its job yet stays unlinked (disabled).
void LinkMainWindow(TLmWindows &windows);

// Find wireless, after a connection to an open network and Yes to saving:
// lm's editor on the profile stored for the network, then the question
// whether to apply it.
void EditOpenNetworkProfile(TLmWindows &windows, const std::string &network);

// Runs lm's event loop: the main window's start-up (FormShow) runs as the
// loop's first event, so a quit asked for during start-up (Cancel in the
// first-run window) ends the loop; closing the main window ends it too.
// Returns the program's exit status (1 when the daemon gave no profile
// list).
int RunMainWindow(TForm_Main &main);
