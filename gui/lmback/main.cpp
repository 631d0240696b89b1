// lmback: the connection progress program. It never ends by itself: its
// window only hides. It joins the bus only around its own requests.
#include <QApplication>

#include "LmbackWindows.h"
#include "TUIProxy.h"
#include "UMessage.h"
#include "UService.h"
#include "UWindowSystem.h"
#include "libnetq/seams.h"

int main(int argc, char **argv) {
  SetGuiProgram(GuiProgram::LmBack);
  BusDebugFlag = ParseDebugFlag(argc, argv);
  lm_set_debug(BusDebugFlag);

  // Its window places itself and stays on top: through XWayland under a
  // Wayland session (UWindowSystem.h).
  TXWaylandChoice xwayland(argc, argv);
  QApplication app(argc, argv);
  xwayland.Done();
  app.setQuitOnLastWindowClosed(false);
  SetProgramTitle(QStringLiteral("Brelloc Lumetra"));
  StartUIProxy();
  int rc;
  {
    TLmbackWindows windows; // all hidden
    dprintf("lmback: started\n");
    rc = app.exec();
  }
  StopUIProxy();
  return rc;
}
