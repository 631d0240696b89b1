/*
 * An in-process test daemon that answers bus requests from an in-memory store and posts
 * notifications through the real PostMsg. Start stores the instance in g_fake and registers the
 * static Handler as the bus server, which forwards each request to Handle. Handle records the
 * request, then applies the scripted outcomes in order: silent, refused, failWith, custom. It then
 * sleeps outside the lock for applies and scans and finally lets Answer build the reply under
 * m_mutex. Test-side setters and the bus thread share the store through the same mutex, and the
 * Post helpers are static and need no Start.
 */
#include "fake_daemon.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"

namespace {
// The instance the static bus callback forwards to. Start sets it, and Stop clears it only while
// it still points at the stopping instance, so a later Start on another instance takes over every
// request.
FakeDaemon *g_fake = nullptr;

// Writes the 4-byte status at the start of reply and any payload right after it. The size is
// reported when nonzero, else 4 + len + 3 with a payload, else RS_STATUS. For example, a 10-byte
// payload with reported 0 gives a size of 17.
void Reply(char *reply, int *size, uint32_t status, const void *payload = nullptr,
           size_t len = 0, int reported = 0) {
  std::memcpy(reply, &status, 4);
  if (payload) std::memcpy(reply + 4, payload, len);
  *size = payload ? (reported ? reported : static_cast<int>(4 + len + 3)) : RS_STATUS;
}

// Fills the two test adapters (eth0 in slot 0, wlan0 in slot 1) and needs s.profile set first,
// because AdapterIndex is 1 only for LINK_WIRELESS and 0 for every other link type.
void DefaultAdapters(ProfileStatus &s) {
  s.AdapterCount = 2;
  AdapterStatus &e = s.adapters[0];
  lm_set_text(e.Description, "Intel PRO/1000 MT");
  lm_set_text(e.Interface, "eth0");
  e.Kind = 0;
  e.Status = 1;
  e.Quality = 100;
  AdapterStatus &w = s.adapters[1];
  lm_set_text(w.Description, "Intel PRO/Wireless 3945ABG");
  lm_set_text(w.Interface, "wlan0");
  w.Kind = 1;
  w.Status = 1;
  s.AdapterIndex = s.profile.LinkType == LINK_WIRELESS ? 1 : 0;
}
} // namespace

FakeDaemon::FakeDaemon()
    : m_switch(std::make_unique<SwitchConfig>()), m_sysEth(std::make_unique<LocationProfile>()),
      m_sysWl(std::make_unique<LocationProfile>()) {
  // The switching lists start as all zero bytes, while both system settings records start with the
  // defaults of a new profile.
  std::memset(m_switch.get(), 0, sizeof *m_switch);
  lm_new_profile(*m_sysEth);
  lm_new_profile(*m_sysWl);
}

FakeDaemon::~FakeDaemon() {
  // Ending the server here also releases g_fake, so requests arriving after destruction are
  // dropped by Handler instead of reaching a freed object.
  Stop();
}

bool FakeDaemon::Start() {
  // Set before Com_Initialize because the static Handler may be called as soon as registration
  // succeeds.
  g_fake = this;
  m_running = Com_Initialize(0, LockFilePath().c_str(), &FakeDaemon::Handler, 0) == 0;
  return m_running;
}

void FakeDaemon::Stop() {
  // Finalizes only a server that came up, so an explicit Stop followed by the destructor's Stop
  // ends it once.
  if (m_running) Com_FinalizeServer();
  m_running = false;
  if (g_fake == this) g_fake = nullptr;
}

// ---------------------------------------------------------------- store

LocationProfile *FakeDaemon::Find(const std::string &name) {
  // Linear search by name that returns the first match; callers must hold m_mutex. The pointer
  // stays valid while the vector grows because each record lives in its own unique_ptr, and it is
  // invalidated only by the delete command.
  for (auto &p : m_profiles)
    if (lm_get_text(p->ProfileName) == name) return p.get();
  return nullptr;
}

void FakeDaemon::AddProfile(const std::string &name, int32_t linkType) {
  auto p = std::make_unique<LocationProfile>();
  lm_new_profile(*p);
  lm_set_text(p->ProfileName, name);
  p->LinkType = linkType;
  // Every non-Ethernet profile gets an SSID derived from its name, for example "Office" becomes
  // "Office-net".
  if (linkType != LINK_ETHERNET) lm_set_text(p->Ssid, name + "-net");
  // PutProfile takes the lock itself, so AddProfile holds none while building the record.
  PutProfile(*p);
}

