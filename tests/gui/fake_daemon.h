// An in-process stand-in for locd speaking the same bus: it registers as
// the bus server (party 0) and answers the commands the windows send from
// scripted records. Notifications go out through the real PostMsg, so they
// reach the window as UDP datagrams and through the bus callback.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
  void Stop();  // Com_Finalize (also ends a callback registration)

  // Scripted state (guarded by Lock()).
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }
  void AddProfile(const std::string &name, int32_t linkType);
  void SetCurrent(const std::string &name);
  void SetStatus(const ProfileStatus &status); // by its profile name
  // Milliseconds the apply command takes, and its answer.
  std::atomic<int> applyDelayMs{0};
  std::atomic<uint32_t> applyStatus{ST_OK};
  // Run during an apply, before the answer (on the bus thread).
  std::function<void(const std::string &name)> onApply;
  // Commands answered with reply size 0 (nothing written).
  std::vector<uint32_t> silent;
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

  std::mutex m_mutex;
  std::unique_ptr<ProfileList> m_list;
  std::map<std::string, std::unique_ptr<ProfileStatus>> m_statuses;
  std::vector<std::vector<char>> m_requests;
  bool m_running = false;
};
