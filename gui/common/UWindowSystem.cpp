/*
 * Picks XWayland for a program that places its own windows, and puts that choice into
 * QT_QPA_PLATFORM only while the application is being made. XWaylandPlatform is a pure decision on
 * given environment values. TXWaylandChoice reads the real environment and arguments, sets the
 * variable, and takes it out again in Done or its destructor.
 */
#include "UWindowSystem.h"

#include <cstring>

QByteArray XWaylandPlatform(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                            const QByteArray &sessionType, const QByteArray &display,
                            bool platformOption) {
  // An explicit user choice always wins.
  if (!qpaPlatform.isEmpty() || platformOption) return {};
  const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
  if (!wayland || display.isEmpty()) return {};
  return QByteArrayLiteral("xcb;wayland");
}

TXWaylandChoice::TXWaylandChoice(int argc, char **argv) {
  bool option = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char *arg = argv[i];
    if (std::strncmp(arg, "--", 2) == 0) ++arg; // Qt takes -platform and --platform
    if (std::strcmp(arg, "-platform") == 0) option = true;
  }
  const QByteArray platform =
      XWaylandPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                       qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"), option);
  if (platform.isEmpty()) return;
  m_chosen = qputenv("QT_QPA_PLATFORM", platform);
}

void TXWaylandChoice::Done() {
  if (m_chosen) qunsetenv("QT_QPA_PLATFORM");
  m_chosen = false;
}
