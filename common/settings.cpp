#include "settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
// but not replace it in its folder).
int rewrite_in_place(int fd, const std::string &content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    done += static_cast<size_t>(n);
  }
  if (ftruncate(fd, static_cast<off_t>(content.size())) != 0) return -1;
  return fsync(fd);
}

} // namespace

std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  (void)flock(fd, LOCK_SH); // an in-place rewrite is never seen half done
  std::string content;
  bool ok = read_fd(fd, content);
  (void)close(fd);
  if (!ok) return std::nullopt;
  return setting_parse(content, key, flavour);
}

int setting_write(const std::string &path, std::string_view key, std::string_view value,
                  bool create) {
  int fd = -1;
  struct stat st{};
  for (int attempt = 0;; ++attempt) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno != ENOENT) return -1; // not ours to change
      if (!create) return 0;
      std::string next = setting_replace("", key, value);
      SettingsFileOwner owner = lm_settings_new_file_owner();
      return lm_replace_file(path, next.data(), next.size(), owner.mode, nullptr, owner.gid);
    }
    // One writer at a time: the read, the change and the rewrite happen
    // under the file's lock, so two programs writing different keys lose
    // nothing. A writer that waited while the file was replaced locks the
    // new one.
    (void)flock(fd, LOCK_EX);
    struct stat now{};
    if (fstat(fd, &st) == 0 && stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev)
      break;
    (void)close(fd);
    if (attempt == 1000) {
      errno = EAGAIN;
      return -1;
    }
  }
  std::string content;
  if (!read_fd(fd, content)) {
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
  if (r != 0 && (errno == EACCES || errno == EPERM)) r = rewrite_in_place(fd, next);
  int e = errno;
  (void)close(fd);
  errno = e;
  return r;
}
