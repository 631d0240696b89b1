#include "fake_daemon.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"

namespace {
FakeDaemon *g_fake = nullptr;

void Answer(char *reply, int *size, uint32_t status, const void *payload = nullptr,
            size_t len = 0) {
  std::memcpy(reply, &status, 4);
  if (payload) std::memcpy(reply + 4, payload, len);
  *size = payload ? static_cast<int>(4 + len + 3) : RS_STATUS;
}
} // namespace

FakeDaemon::FakeDaemon() : m_list(std::make_unique<ProfileList>()) {
  std::memset(m_list.get(), 0, sizeof *m_list);
}

FakeDaemon::~FakeDaemon() {
  Stop();
}

bool FakeDaemon::Start() {
  g_fake = this;
  m_running = Com_Initialize(0, LockFilePath().c_str(), &FakeDaemon::Handler, 0) == 0;
  return m_running;
}

void FakeDaemon::Stop() {
  if (m_running) Com_Finalize();
  m_running = false;
  if (g_fake == this) g_fake = nullptr;
}

void FakeDaemon::AddProfile(const std::string &name, int32_t linkType) {
  auto l = Lock();
  ProfileListEntry &e = m_list->entries[m_list->Count++];
  lm_set_text(e.ProfileName, name);
  e.LinkType = linkType;
  e.Valid = 1;
}

void FakeDaemon::SetCurrent(const std::string &name) {
  auto l = Lock();
  lm_set_text(m_list->CurrentProfile, name);
}

void FakeDaemon::SetStatus(const ProfileStatus &status) {
  auto l = Lock();
  auto copy = std::make_unique<ProfileStatus>();
  std::memcpy(copy.get(), &status, sizeof status);
  m_statuses[lm_get_text(status.profile.ProfileName)] = std::move(copy);
}

std::vector<std::vector<char>> FakeDaemon::Requests() {
  auto l = Lock();
  return m_requests;
}

std::vector<uint32_t> FakeDaemon::Codes() {
  std::vector<uint32_t> codes;
  for (const auto &r : Requests()) {
    uint32_t c = 0;
    std::memcpy(&c, r.data(), std::min<size_t>(4, r.size()));
    codes.push_back(c);
  }
  return codes;
}

void FakeDaemon::ClearRequests() {
  auto l = Lock();
  m_requests.clear();
}

std::string FakeDaemon::NameOf(const std::vector<char> &req) {
  if (req.size() < REQ_NAME) return {};
  return lm_get_text(req.data() + 4, LM_NAME_LEN);
}

void FakeDaemon::Handler(const char *req, int reqlen, char *reply, int *size, const PeerInfo &) {
  if (g_fake) g_fake->Handle(req, reqlen, reply, size);
}

void FakeDaemon::Handle(const char *req, int reqlen, char *reply, int *size) {
  if (reqlen < 4) return;
  uint32_t code;
  std::memcpy(&code, req, 4);
  std::function<bool(uint32_t, const char *, int, char *, int *)> custom;
  std::function<void(const std::string &)> on_apply;
  {
    auto l = Lock();
    m_requests.emplace_back(req, req + reqlen);
    if (std::find(silent.begin(), silent.end(), code) != silent.end()) {
      *size = 0;
      return;
    }
    custom = this->custom;
    on_apply = onApply;
  }
  if (custom && custom(code, req, reqlen, reply, size)) return;
  std::string name = reqlen >= static_cast<int>(REQ_NAME) ? lm_get_text(req + 4, LM_NAME_LEN) : "";
  switch (code) {
  case CMD_GETPLIST: {
    auto l = Lock();
    Answer(reply, size, ST_OK, m_list.get(), sizeof *m_list);
    break;
  }
  case CMD_GETPSTATUS: {
    auto l = Lock();
    if (name.empty()) name = lm_get_text(m_list->CurrentProfile);
    auto it = m_statuses.find(name);
    if (it != m_statuses.end()) {
      Answer(reply, size, ST_OK, it->second.get(), sizeof(ProfileStatus));
    } else {
      ProfileStatus none{};
      Answer(reply, size, ST_OK, &none, sizeof none);
    }
    break;
  }
  case CMD_APPLYPFILE:
    if (on_apply) on_apply(name);
    if (applyDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(applyDelayMs));
    Answer(reply, size, applyStatus);
    break;
  case CMD_STOPPFILE:
    Answer(reply, size, ST_OK);
    break;
  default:
    *size = 0;
    break;
  }
}

void FakeDaemon::Post(const void *data, int len, int target) {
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
  Post(&m, sizeof m, code == MSG_QUALITY || code >= MSG_LOCK_SCREEN ? 1 : -1);
}

void FakeDaemon::PostProgress(const ApplyProgress &progress) {
  MsgApplyProgress m{};
  m.code = MSG_APPLY_PROGRESS;
  std::memcpy(&m.progress, &progress, sizeof progress);
  Post(&m, sizeof m);
}
