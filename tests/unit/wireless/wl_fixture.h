// Fixture of the wireless apply tests: the daemon in-process with a sandbox
// root, recorded command lines and sleeps, wpa_cli answering with scripted
// output in the formats of wpa_supplicant 2.10, a scripted link quality,
// and UDP receivers on the ports of lm and lmback for the progress
// notifications.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/records.h"
#include "support/daemon_fixture.h"

// Real wpa_cli output (wpa_supplicant 2.10, not interactive).
namespace wpa_out {
extern const char *const kListHeader; // list_network with no network
extern const char *const kCompleted;  // status of a WPA2-PSK association
extern const char *const kScanning;
extern const char *const kDisconnected;
extern const char *const kEapFailure; // 802.1X authentication refused
} // namespace wpa_out

class WlTest : public DaemonTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // What the scripted tools answer.
  struct Tools {
    bool supplicant_running = false;         // its control socket answers PING
    std::string list = wpa_out::kListHeader; // list_network
    std::map<int, std::string> ssid_of;      // get_network <id> ssid
    std::string add = "0\n";                 // add_network
    std::vector<std::string> status;         // status, per poll (the last repeats)
    int status_calls = 0;
    std::string refuse; // control-socket requests containing this get "FAIL"
  };
  Tools tools;
  std::mutex tools_mutex;

  // Command lines run so far, root and the output redirection stripped.
  std::vector<std::string> lines();
  // Command lines read through a pipe, root stripped.
  std::vector<std::string> pipe_lines();
  void clear_lines();
  std::vector<unsigned> sleeps(); // recorded sleeps of the test thread (ms)
  void clear_sleeps();

  // Progress records (257) received on lmback's port (all of them) and
  // the number that also reached lm's port (sent to every program).
  std::vector<ApplyProgress> progress(int *to_all = nullptr);
  void drain();

  std::string errorlog() { return sb->read("/opt/orvex/lm/errorlog.txt"); }
  std::string setting() { return sb->read("/opt/orvex/lm/cfg/setting.conf"); }
  int count_in_log(const std::string &text);

  // The wireless link flag and the access points of the last scan.
  void set_flag(int flag);
  void set_aps(const std::vector<std::string> &essids);

  // "wpa_cli -i 'wlan0' " + rest.
  static std::string W(const std::string &rest) { return "wpa_cli -i 'wlan0' " + rest; }

  static int quality; // what the quality reader reports
  static int quality_reads;

  int lm_fd = -1, back_fd = -1;
  std::mutex sleep_mutex;
  std::vector<unsigned> slept;
  std::vector<std::string> piped;
};

// A wireless profile with a static address (no DHCP client involved).
LocationProfile wl_profile(const std::string &name, const std::string &ssid, uint32_t mode);

// Index of the first element equal to s (or -1).
int index_of(const std::vector<std::string> &v, const std::string &s);
// Count of elements equal to s.
int count_of(const std::vector<std::string> &v, const std::string &s);