void FakeDaemon::PutProfile(const LocationProfile &profile) {
  std::lock_guard<std::mutex> l(m_mutex);
  // Replacing in place keeps the profile's position, so the list command reports profiles in the
  // order their names were first stored.
  if (LocationProfile *old = Find(lm_get_text(profile.ProfileName))) {
    *old = profile;
    return;
  }
  // At LM_MAX_PROFILES a new name is dropped without any signal to the caller.
  if (m_profiles.size() >= LM_MAX_PROFILES) return;
  m_profiles.push_back(std::make_unique<LocationProfile>(profile));
}

bool FakeDaemon::GetProfile(const std::string &name, LocationProfile &out) {
  std::lock_guard<std::mutex> l(m_mutex);
  const LocationProfile *p = Find(name);
  // out is left untouched when the name is unknown.
  if (p) out = *p;
  return p != nullptr;
}

bool FakeDaemon::HasProfile(const std::string &name) {
  std::lock_guard<std::mutex> l(m_mutex);
  return Find(name) != nullptr;
}

std::vector<std::string> FakeDaemon::ProfileNames() {
  std::lock_guard<std::mutex> l(m_mutex);
  std::vector<std::string> names;
  for (const auto &p : m_profiles)
    names.push_back(lm_get_text(p->ProfileName));
  return names;
}

void FakeDaemon::SetCurrent(const std::string &name) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_current = name;
}

std::string FakeDaemon::Current() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_current;
}

void FakeDaemon::SetStatus(const ProfileStatus &status) {
  std::lock_guard<std::mutex> l(m_mutex);
  auto copy = std::make_unique<ProfileStatus>();
  std::memcpy(copy.get(), &status, sizeof status);
  // Keyed by the name inside the status record, so a second status for the same profile replaces
  // the first.
  m_statuses[lm_get_text(status.profile.ProfileName)] = std::move(copy);
}

void FakeDaemon::SetSwitchConfig(const SwitchConfig &config) {
  std::lock_guard<std::mutex> l(m_mutex);
  std::memcpy(m_switch.get(), &config, sizeof config);
}

SwitchConfig FakeDaemon::GetSwitchConfig() {
  std::lock_guard<std::mutex> l(m_mutex);
  return *m_switch;
}

void FakeDaemon::SetSystemSettings(const LocationProfile &ethernet,
                                   const LocationProfile &wireless) {
  std::lock_guard<std::mutex> l(m_mutex);
  *m_sysEth = ethernet;
  *m_sysWl = wireless;
}

// Callers hold m_mutex. A scripted status wins; otherwise the stored profile gets the default
// adapters; an unknown or empty name leaves an all-zero record whose AdapterIndex is 0.
void FakeDaemon::StatusOf(const std::string &name, ProfileStatus &out) {
  std::memset(&out, 0, sizeof out);
  auto it = m_statuses.find(name);
  if (it != m_statuses.end()) {
    std::memcpy(&out, it->second.get(), sizeof out);
    return;
  }
  if (const LocationProfile *p = Find(name)) {
    out.profile = *p;
    DefaultAdapters(out);
  }
}

// ---------------------------------------------------------------- scans

void FakeDaemon::ScriptScan(const std::vector<AccessPointList> &results) {
  std::lock_guard<std::mutex> l(m_mutex);
  // The new script replaces any lists that earlier scans had not used yet.
  m_scans.clear();
  for (const auto &r : results)
    m_scans.push_back(std::make_unique<AccessPointList>(r));
}

AccessPointEntry FakeDaemon::AccessPoint(const std::string &essid, int quality, bool encrypted,
                                         int channel, const std::string &address) {
  AccessPointEntry e;
  // Zeroed first so that fields left unset, and the bytes after each text, go out as zeros.
  std::memset(&e, 0, sizeof e);
  lm_set_text(e.Essid, essid);
  lm_set_text(e.Address, address);
  // Quality and channel are cut to 8 bits, for example a quality of 300 becomes 44.
  e.Quality = static_cast<uint8_t>(quality);
  e.Encrypted = encrypted ? 1 : 0;
  lm_set_text(e.Protocol, "IEEE 802.11g");
  e.Channel = static_cast<uint8_t>(channel);
  return e;
}

// ---------------------------------------------------------------- requests

std::vector<std::vector<char>> FakeDaemon::Requests() {
  std::lock_guard<std::mutex> l(m_mutex);
  // Returns a copy, so a test can walk the list while the bus thread keeps appending.
  return m_requests;
}

