#include "LmWindows.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include "UComMethods.h"
#include "UService.h"
#include "profile/FrameSummary.h"

TLmWindows::TLmWindows() {
  Form_Main = &Main;
  Form_MultiProfiles = &MultiProfiles;
}

TLmWindows::~TLmWindows() {
  if (Form_MultiProfiles == &MultiProfiles) Form_MultiProfiles = nullptr;
}

std::vector<QWidget *> TLmWindows::All() {
  return {&Main,
          &ProfileManager,
          &ProfileCreate,
          &ProfileEdit,
          &AutoSwitch,
          &Export,
          &FindWireless,
          &Diagnose,
          &MacDetail,
          &Import,
          &FirstWindow,
          &AboutDlg,
          &MultiProfiles,
          &CopyWireless,
          &GlobalSettings,
          &UserCredentials,
          &SelectCertificate,
          &WEP,
          &WPA,
          &Dlg80211,
          &RadioControl};
}

void LinkMainWindow(TLmWindows &w) {
  TMainWindowLinks links;
  TForm_FirstWindow *first = &w.FirstWindow;
  links.FirstRun = [first] { first->ShowFirstRun(); };
  links.AutoSwitch = [&w] { w.AutoSwitch.exec(); };
  // Each window links its action here when it does its job, for example:
  //   links.ManageProfiles = [&w] { w.ProfileManager.exec(); };
  links.ManageProfiles = [&w] { w.ProfileManager.exec(); };
  links.ExportProfiles = [&w] { w.Export.exec(); };
  links.ImportProfiles = [&w](const QString &file) { return w.Import.Execute(file); };
  links.GlobalSettings = [&w] { w.GlobalSettings.exec(); };
  links.About = [&w] { w.AboutDlg.exec(); };
  links.CreateProfile = [&w] { w.ProfileCreate.exec(); };
  // The status pictures: the editor on a copy of the current profile.
  links.EditProfile = [&w](const LocationProfile &profile, int startPage) {
    TForm_ProfileEdit &e = w.ProfileEdit;
    e.setWindowTitle(QStringLiteral("Modify profile"));
    e.Profile = profile;
    e.SetCopyMode(false);
    e.StartPage = startPage;
    e.exec();
  };
  w.Main.SetLinks(links);
  // The profile manager's Edit and Copy: the editor on the named profile.
  w.ProfileManager.OpenEditor = [&w](const TEditorOpening &o) {
    TForm_ProfileEdit &e = w.ProfileEdit;
    e.setWindowTitle(o.Caption);
    e.StartPage = TForm_ProfileEdit::PageGeneral;
    (void)e.LoadProfile(o.Name);
    e.SetCopyMode(o.CopyMode);
    if (o.CopyMode) e.Frame_Summary->Edit_Name->setText(o.ProposedName);
    return e.exec() == QDialog::Accepted;
  };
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
