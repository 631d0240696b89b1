// Small helpers for tests that listen for the daemon's notifications.
#pragma once

#include <string>
#include <vector>

// A UDP socket bound to 127.0.0.1:port (close-on-exec), or -1.
int bind_loopback_udp(int port);

// Receivers on 127.0.0.1 at each of the programs' base ports plus one port
// offset of this test program's own, at which every one of them was free:
// the first try is `first` plus a step picked by the process id, then
// others, so that test programs side by side and whatever else the host
// runs on those ports never collide with the test. The offset is announced
// to the code under test through LUMETRA_PORT_OFFSET. The sockets in the
// order of `bases`, or none when no offset was free.
std::vector<int> bind_loopback_udp_offset(const std::vector<int> &bases, int first);

// Bytes <-> lower-case hex text (to carry datagrams out of a forked child).
std::string to_hex(const void *data, size_t len);
inline std::string to_hex(const std::string &s) { return to_hex(s.data(), s.size()); }
std::string from_hex(const std::string &h);