std::vector<uint32_t> FakeDaemon::Codes() {
  std::vector<uint32_t> codes;
  for (const auto &r : Requests()) {
    uint32_t c = 0;
    // Copies at most 4 bytes, so a short entry yields a code padded with zero bytes.
    std::memcpy(&c, r.data(), std::min<size_t>(4, r.size()));
    codes.push_back(c);
  }
  return codes;
}

void FakeDaemon::ClearRequests() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_requests.clear();
}

std::string FakeDaemon::NameOf(const std::vector<char> &req) {
  // The name field follows the 4-byte code; a request shorter than REQ_NAME has no name and yields
  // an empty string.
  if (req.size() < REQ_NAME) return {};
  return lm_get_text(req.data() + 4, LM_NAME_LEN);
}

void FakeDaemon::Handler(const char *req, int reqlen, char *reply, int *size, const PeerInfo &) {
  // With no live daemon the request is dropped and *size is left as the bus set it.
  if (g_fake) g_fake->Handle(req, reqlen, reply, size);
}

void FakeDaemon::Handle(const char *req, int reqlen, char *reply, int *size) {
  // Anything shorter than a code is neither recorded nor answered.
  if (reqlen < 4) return;
  uint32_t code;
  std::memcpy(&code, req, 4);
  std::function<bool(uint32_t, const char *, int, char *, int *)> custom;
  std::function<void(const std::string &)> on_apply;
  {
    std::lock_guard<std::mutex> l(m_mutex);
    // Recorded before any scripted outcome, so silent, refused and failed commands still show up
    // in Requests and Codes.
    m_requests.emplace_back(req, req + reqlen);
    if (std::find(silent.begin(), silent.end(), code) != silent.end()) {
      *size = 0;
      return;
    }
    if (refused.count(code)) {
      Reply(reply, size, ST_NOT_ALLOWED);
      return;
    }
    if (auto it = failWith.find(code); it != failWith.end()) {
      Reply(reply, size, it->second);
      return;
    }
    // The hooks are copied under the lock and called after it is released, so a hook may call
    // store methods, which take m_mutex, without deadlocking.
    custom = this->custom;
    on_apply = onApply;
  }
  // A custom handler that returns false falls through to the built-in answers.
  if (custom && custom(code, req, reqlen, reply, size)) return;
  const std::string name =
      reqlen >= static_cast<int>(REQ_NAME) ? lm_get_text(req + 4, LM_NAME_LEN) : "";
  // The long commands wait outside the lock, as locd serves read-only
  // requests while an apply or a scan runs.
  if (code == CMD_APPLYPFILE) {
    if (on_apply) on_apply(name);
    if (applyDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(applyDelayMs));
  }
  if (code == CMD_FINDWL && scanDelayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(scanDelayMs));
  // Taken again only for the answer, so anything onApply changed in the store is already visible
  // to Answer.
  std::lock_guard<std::mutex> l(m_mutex);
  // Unknown commands and requests Answer rejects get a reply size of 0, the same as silent ones.
  if (!Answer(code, req, reqlen, reply, size)) *size = 0;
}

