// In-process access to the daemon's command handlers: a sandbox root, a
// command runner that records instead of running, and helpers to build
// requests and read replies.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/proto.h"
#include "common/records.h"
#include "courier/courier.h"
#include "support/sandbox.h"

struct Reply {
  int size = 0;
  std::vector<char> bytes; // the reply buffer (LM_REPLY_BUF bytes)
  uint32_t status() const {
    uint32_t s;
    memcpy(&s, bytes.data(), 4);
    return s;
  }
  template <typename T> T payload() const {
    T t;
    memcpy(&t, bytes.data() + 4, sizeof t);
    return t;
  }
};

class DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Call ProcessCmd with a request made of the code and payload bytes.
  // uid and groups: the caller's credentials as the bus reads them.
  Reply call(uint32_t code, const void *payload = nullptr, size_t len = 0, uid_t uid = 0,
             const std::vector<gid_t> &groups = {});
  Reply call_name(uint32_t code, const std::string &name, uid_t uid = 0,
                  const std::vector<gid_t> &groups = {});
  Reply save(const LocationProfile &p, uid_t uid = 0) { return call(CMD_SAVEPFILE, &p, sizeof p, uid); }

  static LocationProfile profile(const std::string &name, int link = LINK_ETHERNET, bool dhcp = true,
                                 const std::string &ssid = "");
  // Reset the daemon's tables and load them from the sandbox.
  void reload();
  std::vector<std::string> commands(); // recorded command lines, root stripped
  void clear_commands();

  // A process in the sandbox's /proc (no real process is ever signalled:
  // signals are recorded). `deaf` to these signals: it stays (SIGKILL
  // always ends it); any other signal removes it.
  struct FakeProc {
    int pid;
    std::string comm;
    std::vector<std::string> args;
    uid_t uid = 0;
    std::vector<int> deaf = {};
    unsigned long long start = 1000;
    int ppid = 1;
  };
  void fake_proc(const FakeProc &p);
  void end_fake_proc(int pid);
  bool fake_proc_runs(int pid) const;
  // Signals sent so far, as "<signal name> <pid>" (SIGHUP 4242).
  std::vector<std::string> signals();

  Sandbox *sb = nullptr;
  std::mutex cmd_mutex;
  std::vector<std::string> cmds;
  std::vector<std::string> sent;
  std::vector<FakeProc> fakes;
};
