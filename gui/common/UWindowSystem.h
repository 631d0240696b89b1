// Which window system a desktop program talks to.
//
// lmback keeps its progress window in the top left corner above the other
// windows, and locpop opens its frameless popup in the middle of the screen
// above the others. A Wayland compositor lets no client place its windows
// or keep them on top, so under a Wayland session these two go through
// XWayland (the session's X server), where both work. lm runs on whatever
// Qt chooses (Wayland when Qt's Wayland support is installed): its windows
// need no place of their own. See docs/install.md, "Wayland".
#pragma once

#include <QByteArray>

// The Qt platform for a program that places its windows itself, from the
// environment: "xcb;wayland" (XWayland, and Wayland itself when no X server
// answers) in a Wayland session that also offers an X display; empty (Qt's
// own choice stands) when the user chose a platform (QT_QPA_PLATFORM or a
// -platform option), when the session is not Wayland, or when there is no X
// display.
QByteArray XWaylandPlatform(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                            const QByteArray &sessionType, const QByteArray &display,
                            bool platformOption);

// Before the QApplication is made: applies XWaylandPlatform to this
// process's environment and command line: QT_QPA_PLATFORM holds the choice
// until Done() (call it once the application exists) takes it out again, so
// that programs started from here (locpop's "Open Lumetra...") see the
// user's own environment.
class TXWaylandChoice {
public:
  TXWaylandChoice(int argc, char **argv);
  ~TXWaylandChoice() { Done(); }
  void Done();
  TXWaylandChoice(const TXWaylandChoice &) = delete;
  TXWaylandChoice &operator=(const TXWaylandChoice &) = delete;
  bool Chosen() const { return m_chosen; }

private:
  bool m_chosen = false;
};