// Runs with m_mutex held. It returns false when no reply should be written, and true once reply
// and *size are set.
bool FakeDaemon::Answer(uint32_t code, const char *req, int reqlen, char *reply, int *size) {
  const std::string name =
      reqlen >= static_cast<int>(REQ_NAME) ? lm_get_text(req + 4, LM_NAME_LEN) : "";
  switch (code) {
  case CMD_GETPLIST: {
    auto list = std::make_unique<ProfileList>();
    std::memset(list.get(), 0, sizeof *list);
    // The current name is reported even when no stored profile carries it.
    lm_set_text(list->CurrentProfile, m_current);
    for (const auto &p : m_profiles) {
      ProfileListEntry &e = list->entries[list->Count++];
      std::memcpy(e.ProfileName, p->ProfileName, LM_NAME_LEN);
      e.LinkType = p->LinkType;
      e.Valid = 1;
    }
    auto st = std::make_unique<ProfileStatus>();
    StatusOf(m_current, *st);
    // Takes the state of the adapter that AdapterIndex selects, with the index capped at 15. With
    // no current profile the zeroed status yields slot 0's state, which is 0.
    list->CurrentStatus = st->adapters[std::min<int>(st->AdapterIndex, 15)].Status;
    Reply(reply, size, ST_OK, list.get(), sizeof *list, RS_GETPLIST);
    return true;
  }
  case CMD_GETPSTATUS: {
    auto st = std::make_unique<ProfileStatus>();
    // An empty name asks for the current profile's status.
    StatusOf(name.empty() ? m_current : name, *st);
    Reply(reply, size, ST_OK, st.get(), sizeof *st, RS_GETPSTATUS);
    return true;
  }
  case CMD_GETPLIST_WL: {
    auto list = std::make_unique<WirelessProfileList>();
    std::memset(list.get(), 0, sizeof *list);
    for (const auto &p : m_profiles) {
      // Only non-Ethernet profiles are listed.
      if (p->LinkType == LINK_ETHERNET) continue;
      WirelessProfileEntry &e = list->entries[list->Count++];
      std::memcpy(e.ProfileName, p->ProfileName, LM_NAME_LEN);
      std::memcpy(e.Ssid, p->Ssid, sizeof e.Ssid);
      e.SecurityMode = p->SecurityMode;
    }
    Reply(reply, size, ST_OK, list.get(), sizeof *list, RS_GETPLIST_WL);
    return true;
  }
  case CMD_SAVEPFILE: {
    if (reqlen < static_cast<int>(REQ_SAVEPFILE)) return false;
    auto p = std::make_unique<LocationProfile>();
    // The whole profile record follows the code; the REQ_SAVEPFILE length check above guarantees
    // it is all there.
    std::memcpy(p.get(), req + 4, sizeof *p);
    const std::string pname = lm_get_text(p->ProfileName);
    if (lm_blank(pname)) return false; // ignored, as locd does
    if (!lm_valid_profile_name(pname)) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    // An existing name is overwritten and answered with a plain ST_OK. A new one is appended and
    // answered with four zero bytes and size RS_SAVE_NEW, so the two cases differ in the reply
    // size.
    if (LocationProfile *old = Find(pname)) {
      *old = *p;
      Reply(reply, size, ST_OK);
      return true;
    }
    if (m_profiles.size() >= LM_MAX_PROFILES) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    m_profiles.push_back(std::move(p));
    std::memcpy(reply, "\0\0\0\0", 4);
    *size = RS_SAVE_NEW;
    return true;
  }
  case CMD_GETPFILE:
  case CMD_GETSYSPFILE: {
    // GETPFILE looks up the stored profile. GETSYSPFILE picks the wireless settings when the name
    // contains "wl" (for example "wlan0") and the Ethernet ones otherwise, so it always finds a
    // record.
    const LocationProfile *p = code == CMD_GETPFILE ? Find(name)
                               : name.find("wl") != std::string::npos ? m_sysWl.get()
                                                                      : m_sysEth.get();
    if (!p) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    Reply(reply, size, ST_OK, p, sizeof *p, RS_PROFILE);
    return true;
  }
  case CMD_DELPFILE: {
    auto it = std::find_if(m_profiles.begin(), m_profiles.end(),
                           [&](const auto &p) { return lm_get_text(p->ProfileName) == name; });
    if (it == m_profiles.end()) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    // Deleting also drops the profile's scripted status and clears the current name if it was this
    // profile.
    m_profiles.erase(it);
    m_statuses.erase(name);
    if (m_current == name) m_current.clear();
    Reply(reply, size, ST_OK);
    return true;
  }
  case CMD_APPLYPFILE:
    // The current profile changes only on ST_OK and a known name, but the reply always carries
    // applyStatus.
    if (applyStatus == ST_OK && Find(name)) m_current = name;
    Reply(reply, size, applyStatus);
    return true;
  case CMD_STOPPFILE:
    Reply(reply, size, ST_OK);
    return true;
  case CMD_FINDWL: {
    if (m_scans.empty()) {
      Reply(reply, size, ST_NO_AP);
      return true;
    }
    const AccessPointList &aps = *m_scans.front();
    Reply(reply, size, ST_OK, &aps, sizeof aps, RS_FINDWL);
    // The last list is kept and served to every later scan.
    if (m_scans.size() > 1) m_scans.pop_front();
    return true;
  }
  case CMD_CONNECT_WIRELESS: {
    if (reqlen < static_cast<int>(4 + sizeof(AccessPointEntry))) return false;
    AccessPointEntry ap;
    std::memcpy(&ap, req + 4, sizeof ap);
    const std::string essid = lm_get_text(ap.Essid);
    auto matches = std::make_unique<MultiProfileList>();
    std::memset(matches.get(), 0, sizeof *matches);
    std::string found;
    for (const auto &p : m_profiles) {
      // Ethernet profiles and an empty ESSID never match. Every profile with that SSID is
      // collected, so two matches answer ST_MULTI_PROFILES with both names.
      if (p->LinkType == LINK_ETHERNET || essid.empty() || lm_get_text(p->Ssid) != essid)
        continue;
      found = lm_get_text(p->ProfileName);
      lm_set_text(matches->names[matches->Count++], found);
    }
    if (matches->Count > 1) {
      Reply(reply, size, ST_MULTI_PROFILES, matches.get(), sizeof *matches, RS_MULTI);
      return true;
    }
    if (matches->Count == 0) {
      // An open network gets a new profile named after it, as locd does.
      if (ap.Encrypted || !lm_valid_profile_name(essid) || Find(essid)) {
        Reply(reply, size, ap.Encrypted ? ST_NO_AP : ST_FAILED);
        return true;
      }
      auto p = std::make_unique<LocationProfile>();
      lm_new_profile(*p);
      lm_set_text(p->ProfileName, essid);
      p->LinkType = LINK_WIRELESS;
      lm_set_text(p->Ssid, essid);
      p->SecurityMode = SEC_NONE;
      m_profiles.push_back(std::move(p));
      found = essid;
    }
    // The single match or the new profile becomes current only on ST_OK; a profile created above
    // is kept even when applyStatus is a failure.
    if (applyStatus == ST_OK) m_current = found;
    Reply(reply, size, applyStatus);
    return true;
  }
  case CMD_GETWL_PSWITCH:
    Reply(reply, size, ST_OK, &m_switch->wl, sizeof m_switch->wl, RS_GETWL_PSWITCH);
    return true;
  case CMD_GETETH_PSWITCH:
    Reply(reply, size, ST_OK, &m_switch->eth, sizeof m_switch->eth, RS_GETETH_PSWITCH);
    return true;
  case CMD_SAVEWL_PSWITCH:
    // Both save commands need the whole list after the code and overwrite only their own half of
    // m_switch.
    if (reqlen < static_cast<int>(4 + sizeof(WirelessSwitchList))) return false;
    std::memcpy(&m_switch->wl, req + 4, sizeof m_switch->wl);
    Reply(reply, size, ST_OK);
    return true;
  case CMD_SAVEETH_PSWITCH:
    if (reqlen < static_cast<int>(4 + sizeof(EthernetSwitchList))) return false;
    std::memcpy(&m_switch->eth, req + 4, sizeof m_switch->eth);
    Reply(reply, size, ST_OK);
    return true;
  case CMD_GET_MAC_INFO: {
    const LocationProfile *p = Find(name);
    if (!p) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    // The MAC information is a byte range inside the profile record starting at LM_MACINFO_OFF; it
    // is sent with the size RS_PROFILE.
    Reply(reply, size, ST_OK, reinterpret_cast<const char *>(p) + LM_MACINFO_OFF, LM_MACINFO_LEN,
          RS_PROFILE);
    return true;
  }
  case CMD_SAVE_MAC_INFO: {
    // The request carries the name field and then the MacInfo bytes at REQ_NAME, which are written
    // into that range of the stored profile.
    if (reqlen < static_cast<int>(REQ_NAME + sizeof(MacInfo))) return false;
    LocationProfile *p = Find(name);
    if (!p) {
      Reply(reply, size, ST_FAILED);
      return true;
    }
    std::memcpy(reinterpret_cast<char *>(p) + LM_MACINFO_OFF, req + REQ_NAME, sizeof(MacInfo));
    Reply(reply, size, ST_OK);
    return true;
  }
  default:
    return false;
  }
}

