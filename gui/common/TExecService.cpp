#include "TExecService.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "libnetq/seams.h"

namespace {
std::mutex g_mutex;
bool g_running = false;
std::string g_command;
std::shared_ptr<TMainExecService> g_current;
GuiCmdRunner g_runner;
} // namespace

TMainExecService::TMainExecService(std::string command) : m_command(std::move(command)) {}

void TMainExecService::Execute() {
  GuiCmdRunner runner;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    runner = g_runner;
  }
  dprintf("RunInBackground: %s\n", m_command.c_str());
  (void)(runner ? runner(m_command) : lm_real_run(m_command));
  std::lock_guard<std::mutex> l(g_mutex);
  g_running = false;
}

void RunInBackground(const std::string &command) {
  std::shared_ptr<TMainExecService> service;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    if (g_running) return; // one command at a time
    g_running = true;
    g_command = command;
    service = std::make_shared<TMainExecService>(command);
    g_current = service;
  }
  // The thread owns a reference to its object and ends with the command.
  try {
    std::thread([service] { service->Execute(); }).detach();
  } catch (const std::system_error &e) {
    dprintf("RunInBackground: no thread (%s): '%s' not run\n", e.what(), command.c_str());
    std::lock_guard<std::mutex> l(g_mutex);
    g_running = false;
  }
}

void StopBackgroundCommand() {
  std::lock_guard<std::mutex> l(g_mutex);
  if (g_current) g_current->Terminate();
}

bool BackgroundRunning() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_running;
}

std::string BackgroundCommand() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_command;
}

void SetBackgroundRunner(GuiCmdRunner runner) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_runner = std::move(runner);
}
