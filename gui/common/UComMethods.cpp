#include "UComMethods.h"

#include <cstring>
#include <memory>
#include <vector>

#include "FMultiProfiles.h"
#include "TUIProxy.h"
#include "UMessage.h"
#include "common/fields.h"
#include "courier/courier.h"

LocationProfile LastSavedProfile{};
uint32_t LastApplyStatus = 0;
thread_local uint32_t LastRequestStatus = 0;
thread_local uint32_t LastRequestBusySeconds = 0;

namespace {

// A request: the command code followed by its payload.
class Request {
public:
  Request(uint32_t code, size_t size) : m_bytes(size, 0) { std::memcpy(m_bytes.data(), &code, 4); }
  char *Payload() { return m_bytes.data() + 4; }
  // The 128-byte name field right after the code.
  void SetName(const std::string &name) { lm_set_text(Payload(), LM_NAME_LEN, name); }
  int Size() const { return static_cast<int>(m_bytes.size()); }
  const char *Data() const { return m_bytes.data(); }

private:
  std::vector<char> m_bytes;
};

// A receive buffer whose status word is pre-set.
class Reply {
public:
  Reply(int size, uint32_t preset) : m_bytes(static_cast<size_t>(size), 0) {
    std::memcpy(m_bytes.data(), &preset, 4);
  }
  uint32_t Status() const {
    uint32_t s;
    std::memcpy(&s, m_bytes.data(), 4);
    return s;
  }
  const char *Payload() const { return m_bytes.data() + 4; }
  char *Data() { return m_bytes.data(); }
  int Size() const { return static_cast<int>(m_bytes.size()); }

private:
  std::vector<char> m_bytes;
};

// Sends the request and returns the status word read back.
uint32_t Transact(const Request &req, Reply &reply, bool responsive) {
  uint32_t code;
  std::memcpy(&code, req.Data(), 4);
  const int wait = lm_wait_for(code);
  if (responsive)
    (void)SendThroughProxy(0, wait, req.Size(), req.Data(), reply.Size(), reply.Data());
  else
    (void)SendandRetriveMsg(0, wait, req.Size(), req.Data(), reply.Size(), reply.Data());
  LastRequestStatus = reply.Status();
  LastRequestBusySeconds = LastRequestStatus == ST_BUSY
                               ? lm_busy_seconds(reply.Data(), static_cast<size_t>(reply.Size()))
                               : 0;
  return reply.Status();
}

// A request with nothing but the code, whose payload is copied on status 0.
template <typename T>
bool GetRecord(uint32_t code, int recvlen, T *out, bool responsive, size_t len = sizeof(T)) {
  if (!out) return false;
  Request req(code, REQ_CODE);
  Reply reply(recvlen, ST_TIMEOUT);
  if (Transact(req, reply, responsive) != ST_OK) return false;
  std::memcpy(out, reply.Payload(), len);
  return true;
}

// A request carrying a whole record after the code; status only.
template <typename T> bool SendRecord(uint32_t code, size_t reqlen, const T *in, bool responsive) {
  if (!in) return false;
  Request req(code, reqlen);
  std::memcpy(req.Payload(), in, sizeof(T));
  Reply reply(RL_STATUS, ST_TIMEOUT);
  return Transact(req, reply, responsive) == ST_OK;
}

// A request carrying a name; status only.
bool SendName(uint32_t code, const std::string &name, uint32_t preset, bool responsive,
              uint32_t *status = nullptr) {
  if (name.empty()) return false;
  Request req(code, REQ_NAME);
  req.SetName(name);
  Reply reply(RL_STATUS, preset);
  uint32_t st = Transact(req, reply, responsive);
  if (status) *status = st;
  return st == ST_OK;
}

} // namespace

bool RequestProfileList(ProfileList *list, bool Responsive) {
  return GetRecord(CMD_GETPLIST, RL_GETPLIST, list, Responsive);
}

bool RequestProfileStatus(const std::string &name, ProfileStatus *status) {
  if (!status) return false;
  Request req(CMD_GETPSTATUS, REQ_NAME);
  req.SetName(name);
  Reply reply(RL_GETPSTATUS, ST_TIMEOUT);
  if (Transact(req, reply, false) != ST_OK) return false;
  std::memcpy(status, reply.Payload(), sizeof *status);
  return true;
}

bool RequestWirelessProfileList(WirelessProfileList *list, bool Responsive) {
  return GetRecord(CMD_GETPLIST_WL, RL_GETPLIST_WL, list, Responsive);
}

bool RequestSaveProfile(const LocationProfile *profile, bool Responsive) {
  if (!profile || profile->ProfileName[0] == 0) return false;
  return SendRecord(CMD_SAVEPFILE, REQ_SAVEPFILE, profile, Responsive);
}

bool SaveProfileAndRemember(const LocationProfile *profile, bool Responsive) {
  if (!RequestSaveProfile(profile, Responsive)) return false;
  std::memcpy(&LastSavedProfile, profile, sizeof LastSavedProfile);
  return true;
}

