// Handing a WEP key to the wireless driver without a command line: the
// request iwconfig makes for "key <key> open|restricted", made in-process,
// so the key never appears in any process's arguments.
#pragma once

#include <functional>
#include <string>

struct iwreq;

// key_arg: the key as iwconfig takes it ("s:" + text, or hexadecimal digits
// with optional '-' or ':'), parsed by the same libiw function iwconfig
// uses; restricted: "restricted" (shared key) rather than "open". Issues
// SIOCSIWENCODE on the interface. 0, or -1 when the key does not parse or
// the driver refuses (the error is traced, never the key).
int lm_set_wep_key(const std::string &ifname, const std::string &key_arg, bool restricted);

// Replace the request (tests see the iwreq as the driver would get it; an
// empty function restores the real ioctl).
using EncodeCall = std::function<int(const struct iwreq &wrq)>;
void lm_set_encode_call(EncodeCall call);
