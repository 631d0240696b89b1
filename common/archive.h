// Profile archives (*.kqz): the version word, Count, Count names of 128
// bytes, then the Count profile records in the order of the names.
// Little-endian, no checksum. An archive is outside input: every reader
// bound is checked before anything is allocated or imported.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

constexpr size_t LM_ARCHIVE_ENTRY = LM_NAME_LEN + sizeof(LocationProfile); // 8504
// The largest archive a reader looks at: 64 profiles (the daemon's table).
constexpr size_t LM_ARCHIVE_MAX_BYTES = sizeof(ArchiveHeader) + LM_MAX_PROFILES * LM_ARCHIVE_ENTRY;

// The bytes of an archive holding these records; each name is the record's
// ProfileName.
std::string lm_archive_bytes(const std::vector<LocationProfile> &records);

// Write an archive: created 0600 (it holds keys and passwords) next to its
// final name and renamed over it when complete, so the chosen file is either
// the old one or the whole new archive, also after a crash mid-write.
// Returns "" or the message to show ("Error in creating file: <path>" when
// the folder takes no new file, "error in writing to file:<path>" otherwise).
std::string lm_archive_write(const std::string &path, const std::vector<LocationProfile> &records);

struct ArchiveContent {
  std::vector<std::string> names;       // in file order
  std::vector<LocationProfile> records; // one per name, same order
};

// Parse the bytes of an archive read from `path` (used in messages). Returns
// "" and fills `out`, or the message to show; `out` is then empty. The
// archive must be exactly as long as its Count says (bytes behind the last
// record would mean a Count smaller than the data, every record then read
// from the wrong place), and every record's FormatVersion must be
// LM_FORMAT_VERSION.
std::string lm_archive_parse(std::string_view bytes, const std::string &path, ArchiveContent &out);

// Open, read (at most LM_ARCHIVE_MAX_BYTES, and one byte more to see that
// a file is longer) and parse an archive file.
std::string lm_archive_read(const std::string &path, ArchiveContent &out);

// The name an imported profile gets in rename mode: `tail` is appended as
// often as the lengthened name is in `taken`. Empty when the result would not
// fit a name field (more than 127 characters), which includes an empty tail
// for a taken name.
std::optional<std::string> lm_archive_rename(std::string name, std::string_view tail,
                                             const std::set<std::string> &taken);
