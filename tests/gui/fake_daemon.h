// The test daemon: an in-process stand-in for locd speaking the same bus.
// It registers as the bus server (party 0) and answers every command the
// desktop programs send from a full in-memory store (profiles, statuses,
// switching lists, system settings) and scripted wireless scans.
// Notifications go out through the real PostMsg, so they reach the windows
// as UDP datagrams and through the bus callback.
//
// Programs that leave the bus around their requests (lmback, locpop) may
// call Com_Initialize/Com_Finalize freely in the same process: Com_Finalize
// ends only their client registration; Stop() ends the server.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/proto.h"
#include "common/records.h"
#include "courier/courier.h"

class FakeDaemon {
public:
  FakeDaemon();
  ~FakeDaemon();
  bool Start(); // Com_Initialize(0, lock path of the sandbox, ...)
  void Stop();  // Com_FinalizeServer

  // ---- the store (every call takes the lock itself)
  // A new profile with the defaults of a new record, the given name and
  // adapter choice (a wireless one gets the network name "<name>-net").
  void AddProfile(const std::string &name, int32_t linkType);
  // Inserts or replaces a profile by its name.
  void PutProfile(const LocationProfile &profile);
  bool GetProfile(const std::string &name, LocationProfile &out);
  bool HasProfile(const std::string &name);
  std::vector<std::string> ProfileNames();
  void SetCurrent(const std::string &name);
  std::string Current();
  // The status the daemon reports for a profile (by its profile name).
  // Without one, a profile's status is its record with the two test
  // adapters (eth0, wlan0), link up and not connected.
  void SetStatus(const ProfileStatus &status);
  // Switching lists (command 49-52) and what the system settings request
  // (112) answers for the Ethernet and the wireless adapter.
  void SetSwitchConfig(const SwitchConfig &config);
  SwitchConfig GetSwitchConfig();
  void SetSystemSettings(const LocationProfile &ethernet, const LocationProfile &wireless);

  // ---- scripted scans (command 32): each scan takes the next list; the
  // last one stays. An empty script answers "no ap" (16).
  void ScriptScan(const std::vector<AccessPointList> &results);
  static AccessPointEntry AccessPoint(const std::string &essid, int quality, bool encrypted,
                                      int channel = 6, const std::string &address = "00:0A:0B:0C:0D:0E");
  std::atomic<int> scanDelayMs{0};

  // ---- answers
  // Milliseconds the apply command takes, and its answer.
  std::atomic<int> applyDelayMs{0};
  std::atomic<uint32_t> applyStatus{ST_OK};
  // Run during an apply, before the answer (on the bus thread).
  std::function<void(const std::string &name)> onApply;
  // Commands answered with reply size 0 (nothing written).
  std::vector<uint32_t> silent;
  // Commands refused as from a user without the right (status 64).
  std::set<uint32_t> refused;
  // Commands answered with the given status and nothing else.
  std::map<uint32_t, uint32_t> failWith;
  // A handler that takes precedence: return true when it answered.
  std::function<bool(uint32_t code, const char *req, int len, char *reply, int *size)> custom;

  // The requests received so far (code + payload).
  std::vector<std::vector<char>> Requests();
  std::vector<uint32_t> Codes();
  void ClearRequests();
  // The name field of a request.
  static std::string NameOf(const std::vector<char> &req);

  // Posts a notification (target -1 unless told).
  static void Post(const void *data, int len, int target = -1);
  static void PostFullStatus(const ProfileStatus &status);
  static void PostQuickStatus(uint32_t status, const std::string &name);
  static void PostWord(uint32_t code, uint32_t value);
  static void PostProgress(const ApplyProgress &progress);

private:
  static void Handler(const char *req, int reqlen, char *reply, int *size, const PeerInfo &);
  void Handle(const char *req, int reqlen, char *reply, int *size);
  // Answers under the lock.
  bool Answer(uint32_t code, const char *req, int reqlen, char *reply, int *size);
  LocationProfile *Find(const std::string &name);
  void StatusOf(const std::string &name, ProfileStatus &out);

  std::mutex m_mutex;
  std::vector<std::unique_ptr<LocationProfile>> m_profiles;
  std::string m_current;
  std::map<std::string, std::unique_ptr<ProfileStatus>> m_statuses;
  std::unique_ptr<SwitchConfig> m_switch;
  std::unique_ptr<LocationProfile> m_sysEth, m_sysWl;
  std::deque<std::unique_ptr<AccessPointList>> m_scans;
  std::vector<std::vector<char>> m_requests;
  bool m_running = false;
};
