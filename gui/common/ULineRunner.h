// The line runner: runs a command line through the shell and hands its
// output over line by line in the main thread while the window keeps
// processing its events (the diagnostics window runs ping, traceroute,
// ifconfig and dhcpcd through it). Stop() ends the reading after the current
// line; the command itself runs on to its end in the background.
//
// The command line is run as given by /bin/bash -c: values from the user or
// from records (ping targets, interface names) must enter it through
// shell_quote (common/fileutil.h).
//
// Tests replace where the lines come from with SetLineSourceFactory.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QEventLoop;

// Where the lines of one command come from. Start() begins; the source
// emits LineRead for each line (without its line end) and Ended once, in
// the main thread. Abandon() tells it that nobody reads any more (the real
// one lets the command run to its end and then deletes itself).
class TLineSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // false: the command could not be started (Ended is not emitted).
  virtual bool Start() = 0;
  virtual void Abandon() { deleteLater(); }
  // The command's exit code, set before Ended (-1: it did not exit normally).
  int ExitCode = 0;

signals:
  void LineRead(const QByteArray &line);
  void Ended();
};

// Makes the source for a command line (the real one: /bin/bash -c line,
// reading its standard output).
using LineSourceFactory = std::function<TLineSource *(const std::string &cmdline)>;
// Tests: replace the real source (an empty function restores it).
void SetLineSourceFactory(LineSourceFactory factory);

class TLineRunner : public QObject {
  Q_OBJECT
public:
  explicit TLineRunner(QObject *parent = nullptr);
  ~TLineRunner() override;

  // Runs the command line and calls onLine for every line until the output
  // ends or Stop() is called (from a handler that runs meanwhile). Returns
  // false when the command could not be started. Not re-entrant: a Run
  // while this runner runs returns false at once.
  bool Run(const std::string &cmdline, const std::function<void(const QByteArray &line)> &onLine);
  // Ends the running Run after the line being handled (the stop flag).
  void Stop();
  bool Running() const { return m_loop != nullptr; }
  bool Stopped() const { return m_stopped; }
  // The exit code of the last Run's command; -1 when it was not started,
  // was stopped before its end, or did not exit normally.
  int LastExitCode() const { return m_exitCode; }

private:
  QEventLoop *m_loop = nullptr;
  bool m_stopped = false;
  int m_exitCode = -1;
};
