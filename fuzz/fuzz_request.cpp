// The request dispatcher: any bytes as a request, from root or from an
// ordinary user (the first input byte decides). Commands that apply, stop,
// scan or read the running system are left out: they run tools and the
// link monitor, which their own tests cover; everything else runs for real
// against the sandbox's profile store.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/commands.h"
#include "fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_root();
  if (size < 1) return 0;
  PeerInfo peer{1, data[0] & 1 ? 65534u : 0u, data[0] & 1 ? 65534u : 0u};
  const char *req = reinterpret_cast<const char *>(data + 1);
  int len = static_cast<int>(size - 1);
  if (len >= 4) {
    uint32_t code;
    memcpy(&code, req, 4);
    if (code == CMD_GETPSTATUS || code == CMD_APPLYPFILE || code == CMD_STOPPFILE ||
        code == CMD_FINDWL || code == CMD_CONNECT_WIRELESS || code == CMD_GETSYSPFILE)
      return 0;
  }
  static std::vector<char> reply(LM_REPLY_BUF);
  int replysize = 0;
  ProcessCmd(len ? req : nullptr, len, reply.data(), &replysize, peer);
  if (replysize < 0 || replysize > LM_REPLY_BUF) __builtin_trap();
  return 0;
}
