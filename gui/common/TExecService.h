// The background runner: shell commands whose end the program does not wait
// for (help browser, log viewer). One command at a time; a command asked for
// while another still runs is dropped.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "UService.h"

// One thread per command; it runs the text through the shell and clears the
// process-wide Running flag when the shell returns.
class TMainExecService {
public:
  explicit TMainExecService(std::string command);
  const std::string &Command() const { return m_command; }
  // Marks the thread as terminated; the running command is not interrupted.
  void Terminate() { m_terminated = true; }
  bool Terminated() const { return m_terminated; }
  void Execute();

private:
  std::string m_command;
  std::atomic<bool> m_terminated{false};
};

// Starts the command in the background unless one is running.
void RunInBackground(const std::string &command);
// Marks the running command's thread as terminated.
void StopBackgroundCommand();
// True while a background command runs.
bool BackgroundRunning();
// The command text of the running (or last) background command.
std::string BackgroundCommand();

// Tests: replace the shell that runs background commands (empty: /bin/bash -c).
void SetBackgroundRunner(GuiCmdRunner runner);
