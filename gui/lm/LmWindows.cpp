#include "LmWindows.h"

#include <QCoreApplication>
#include <QTimer>

TLmWindows::TLmWindows() {
  Form_Main = &Main;
  Form_MultiProfiles = &MultiProfiles;
}

TLmWindows::~TLmWindows() {
  if (Form_MultiProfiles == &MultiProfiles) Form_MultiProfiles = nullptr;
}

std::vector<QWidget *> TLmWindows::All() {
  return {&Main,         &ProfileManager,  &ProfileCreate, &ProfileEdit,     &AutoSwitch,
          &Export,       &FindWireless,    &Diagnose,      &MacDetail,       &Import,
          &FirstWindow,  &AboutDlg,        &MultiProfiles, &CopyWireless,    &GlobalSettings,
          &UserCredentials, &SelectCertificate, &WEP,      &WPA,             &Dlg80211,
          &RadioControl};
}

void LinkMainWindow(TLmWindows &w) {
  TMainWindowLinks links;
  TForm_FirstWindow *first = &w.FirstWindow;
  links.FirstRun = [first] { first->ShowFirstRun(); };
  links.AutoSwitch = [&w] { w.AutoSwitch.exec(); };
  // Each window links its action here when it does its job, for example:
  //   links.ManageProfiles = [&w] { w.ProfileManager.exec(); };
  w.Main.SetLinks(links);
}

int RunMainWindow(TForm_Main &main) {
  int status = 0;
  QObject::connect(&main, &TForm_Main::Closed, qApp, [] { QCoreApplication::exit(0); });
  QTimer::singleShot(0, &main, [&main, &status] {
    if (!main.Start()) {
      status = 1;
      QCoreApplication::exit(1);
    }
  });
  const int rc = QCoreApplication::exec();
  return status ? status : rc;
}
