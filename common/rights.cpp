#include "rights.h"

#include "fileutil.h"
#include "paths.h"
#include "proto.h"
#include "settings.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <mutex>

namespace {

std::mutex g_lookup_m;
GroupLookup g_lookup;

std::optional<gid_t> real_lookup(const std::string &name) {
  std::vector<char> buf(4096);
  for (;;) {
    group gr{};
    group *res = nullptr;
    int e = getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &res);
    if (e == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (e != 0 || !res) return std::nullopt;
    return res->gr_gid;
  }
}

} // namespace

void lm_set_group_lookup(GroupLookup lookup) {
  std::lock_guard<std::mutex> l(g_lookup_m);
  g_lookup = std::move(lookup);
}

std::optional<gid_t> lm_managers_gid() {
  GroupLookup lookup;
  {
    std::lock_guard<std::mutex> l(g_lookup_m);
    lookup = g_lookup;
  }
  if (lookup) return lookup(LM_MANAGERS_GROUP);
  // The group database is read at most once a second (a flood of requests
  // must not mean a flood of reads); a change takes effect within a second.
  static std::mutex m;
  static std::chrono::steady_clock::time_point at;
  static std::optional<gid_t> known;
  static bool valid = false;
  std::lock_guard<std::mutex> l(m);
  auto now = std::chrono::steady_clock::now();
  if (!valid || now - at >= std::chrono::seconds(1)) {
    known = real_lookup(LM_MANAGERS_GROUP);
    at = now;
    valid = true;
  }
  return known;
}

bool lm_is_manager(uid_t uid, gid_t gid, const std::vector<gid_t> &groups) {
  if (uid == 0) return true;
  std::optional<gid_t> g = lm_managers_gid();
  if (!g) return false;
  // A group that is root's own is never a managers' group for others.
  if (*g == 0) return false;
  return gid == *g || std::find(groups.begin(), groups.end(), *g) != groups.end();
}

bool lm_self_is_manager() {
  if (geteuid() == 0) return true;
  int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0) {
    n = getgroups(n, groups.data());
    groups.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  return lm_is_manager(geteuid(), getegid(), groups);
}

bool lm_settings_file_trusted(const std::string &path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  if (st.st_uid != 0 || (st.st_mode & S_IWOTH)) return false;
  if (!(st.st_mode & S_IWGRP) || st.st_gid == 0) return true;
  std::optional<gid_t> g = lm_managers_gid();
  return g && *g == st.st_gid;
}

int lm_secure_settings_file(const std::string &path, bool *reset_apply) {
  if (reset_apply) *reset_apply = false;
  // Also makes (or replaces) the writers' lock file, root's and the
  // managers' alone.
  SettingsLock lock(path, true);
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  std::optional<gid_t> g = lm_managers_gid();
  gid_t gid = g ? *g : 0;
  mode_t mode = g ? 0664 : 0644;
  if (st.st_uid == 0 && st.st_gid == gid && (st.st_mode & 07777) == mode && st.st_nlink == 1)
    return 0;
  // Changing owner or mode of this file would leave every write descriptor
  // opened before in place: a new file takes its place instead. When others
  // than the managers could write the old one, nothing in it may open
  // rights: appleyWithoutRoot= goes back to false.
  const bool others_could_write = !lm_settings_file_trusted(path) || st.st_nlink != 1;
  std::string content;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      (void)close(fd);
      errno = e;
      return -1;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  (void)close(fd);
  if (others_could_write) {
    auto v = setting_parse(content, KEY_APPLY_WITHOUT_ROOT, SettingFlavour::Daemon);
    if (v && *v != "false") {
      content = setting_replace(content, KEY_APPLY_WITHOUT_ROOT, "false");
      if (reset_apply) *reset_apply = true;
    }
  }
  return lm_replace_file(path, content.data(), content.size(), mode, nullptr, gid);
}

SettingsFileOwner lm_settings_new_file_owner() {
  std::optional<gid_t> g = lm_managers_gid();
  if (!g) return {static_cast<mode_t>(geteuid() == 0 ? 0644 : 0664), static_cast<gid_t>(-1)};
  return {0664, *g};
}

// ---------------------------------------------------------------- root actions

namespace {

struct RootAction {
  uint32_t action;
  const char *name;
  const char *program; // absolute, below the root
  const char *argument;
};

const RootAction kRootActions[] = {
    {RA_WIRELESS_ON, "setradioon", LM_DIR "/bin/loccli", "setradioon"},
    {RA_WIRELESS_OFF, "setradiooff", LM_DIR "/bin/loccli", "setradiooff"},
    {RA_BLUETOOTH_ON, "setbluetoothon", LM_DIR "/bin/loccli", "setbluetoothon"},
    {RA_BLUETOOTH_OFF, "setbluetoothoff", LM_DIR "/bin/loccli", "setbluetoothoff"},
    {RA_STOP_LOCPOP, "stoplocpop", LM_DIR "/bin/loccli", "stoplocpop"},
    {RA_RESTART_INUI, "inui.sh restart", LM_DIR "/inui.sh", "restart"},
};

const RootAction *find_action(uint32_t action) {
  for (const auto &a : kRootActions)
    if (a.action == action) return &a;
  return nullptr;
}

} // namespace

std::string lm_root_action_command(uint32_t action) {
  const RootAction *a = find_action(action);
  if (!a) return {};
  return lm_path_word(a->program) + " " + a->argument;
}

uint32_t lm_root_action_for(const std::string &command) {
  for (const auto &a : kRootActions)
    if (command == lm_root_action_command(a.action)) return a.action;
  return 0;
}

const char *lm_root_action_name(uint32_t action) {
  const RootAction *a = find_action(action);
  return a ? a->name : "unknown";
}
