// Loading the stored state: the bytes as a profile file, as switch.cfg, or
// both (the first byte decides), then the start-up loads of the profile
// table, the switch lists and the status record.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/fileutil.h"
#include "common/paths.h"
#include "daemon/store.h"
#include "fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &root = fuzz_root();
  if (size < 1) return 0;
  const char *bytes = reinterpret_cast<const char *>(data + 1);
  const std::string loc = root + LM_LOCATION_DIR + "fuzz.loc";
  const std::string sw = root + LM_SWITCH_FILE;
  (void)unlink(loc.c_str());
  (void)unlink(sw.c_str());
  if (data[0] & 1) fuzz_write(loc, bytes, size - 1);
  if (data[0] & 2) fuzz_write(sw, bytes, size - 1);
  do_init_plist();
  do_init_pswitch();
  do_init_pstatus();
  return 0;
}
