#include "settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

#include "fileutil.h"
#include "rights.h"

namespace {

// Split into lines without their line feeds; a last line without one counts.
template <typename F> void for_each_line(std::string_view content, F f) {
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == std::string_view::npos) {
      f(content.substr(start));
      return;
    }
    f(content.substr(start, nl - start));
    start = nl + 1;
  }
}

// A key counts only at the start of a line: a value holding "rf=" or
// "appleyWithoutRoot=true" (a profile or network name) must not read as
// that setting.
bool starts_with_key(std::string_view line, std::string_view key) {
  return line.substr(0, key.size()) == key;
}

} // namespace

std::optional<std::string> setting_parse(std::string_view content, std::string_view key,
                                         SettingFlavour flavour) {
  std::optional<std::string> out;
  if (key.empty()) return out;
  bool found = false;
  for_each_line(content, [&](std::string_view line) {
    if (found) return;
    if (!starts_with_key(line, key)) return;
    found = true;
    // Both flavours read the same text once the key starts the line.
    (void)flavour;
    out = std::string(line.substr(key.size()));
  });
  return out;
}

std::string setting_replace(std::string_view content, std::string_view key,
                            std::string_view value) {
  std::string out;
  bool found = false;
  for_each_line(content, [&](std::string_view line) {
    if (!key.empty() && starts_with_key(line, key)) {
      out.append(key);
      out.append(value);
      found = true;
    } else {
      out.append(line);
    }
    out.push_back('\n');
  });
  if (!found) {
    out.append(key);
    out.append(value);
    out.push_back('\n');
  }
  return out;
}

namespace {

// Reads the whole file from fd's start.
bool read_fd(int fd, std::string &out) {
  out.clear();
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// Rewrites the open file in place (for a writer who may change the file
// but not replace it in its folder). A shorter content is first padded
// with line feeds to the old length and written in one piece, then the
// file is cut: a reader sees the old text, the new one, or the new one
// followed by empty lines, never the new text with the old one's tail.
int rewrite_in_place(int fd, const std::string &content, size_t old_size) {
  std::string padded = content;
  if (padded.size() < old_size) padded.append(old_size - padded.size(), '\n');
  size_t done = 0;
  while (done < padded.size()) {
    ssize_t n = pwrite(fd, padded.data() + done, padded.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    done += static_cast<size_t>(n);
  }
  if (ftruncate(fd, static_cast<off_t>(content.size())) != 0) return -1;
  return fsync(fd);
}

// May only root and the managers open this lock file?
bool lock_file_trusted(const struct stat &st) {
  if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 07)) return false;
  if (!(st.st_mode & 070) || st.st_gid == 0) return true;
  std::optional<gid_t> g = lm_managers_gid();
  return g && *g != 0 && *g == st.st_gid;
}

// Root: open (create, or replace when others could open it) the lock file
// and give it to the managers' group.
int open_lock_as_root(const std::string &lp) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(lp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st{};
    if (fd >= 0 && fstat(fd, &st) == 0 && lock_file_trusted(st)) {
      std::optional<gid_t> g = lm_managers_gid();
      gid_t want = g && *g != 0 ? *g : 0;
      if (st.st_gid != want) {
        (void)fchown(fd, 0, want);
        (void)fchmod(fd, want ? 0640 : 0600);
      }
      return fd;
    }
    if (fd >= 0) (void)close(fd);
    else if (errno != ELOOP && errno != EACCES) return -1;
    if (attempt > 0) break;
    // Someone else could open (and so lock) this file: a new one, so that
    // a descriptor opened on the old one locks nothing that counts.
    if (lm_replace_file(lp, "", 0, 0600) != 0) return -1;
  }
  return -1;
}

int open_lock_as_other(const std::string &lp) {
  int fd = open(lp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !lock_file_trusted(st)) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// One read of the whole file and what it looked like around the read.
struct Snapshot {
  bool ok = false;
  std::string content;
  struct stat before{}, after{};
};

Snapshot snapshot(const std::string &path) {
  Snapshot s;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  s.ok = fstat(fd, &s.before) == 0 && read_fd(fd, s.content) && fstat(fd, &s.after) == 0;
  (void)close(fd);
  return s;
}

bool same_version(const struct stat &a, const struct stat &b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A settings file read without the writers' lock: accepted when two reads
// in a row agree and the file did not change during either; else read
// again (a manager's in-place rewrite takes far less than the bound).
std::optional<std::string> read_unlocked(const std::string &path) {
  Snapshot prev = snapshot(path);
  if (!prev.ok) return std::nullopt;
  for (int attempt = 0; attempt < 50; ++attempt) {
    Snapshot cur = snapshot(path);
    if (!cur.ok) return std::nullopt;
    if (same_version(prev.before, prev.after) && same_version(cur.before, cur.after) &&
        same_version(prev.after, cur.before) && prev.content == cur.content &&
        cur.content.size() == static_cast<size_t>(cur.after.st_size))
      return cur.content;
    prev = std::move(cur);
    struct timespec ts{0, 2 * 1000 * 1000};
    (void)nanosleep(&ts, nullptr);
  }
  return prev.content;
}

} // namespace

std::string setting_lock_path(const std::string &settings_path) {
  return settings_path + ".lock";
}

SettingsLock::SettingsLock(const std::string &settings_path, bool exclusive) {
  const std::string lp = setting_lock_path(settings_path);
  fd_ = geteuid() == 0 ? open_lock_as_root(lp) : open_lock_as_other(lp);
  if (fd_ < 0) return;
  // Only root and the managers can hold this lock: waiting for it is safe.
  while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    (void)close(fd_);
    fd_ = -1;
    return;
  }
}

SettingsLock::~SettingsLock() {
  if (fd_ >= 0) (void)close(fd_);
}

std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour) {
  std::optional<std::string> content;
  {
    SettingsLock lock(path, false);
    if (lock.held()) {
      std::string text;
      if (lm_read_file(path, text) != 0) return std::nullopt;
      content = std::move(text);
    } else {
      content = read_unlocked(path);
    }
  }
  if (!content) return std::nullopt;
  return setting_parse(*content, key, flavour);
}

int setting_write(const std::string &path, std::string_view key, std::string_view value,
                  bool create) {
  // One writer at a time: the read, the change and the rewrite happen under
  // the writers' lock, so two programs writing different keys lose nothing.
  SettingsLock lock(path, true);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) return -1; // not ours to change
    if (!create) return 0;
    std::string next = setting_replace("", key, value);
    SettingsFileOwner owner = lm_settings_new_file_owner();
    return lm_replace_file(path, next.data(), next.size(), owner.mode, nullptr, owner.gid);
  }
  struct stat st{};
  std::string content;
  if (fstat(fd, &st) != 0 || !read_fd(fd, content)) {
    int e = errno;
    (void)close(fd);
    errno = e;
    return -1;
  }
  std::string next = setting_replace(content, key, value);
  // Replace it atomically with its owner's group and mode (never writable by
  // everyone); a manager who may write the file but not its folder
  // rewrites it in place.
  int r = lm_replace_file(path, next.data(), next.size(), st.st_mode & 0775, nullptr, st.st_gid);
  if (r != 0 && (errno == EACCES || errno == EPERM)) r = rewrite_in_place(fd, next, content.size());
  int e = errno;
  (void)close(fd);
  errno = e;
  return r;
}
