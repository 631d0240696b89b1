// The wireless scan result: any bytes as the event stream of SIOCGIWSCAN,
// decoded by libiw's extractor and our cell decoder, with or without range
// information and for the Wireless Extensions versions in use (first byte).
#include <iwlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/records.h"
#include "libnetq/scan_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 0xFFFF) return 0;
  struct iw_range range;
  memset(&range, 0, sizeof range);
  range.we_version_compiled = static_cast<uint8_t>(15 + (data[0] % 8));
  int has_range = data[0] & 0x80 ? 1 : 0;
  // The real reader leaves zeroed slack behind the result.
  std::vector<char> buf(size - 1 + LM_SCAN_BUFFER_SLACK, 0);
  if (size > 1) memcpy(buf.data(), data + 1, size - 1);
  static AccessPointList list;
  memset(&list, 0, sizeof list);
  (void)lm_decode_scan_results(buf.data(), static_cast<int>(size - 1), &range, has_range, &list);
  if (list.Count > LM_MAX_APS) __builtin_trap();
  return 0;
}
