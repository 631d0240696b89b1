// lm: the profile manager application.
#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include "FDlgRadioControl.h"
#include "FMain.h"
#include "FMultiProfiles.h"
#include "TUIProxy.h"
#include "TUIService.h"
#include "UMessage.h"
#include "UService.h"
#include "courier/courier.h"
#include "libnetq/seams.h"

int main(int argc, char **argv) {
  SetGuiProgram(GuiProgram::Lm);
  // The refresh service exists before the bus can deliver anything.
  StartRefreshService();
  BusDebugFlag = ParseDebugFlag(argc, argv);
  lm_set_debug(BusDebugFlag);
  Com_Initialize(1, LockFilePath().c_str(), OnBusNotification, BusDebugFlag);

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false); // lm ends when its main window closes
  SetProgramTitle(QStringLiteral("Brelloc Lumetra for SUSE Linux"));
  StartUIProxy();

  int rc = 0;
  {
    // Every window is created up front, hidden, and reused.
    TForm_Main main;
    Form_Main = &main;
    TForm_MultiProfiles multi;
    Form_MultiProfiles = &multi;
    TForm_RadioControl radio;
    QObject::connect(&main, &TForm_Main::Closed, &app, &QCoreApplication::quit);
    SetRefreshTarget(
        {&main, [](const ProfileStatus &s) { return Form_Main && Form_Main->AcceptStatus(s); },
         [] {
           if (Form_Main) Form_Main->RefreshStatus();
         }});
    // LM_SCREENSHOT=<file.png>: save a picture of the main window a few
    // seconds after start and end (the demo uses it on machines without a
    // display).
    if (const char *shot = getenv("LM_SCREENSHOT")) {
      QString file = QString::fromLocal8Bit(shot);
      QTimer::singleShot(4000, &main, [&main, file] {
        main.grab().save(file);
        QCoreApplication::quit();
      });
    }
    rc = main.Start() ? app.exec() : 1;
    SetRefreshTarget({});
    Form_MultiProfiles = nullptr;
    Form_Main = nullptr;
  }
  StopRefreshService();
  Com_Finalize();
  StopUIProxy();
  return rc;
}