bool RequestProfile(LocationProfile *profile, bool Responsive) {
  if (!profile) return false;
  std::string name = lm_get_text(profile->ProfileName);
  if (name.empty()) return false;
  Request req(CMD_GETPFILE, REQ_NAME);
  req.SetName(name);
  Reply reply(RL_PROFILE, ST_INVALID_NAME);
  if (Transact(req, reply, Responsive) != ST_OK) return false;
  std::memcpy(profile, reply.Payload(), sizeof *profile);
  return true;
}

bool RequestDeleteProfile(const std::string &name, bool Responsive) {
  return SendName(CMD_DELPFILE, name, ST_INVALID_NAME, Responsive);
}

bool RequestSystemSettings(LocationProfile *profile, bool Responsive, const std::string &adapter) {
  if (!profile) return false;
  Request req(CMD_GETSYSPFILE, REQ_NAME);
  req.SetName(adapter);
  Reply reply(RL_PROFILE, ST_INVALID_NAME);
  if (Transact(req, reply, Responsive) != ST_OK) return false;
  // Network block up to UseSuffixInRegistration, and the browser block.
  auto *dst = reinterpret_cast<char *>(profile);
  std::memcpy(dst + 156, reply.Payload() + 156, 5588 - 156 + 1);
  std::memcpy(dst + 6332, reply.Payload() + 6332, 7219 - 6332 + 1);
  return true;
}

bool RequestApplyProfile(const std::string &name, bool Responsive) {
  uint32_t status = ST_FAILED;
  bool ok = SendName(CMD_APPLYPFILE, name, ST_FAILED, Responsive, &status);
  LastApplyStatus = status;
  return ok;
}

bool RequestStopProfile(const std::string &name, bool Responsive) {
  return SendName(CMD_STOPPFILE, name, ST_TIMEOUT, Responsive);
}

bool RequestScanWireless(AccessPointList *list, bool Responsive) {
  if (!list) return false;
  list->Count = 0;
  Request req(CMD_FINDWL, REQ_CODE);
  Reply reply(RL_FINDWL, ST_NO_AP);
  if (Transact(req, reply, Responsive) != ST_OK) return false;
  std::memcpy(list, reply.Payload(), sizeof *list);
  return true;
}

bool RequestConnectWireless(const AccessPointEntry *entry, bool Responsive) {
  if (!entry) return false;
  Request req(CMD_CONNECT_WIRELESS, REQ_CONNECT_WIRELESS);
  std::memcpy(req.Payload(), entry, sizeof *entry);
  Reply reply(RL_MULTI, ST_TIMEOUT);
  switch (Transact(req, reply, Responsive)) {
  case ST_OK:
  case ST_CREATE_ERROR:
    return true;
  case ST_MULTI_PROFILES:
    break;
  default:
    return false;
  }
  // Several profiles use this network: let the user choose one.
  auto list = std::make_unique<MultiProfileList>();
  std::memcpy(list.get(), reply.Payload(), sizeof *list);
  std::string chosen;
  if (!ChooseProfile(*list, lm_get_text(entry->Essid), chosen)) return false;
  return RequestApplyProfile(chosen, true);
}

bool RequestWirelessSwitchList(WirelessSwitchList *list, bool Responsive) {
  return GetRecord(CMD_GETWL_PSWITCH, RL_GETWL_PSWITCH, list, Responsive);
}

bool RequestSaveWirelessSwitchList(const WirelessSwitchList *list, bool Responsive) {
  return SendRecord(CMD_SAVEWL_PSWITCH, REQ_SAVEWL_PSWITCH, list, Responsive);
}

bool RequestEthernetSwitchList(EthernetSwitchList *list, bool Responsive) {
  if (!list) return false;
  if (GetRecord(CMD_GETETH_PSWITCH, RL_GETETH_PSWITCH, list, Responsive)) return true;
  ShowMessage("Get ethernet switch list err!");
  return false;
}

bool RequestSaveEthernetSwitchList(const EthernetSwitchList *list, bool Responsive) {
  return SendRecord(CMD_SAVEETH_PSWITCH, REQ_SAVEETH_PSWITCH, list, Responsive);
}

bool RequestMacInfo(const std::string &name, MacInfo *info, bool Responsive) {
  if (!info || name.empty()) return false;
  Request req(CMD_GET_MAC_INFO, REQ_NAME);
  req.SetName(name);
  Reply reply(RL_MAC_INFO, ST_TIMEOUT);
  if (Transact(req, reply, Responsive) != ST_OK) return false;
  std::memcpy(info, reply.Payload(), sizeof *info);
  return true;
}

bool RequestSaveMacInfo(const std::string &name, const MacInfo *info, bool Responsive) {
  if (!info || name.empty()) return false;
  Request req(CMD_SAVE_MAC_INFO, REQ_SAVE_MAC_INFO);
  req.SetName(name);
  std::memcpy(req.Payload() + LM_NAME_LEN, info, sizeof *info);
  Reply reply(RL_STATUS, ST_TIMEOUT);
  return Transact(req, reply, Responsive) == ST_OK;
}

bool RequestRootAction(uint32_t action, bool Responsive) {
  Request req(CMD_ROOT_ACTION, REQ_ROOT_ACTION);
  std::memcpy(req.Payload(), &action, sizeof action);
  Reply reply(RL_STATUS, ST_TIMEOUT);
  return Transact(req, reply, Responsive) == ST_OK;
}
