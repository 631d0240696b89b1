#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "fileutil.h"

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

std::optional<std::string> setting_read(const std::string &path, std::string_view key,
                                        SettingFlavour flavour) {
  std::string content;
  if (lm_read_file(path, content) != 0) return std::nullopt;
  return setting_parse(content, key, flavour);
}

int setting_write(const std::string &path, std::string_view key, std::string_view value,
                  bool create) {
  std::string content;
  if (lm_read_file(path, content) != 0) {
    if (!create) return 0;
    content.clear();
  }
  std::string next = setting_replace(content, key, value);
  return lm_replace_file(path, next.data(), next.size(), 0666);
}
