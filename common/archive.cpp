/*
 * Turns profile records into the archive byte layout and back, and picks import names. Writing
 * builds the whole image with lm_archive_bytes and hands it to lm_replace_file in one call.
 * Reading fills a buffer one byte larger than the largest allowed archive, then lm_archive_parse
 * checks every length and version before it copies anything into the caller's ArchiveContent. Each
 * function returns an empty string on success and otherwise the message to show.
 */
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fields.h"
#include "fileutil.h"

// Pins the on-disk entry size, so any change to the record layout stops the build instead of
// producing archives that older readers misread.
static_assert(LM_ARCHIVE_ENTRY == 8504);

// Every name comes first, then every record. Copying each name through lm_get_text and lm_set_text
// cuts it to 127 characters and zero-pads the field, so a name without a terminator, or stale
// bytes after it, never reach the file.
std::string lm_archive_bytes(const std::vector<LocationProfile> &records) {
  ArchiveHeader h{};
  h.Version = LM_FORMAT_VERSION;
  h.Count = static_cast<uint32_t>(records.size());
  std::string out(reinterpret_cast<const char *>(&h), sizeof h);
  out.reserve(sizeof h + records.size() * LM_ARCHIVE_ENTRY);
  for (const auto &r : records) {
    char name[LM_NAME_LEN];
    lm_set_text(name, lm_get_text(r.ProfileName));
    out.append(name, sizeof name);
  }
  for (const auto &r : records)
    out.append(reinterpret_cast<const char *>(&r), sizeof r);
  return out;
}

std::string lm_archive_write(const std::string &path, const std::vector<LocationProfile> &records) {
  const std::string bytes = lm_archive_bytes(records);
  bool created = false;
  // The created flag only picks which of the two messages to return.
  if (lm_replace_file(path, bytes.data(), bytes.size(), 0600, &created) == 0) return "";
  return created ? "error in writing to file:" + path : "Error in creating file: " + path;
}

static std::string read_error(const std::string &path, const std::string &why) {
  return "Error in reading file: " + path + ": " + why;
}

// The checks run from cheapest to deepest: header length, version, Count bound, names length,
// records too short, records too long, each record's version, then each name's terminator. Nothing
// is written to `out` until all of them pass.
std::string lm_archive_parse(std::string_view bytes, const std::string &path, ArchiveContent &out) {
  out = {};
  ArchiveHeader h{};
  if (bytes.size() < sizeof h) return read_error(path, "the file ends inside its header.");
  memcpy(&h, bytes.data(), sizeof h);
  if (h.Version != LM_FORMAT_VERSION)
    return path + " Version is " + std::to_string(h.Version) +
           " is incorrect Version : " + std::to_string(LM_FORMAT_VERSION);
  // Bounding Count before any multiplication keeps the size arithmetic below small and prevents
  // overflow.
  if (h.Count > static_cast<uint32_t>(LM_MAX_PROFILES))
    return read_error(path, "it claims to hold " + std::to_string(h.Count) +
                                " profiles; an archive holds at most " +
                                std::to_string(LM_MAX_PROFILES) + ".");
  const size_t count = h.Count;
  const size_t names_end = sizeof h + count * LM_NAME_LEN;
  if (bytes.size() < names_end) return read_error(path, "the file ends inside the profile names.");
  if (bytes.size() < names_end + count * sizeof(LocationProfile)) {
    // Counts the whole records present. With Count 3 and one and a half records after the names,
    // whole is 1 and the message reads "inside profile 2 of 3".
    const size_t whole = (bytes.size() - names_end) / sizeof(LocationProfile);
    return read_error(path, "the file ends inside profile " + std::to_string(whole + 1) + " of " +
                                std::to_string(count) + ".");
  }
  if (bytes.size() > names_end + count * sizeof(LocationProfile))
    // A Count smaller than the data would read every record from the wrong
    // place.
    return read_error(path, "the file holds more than its " + std::to_string(count) +
                                (count == 1 ? " profile." : " profiles."));
  for (size_t i = 0; i < count; ++i) {
    uint32_t version;
    // Reads the first four bytes of each record in place, before any record is copied out.
    memcpy(&version, bytes.data() + names_end + i * sizeof(LocationProfile), sizeof version);
    if (version != LM_FORMAT_VERSION)
      return read_error(path, "profile " + std::to_string(i + 1) + " is of format " +
                                  std::to_string(version) + ", not " +
                                  std::to_string(LM_FORMAT_VERSION) + ".");
  }
  // Results go into a local first, so `out` stays empty if a later name check fails.
  ArchiveContent c;
  for (size_t i = 0; i < count; ++i) {
    const char *field = bytes.data() + sizeof h + i * LM_NAME_LEN;
    // A name with no NUL inside its 128 bytes would make emplace_back read past the field.
    if (!memchr(field, 0, LM_NAME_LEN))
      return read_error(path,
                        "the name of profile " + std::to_string(i + 1) + " has no terminator.");
    c.names.emplace_back(field);
  }
  c.records.resize(count);
  // An empty vector may hand back a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (count) memcpy(c.records.data(), bytes.data() + names_end, count * sizeof(LocationProfile));
  out = std::move(c);
  return "";
}

std::string lm_archive_read(const std::string &path, ArchiveContent &out) {
  out = {};
  const std::string open_error = "Error in opening file: " + path;
  // O_NONBLOCK stops a FIFO from blocking the open, and the regular-file check that follows
  // refuses it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return open_error;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return open_error;
  }
  // One byte more than the largest archive: a longer file is refused.
  std::string bytes(LM_ARCHIVE_MAX_BYTES + 1, '\0');
  size_t got = 0;
  // If the file is longer than the limit, the buffer fills to LM_ARCHIVE_MAX_BYTES + 1, and the
  // parse then rejects it because it holds more than its Count allows.
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return read_error(path, strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return lm_archive_parse(bytes, path, out);
}

// With taken {"Home", "Home_1"} and tail "_1", "Home" becomes "Home_1_1". The length check inside
// the loop stops the name growing without end. The check after the loop catches a free name that
// was already too long.
std::optional<std::string> lm_archive_rename(std::string name, std::string_view tail,
                                             const std::set<std::string> &taken) {
  while (taken.count(name)) {
    if (tail.empty()) return std::nullopt;
    name += tail;
    if (name.size() > LM_NAME_LEN - 1) return std::nullopt;
  }
  if (name.size() > LM_NAME_LEN - 1) return std::nullopt;
  return name;
}