// ---------------------------------------------------------------- notifications

void FakeDaemon::Post(const void *data, int len, int target) {
  // Static, so notifications can be posted whether or not the server was started.
  PostMsg(target, len, data);
}

void FakeDaemon::PostFullStatus(const ProfileStatus &status) {
  auto m = std::make_unique<MsgFullStatus>();
  m->code = MSG_FULL_STATUS;
  std::memcpy(&m->status, &status, sizeof status);
  Post(m.get(), sizeof *m);
}

void FakeDaemon::PostQuickStatus(uint32_t status, const std::string &name) {
  MsgQuickStatus m{};
  m.code = MSG_QUICK_STATUS;
  m.status = status;
  lm_set_text(m.ProfileName, name);
  Post(&m, sizeof m);
}

void FakeDaemon::PostWord(uint32_t code, uint32_t value) {
  MsgWord m{code, value};
  // MSG_QUALITY and every code from MSG_LOCK_SCREEN upward go to target 1; all other codes go to
  // target -1.
  Post(&m, sizeof m, code == MSG_QUALITY || code >= MSG_LOCK_SCREEN ? 1 : -1);
}

void FakeDaemon::PostProgress(const ApplyProgress &progress) {
  MsgApplyProgress m{};
  m.code = MSG_APPLY_PROGRESS;
  std::memcpy(&m.progress, &progress, sizeof progress);
  Post(&m, sizeof m);
}
