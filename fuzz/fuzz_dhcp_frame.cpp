// Frames received by the DHCP server probe: any bytes as one frame, through
// the classification, the source-address formatting and the reply scan.
#include <cstdint>
#include <cstring>
#include <span>

#include "daemon/dhcp_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const uint8_t> frame(data, size);
  (void)dhcp_classify_frame(frame);
  char mac[13];
  memset(mac, 'x', sizeof mac);
  if (dhcp_format_srcmac(frame, mac) && strlen(mac) != 12) __builtin_trap();
  DhcpReplyScan scan;
  for (int i = 0; i < 10; ++i)
    if (dhcp_scan_frame(scan, frame, mac) != DhcpScanStep::Continue) break;
  return 0;
}
