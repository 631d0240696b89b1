#include "LmWindows.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include "UComMethods.h"
#include "URights.h"
#include "UMessage.h"
#include "UNames.h"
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

namespace {

// The main window's "Find Wireless Networks...": the finder in connect mode.
// A profile the daemon stored for an open network joins the main window's
// list when the finder ends.
void RunFindWireless(TLmWindows &w) {
  TForm_FindWireless &f = w.FindWireless;
  f.ConnectEnabled = true;
  f.EditNewProfile = [&w](const std::string &network) { EditOpenNetworkProfile(w, network); };
  f.SetSelectMode(false);
  f.exec();
  if (!f.StoredProfile.empty()) w.Main.LoadProfiles(false);
}

// The editor could not fetch the profile it is to start from: it does not
// open (on another record it would save that one under this name).
void FetchFailed(const std::string &name) {
  if (!ShowIfNotAllowed())
    ShowMessage(QStringLiteral("Error in getting information of profile ") +
                    QString::fromStdString(name) + QStringLiteral("!"),
                MsgKind::Error);
}

} // namespace

// Yes to "Do you want to save this profile?" after a connection to an open
// network: the editor on the profile the daemon has just stored under the
// network's name (the name stays fixed, so saving replaces that profile).
void EditOpenNetworkProfile(TLmWindows &w, const std::string &network) {
  TForm_ProfileEdit &e = w.ProfileEdit;
  if (!e.FetchStored(network)) {
    FetchFailed(network);
    return;
  }
  e.setWindowTitle(QStringLiteral("Modify profile"));
  e.SetCopyMode(false);
  e.StartPage = TForm_ProfileEdit::PageGeneral;
  if (e.exec() != QDialog::Accepted) return;
  w.Main.LoadProfiles(false);
  w.FindWireless.StoredProfile.clear(); // the list is loaded already
  const std::string name = lm_get_text(e.Profile.ProfileName);
  if (AskYesNo(QStringLiteral("Do you want to apply this profile: ") + NameText(name) + QStringLiteral(" ?"),
               MsgKind::Information))
    w.Main.ApplyProfileByName(name);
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
  // The status pictures: the editor on the stored record of the current
  // profile (the status copy has its keys blanked).
  links.EditProfile = [&w](const std::string &name, int startPage) {
    TForm_ProfileEdit &e = w.ProfileEdit;
    if (!e.FetchStored(name)) {
      FetchFailed(name);
      return;
    }
    e.setWindowTitle(QStringLiteral("Modify profile"));
    e.SetCopyMode(false);
    e.StartPage = startPage;
    e.exec();
  };
  links.FindWireless = [&w] { RunFindWireless(w); };
  links.Diagnose = [&w](const ProfileList &list, const ProfileStatus &status, bool details) {
    w.Diagnose.Details = details;
    w.Diagnose.SetData(list, status);
    w.Diagnose.exec();
  };
  w.Main.SetLinks(links);
  // The profile manager's Edit and Copy: the editor on the named profile.
  w.ProfileManager.OpenEditor = [&w](const TEditorOpening &o) {
    TForm_ProfileEdit &e = w.ProfileEdit;
    e.setWindowTitle(o.Caption);
    e.StartPage = TForm_ProfileEdit::PageGeneral;
    const std::string &name = o.Name;
    if (!e.FetchStored(name)) {
      FetchFailed(name);
      return false;
    }
    e.SetCopyMode(o.CopyMode);
    if (o.CopyMode) e.Frame_Summary->ShowName(o.ProposedName);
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
