/*
 * Reads whole files, replaces files atomically through a hidden temporary sibling plus rename,
 * removes stale temporaries of that naming pattern, creates directory chains, and turns text into
 * shell words. lm_replace_file names its temporary ".<base>.XXXXXX", which is exactly the shape
 * lm_is_temp_leftover accepts, so lm_remove_temp_leftovers can clear what an interrupted
 * replacement left. On failure the functions restore errno after their cleanup calls, so callers
 * see the error that caused the failure.
 */
#include "fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

// Reads in 8 KiB chunks until read returns 0 and retries on EINTR; out is cleared only after open
// succeeds, so a failed open leaves it untouched, while a failed read leaves the bytes read so
// far.
int lm_read_file(const std::string &path, std::string &out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  out.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      errno = e;
      return -1;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

// Example: ".setting.conf.a1B2c3" has 20 characters, the tail ".a1B2c3" passes, and base is
// substr(1, 12) = "setting.conf". A null base_ok always gives false.
bool lm_is_temp_leftover(std::string_view name, bool (*base_ok)(std::string_view base)) {
  // "." + base + "." + six characters of mkostemp's alphabet.
  constexpr size_t kSuffix = 7;
  if (name.size() < 2 + kSuffix || name[0] != '.') return false;
  std::string_view tail = name.substr(name.size() - kSuffix);
  if (tail[0] != '.') return false;
  for (char c : tail.substr(1))
    if (!isalnum(static_cast<unsigned char>(c))) return false;
  std::string_view base = name.substr(1, name.size() - 1 - kSuffix);
  return !base.empty() && base_ok && base_ok(base);
}

int lm_remove_temp_leftovers(const std::string &dir, bool (*base_ok)(std::string_view base),
                             int min_age) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // On success fdopendir takes over fd and closedir releases it; only on failure must fd be closed
  // here.
  DIR *d = fdopendir(fd);
  if (!d) {
    close(fd);
    return 0;
  }
  int removed = 0;
  const time_t now = time(nullptr);
  while (struct dirent *e = readdir(d)) {
    if (!lm_is_temp_leftover(e->d_name, base_ok)) continue;
    struct stat st;
    // Symlinks are not followed and only regular files qualify, so a directory or link with a
    // matching name is left alone.
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // With min_age 60, a file changed 30 seconds ago is skipped; a modification time in the future
    // gives a negative age and is skipped too.
    if (now - st.st_mtime < min_age) continue;
    if (unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

int lm_replace_file(const std::string &path, const void *data, size_t len, mode_t mode,
                    bool *created, gid_t group) {
  if (created) *created = false;
  size_t slash = path.rfind('/');
  // A path without a slash uses "."; "/etc/a.conf" gives the template "/etc/.a.conf.XXXXXX".
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // Stays true even if a later step fails.
  if (created) *created = true;
  auto fail = [&]() {
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return -1;
  };
  const char *p = static_cast<const char *>(data);
  size_t left = len;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A failed group change is ignored; the replacement still goes ahead with the default group.
  if (group != static_cast<gid_t>(-1)) (void)fchown(fd, static_cast<uid_t>(-1), group);
  // The mode is set after writing and applies exactly, independent of the umask that shaped the
  // 0600 temporary.
  if (fchmod(fd, mode) != 0) return fail();
  // Data must reach the disk before the rename, or a crash could leave the new name pointing at an
  // empty file.
  if (fsync(fd) != 0) return fail();
  // After close the descriptor is gone, so fail() cannot be used here.
  if (close(fd) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return -1;
  }
  if (rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return -1;
  }
  // Make the rename itself durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The directory sync is best effort; the replacement has already succeeded.
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
  return 0;
}

// Creates each prefix ending before a slash: "a/b/c" tries "a", "a/b", "a/b/c"; the empty prefix
// of a leading "/" is skipped and an existing entry counts as success.
int lm_make_dirs(const std::string &path, mode_t mode) {
  if (path.empty()) return -1;
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    cur = path.substr(0, next);
    if (!cur.empty() && mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return -1;
    i = next + 1;
  }
  return 0;
}

std::string shell_word(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool literal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   strchr("/._-+,:@%=", c) != nullptr;
    // strchr finds the terminating NUL for c == 0, so that case is excluded explicitly.
    if (!literal || c == 0) plain = false;
  }
  return plain ? std::string(text) : shell_quote(text);
}

// Each single quote becomes '\'' (close, escaped quote, reopen): "it's" yields 'it'\''s'.
std::string shell_quote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}
