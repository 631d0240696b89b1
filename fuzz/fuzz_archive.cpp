// Profile archives (*.kqz) chosen by the user: any bytes as an archive.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ArchiveContent out;
  std::string msg =
      lm_archive_parse(std::string_view(reinterpret_cast<const char *>(data), size), "f.kqz", out);
  if (msg.empty() != !out.names.empty() && !msg.empty()) __builtin_trap();
  if (out.names.size() != out.records.size()) __builtin_trap();
  return 0;
}
