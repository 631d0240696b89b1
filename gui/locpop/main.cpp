// locpop: the radio and profile popup of the wireless hot key.
#include <QApplication>

#include "LocpopWindows.h"
#include "TUIProxy.h"
#include "UMessage.h"
#include "UService.h"
#include "UWindowSystem.h"
#include "libnetq/seams.h"

int main(int argc, char **argv) {
  SetGuiProgram(GuiProgram::Locpop);
  BusDebugFlag = ParseDebugFlag(argc, argv);
  lm_set_debug(BusDebugFlag);

  // Its window places itself and stays on top: through XWayland under a
  // Wayland session (UWindowSystem.h).
  TXWaylandChoice xwayland(argc, argv);
  QApplication app(argc, argv);
  xwayland.Done();
  app.setQuitOnLastWindowClosed(false); // locpop ends when its popup closes
  SetProgramTitle(QStringLiteral("Brelloc Lumetra"));
  // The hot key pressed again while the popup is open closes it.
  if (CloseRunningPopup()) return 0;
  StartUIProxy();
  int rc;
  {
    TLocpopWindows windows;
    ListenForLaterStarts(&windows.FnBase);
    QObject::connect(&windows.FnBase, &TForm_FnBase::Closed, &app,
                     [] { QCoreApplication::exit(0); });
    CentreOnScreen(&windows.FnBase);
    windows.FnBase.show();
    dprintf("locpop: started\n");
    rc = app.exec();
  }
  StopUIProxy();
  return rc;
}
