// Fixture of the apply tests: the daemon's handlers in-process with a
// sandbox root, recorded commands and sleeps, scripted link and quality
// readings, and UDP receivers on the desktop programs' ports.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/records.h"
#include "support/daemon_fixture.h"

// Poll cond for at most ms milliseconds.
template <typename F> bool WaitFor(F cond, int ms = 2000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (cond()) return true;
    usleep(5000);
  }
  return cond();
}

// One datagram as a receiver got it.
struct Datagram {
  int port_kind; // 1 lm, 2 lmback
  std::vector<char> bytes;
  uint32_t code() const;
  template <typename T> T as() const {
    T t{};
    memcpy(&t, bytes.data(), std::min(sizeof t, bytes.size()));
    return t;
  }
};

class ApplyTest : public DaemonTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Everything received so far (both ports), in arrival order per port.
  // Waits until no datagram arrived for quiet_ms.
  std::vector<Datagram> received(int quiet_ms = 150);
  // Only the messages with that code.
  std::vector<Datagram> received(uint32_t code, int quiet_ms = 150);
  void drain() { (void)received(50); }

  // Link and quality the readers report.
  static std::atomic<int> link;    // 0 link, else none
  static std::atomic<int> quality; // wireless quality
  static std::atomic<int> quality_reads;
  static std::string probe_mac; // "" = the probe fails
  static std::atomic<int> probe_calls;

  std::vector<unsigned> sleeps(); // recorded sleeps (ms)
  void clear_sleeps();
  std::string errorlog() { return sb->read("/opt/orvex/lm/errorlog.txt"); }
  std::string setting() { return sb->read("/opt/orvex/lm/cfg/setting.conf"); }
  // Put a profile in the table (and its file) through command 16.
  void add(const LocationProfile &p);

  int lm_fd = -1, back_fd = -1;
  std::mutex sleep_mutex;
  std::vector<unsigned> slept;
};
