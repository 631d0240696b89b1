// lm: the profile manager application.
#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include "LmWindows.h"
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
    TLmWindows windows;
    LinkMainWindow(windows);
    TForm_Main &main = windows.Main;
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
        QCoreApplication::exit(0);
      });
    }
    rc = RunMainWindow(main);
    SetRefreshTarget({});
  }
  StopRefreshService();
  Com_Finalize();
  StopUIProxy();
  return rc;
}
