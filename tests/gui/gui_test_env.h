// Shared pieces of the GUI tests: a sandbox root with the install layout,
// a private UDP port range, recorded message boxes, and record builders.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UMessage.h"
#include "common/records.h"

// A temporary LUMETRA_ROOT with opt/orvex/lm/{cfg,location,bin/resource/gifs},
// the help pages (opt/orvex/lm/help, a link to the source folder) and the
// daemon's start-up flag set. The environment points at it while it
// lives. The status pictures are copied in when pictures is set.
class TestSandbox {
public:
  explicit TestSandbox(bool pictures = false);
  ~TestSandbox();
  std::string Root() const;
  std::string Path(const std::string &abs) const; // root + abs
  // Writes a file below the root (directories are created).
  void Write(const std::string &abs, const std::string &content) const;
  // The ipw3945 driver's rf_kill file with the given state ("" removes the driver).
  void SetRfKill(const std::string &state) const;

private:
  QTemporaryDir m_dir;
};

// While it lives, PATH holds nothing but stand-ins of the named programs
// (for example {"firefox"} or {"xdg-open"}; none: no browser at all), so the
// help opener's choice does not depend on what the host has installed.
// The stand-ins do nothing; tests replace the background runner anyway.
class HelpPrograms {
public:
  explicit HelpPrograms(const QStringList &programs);
  ~HelpPrograms();

private:
  QTemporaryDir m_dir;
  QByteArray m_path;
};

// Moves the desktop ports of this process away from other test runs.
void UsePrivatePorts();

// Sends bytes to a desktop program's notification port the way the daemon
// does: from this process's privileged notification port
// (courier/origin.h). True when the datagram went out whole.
bool SendAsDaemon(int port, const QByteArray &bytes);
// Sends bytes from a socket bound to no particular port (a high one, which
// any user may bind), as another local program would.
bool SendFromHighPort(int port, const QByteArray &bytes);
// The same from a child process that has become uid 4001 (no such user and
// no group of the host needed): sends from a high port and also tries every
// privileged port first. Returns what the child did: "sent from <port>",
// or why not.
std::string SendAsOtherUser(int port, const QByteArray &bytes);

// Answers every message box and records what it said.
class MessageRecorder {
public:
  explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
  ~MessageRecorder();
  QMessageBox::StandardButton answer;
  QStringList texts;
};

// The longest time the calling thread went between two Tick()s, less the
// time it was runnable but the machine gave it no CPU (other processes ran):
// what the thread's own work and waits cost, also on a busy machine.
class StallMeter {
public:
  void Start();
  void Tick();
  qint64 WorstMs() const { return m_worstNs / 1000000; }

private:
  qint64 m_lastNs = 0, m_lastWaitNs = 0, m_worstNs = 0;
};

// Screenshots for a person to look at: saves the window as
// <build>/screenshots/<name>.png (name: "<window>_<state>", for example
// "wizard_name_page"). Lets pending paint events run first. False when the
// picture could not be taken or written.
bool SaveScreenshot(QWidget *window, const QString &name);
// The folder the screenshots go to.
QString ScreenshotDir();

// Scripted command output for the line runner (ULineRunner.h): while it
// lives, every command line run through a TLineRunner is recorded and
// answered with the lines scripted for the first matching prefix (none:
// no lines), one line every intervalMs, in the main thread, and then the
// scripted exit code.
class ScriptedLines {
public:
  ScriptedLines();
  ~ScriptedLines();
  void Script(const std::string &prefix, const QStringList &lines, int intervalMs = 0,
              int exitCode = 0);
  QStringList commands; // the command lines, in order

private:
  struct Entry {
    std::string prefix;
    QStringList lines;
    int intervalMs;
    int exitCode;
  };
  std::vector<Entry> m_entries;
};

// Called on another thread (the test daemon's bus thread while it serves a
// request): true when the application's main thread runs a queued call
// within ms, that is, it is not blocked (for example in that very request).
// Independent of the machine's load for any generous ms.
bool MainThreadAnswers(int ms);

// Records for the fake daemon and the windows.
void SetName(char (&field)[LM_NAME_LEN], const std::string &name);
// A status record: Ethernet eth0 and wireless wlan0 adapters.
std::unique_ptr<ProfileStatus> MakeStatus(const std::string &name, int32_t linkType,
                                          int adapterIndex, int status, int quality);

// Modal windows started by the code under test: runs fn once the window is
// the active modal window (polled every 20 ms from the event loop).
void WhenModal(QWidget *window, std::function<void()> fn);
class QFileDialog;
// Chooses file in a file dialog as soon as it shows.
void ChooseFile(QFileDialog *dialog, const QString &file);
