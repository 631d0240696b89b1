// Small helpers for tests that listen for the daemon's notifications.
#pragma once

#include <string>

// A UDP socket bound to 127.0.0.1:port (close-on-exec), or -1.
int bind_loopback_udp(int port);

// Bytes <-> lower-case hex text (to carry datagrams out of a forked child).
std::string to_hex(const void *data, size_t len);
inline std::string to_hex(const std::string &s) { return to_hex(s.data(), s.size()); }
std::string from_hex(const std::string &h);
