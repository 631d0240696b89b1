// Whole-file reading and atomic replacement.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Read a whole file. 0, or -1 when it cannot be opened or read.
int lm_read_file(const std::string &path, std::string &out);

// Replace a file atomically: temporary file in the same directory (created
// 0600), fsync, rename. The new file gets exactly the given mode (and the
// given group, when it is not (gid_t)-1 and the process may give it). 0, or
// -1 (errno set); on failure the old file is untouched and no temporary file
// stays behind. `created`, when given, tells whether the temporary file could
// be created at all (false: the folder does not take new files).
int lm_replace_file(const std::string &path, const void *data, size_t len, mode_t mode,
                    bool *created = nullptr, gid_t group = static_cast<gid_t>(-1));

// Is name a temporary file lm_replace_file leaves behind when it is
// interrupted (".<base>.XXXXXX")? base_ok decides which bases count.
bool lm_is_temp_leftover(std::string_view name, bool (*base_ok)(std::string_view base));

// Remove the leftover temporary files of interrupted replacements in dir
// whose base passes base_ok and which were last changed at least min_age
// seconds ago (a writer still at work keeps its file). Returns the number
// removed.
int lm_remove_temp_leftovers(const std::string &dir, bool (*base_ok)(std::string_view base),
                             int min_age);

// Create a directory (and its parents) with the given mode if missing.
int lm_make_dirs(const std::string &path, mode_t mode);

// Single-quote a value so that the shell sees exactly one word holding it.
std::string shell_quote(std::string_view value);

// A fixed word of a command line (a path of the system) as one shell word:
// as it is when the shell takes every character of it literally, else
// single-quoted. Values from outside always go through shell_quote.
std::string shell_word(std::string_view text);
