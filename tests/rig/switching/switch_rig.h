// Helpers of the switching scenarios in the rig: profiles and switch lists
// written into the rig's root, a listener on the desktop programs' UDP
// ports inside the laptop, and a daemon whose wireless adapter is scripted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/records.h"
#include "support/rig.h"

namespace swrig {

constexpr const char *kWlIf = "wlan0";
constexpr const char *kWlMac = "02:4c:4d:ee:00:02";

// A DHCP profile of the given LinkType; Ethernet networks it knows by
// their DHCP servers' addresses (twelve hex digits).
LocationProfile Profile(const std::string &name, int link, const std::string &ssid = "",
                        const std::vector<std::string> &macs = {});
// "02:4c:4d:00:00:01" -> "024c4d000001" (the probe's text).
std::string MacText(const std::string &colons);

// One datagram heard in the laptop: port 1 = lm, 2 = lmback.
struct Msg {
  int port = 0;
  std::string bytes;
  uint32_t code() const;
  template <typename T> T as() const {
    T t{};
    memcpy(&t, bytes.data(), std::min(sizeof t, bytes.size()));
    return t;
  }
  // The profile a 257 or 256 is about ("" for other codes).
  std::string profile() const;
};

// Listens on lm's and lmback's ports inside the laptop from Start() until
// Stop(); everything heard so far can be read at any time.
class Listener {
public:
  explicit Listener(lmrig::Rig &rig) : rig_(rig) {}
  ~Listener() { Stop(); }
  bool Start();
  void Stop();
  std::vector<Msg> Heard() const;
  // Messages of lm's port with this code.
  size_t Count(uint32_t code) const;

private:
  lmrig::Rig &rig_;
  std::thread th_;
  std::string file_, stop_;
};

// The codes lm's port heard, in order, from index `from` on.
std::vector<uint32_t> LmCodes(const std::vector<Msg> &msgs, size_t from = 0);
// True when `want` occurs in `have` in this order (other codes may lie
// between).
bool InOrder(const std::vector<uint32_t> &have, const std::vector<uint32_t> &want);

// Writes a profile file / switch.cfg / setting.conf into the rig's root.
void Store(lmrig::Rig &rig, const LocationProfile &p);
void StoreSwitch(lmrig::Rig &rig, const SwitchConfig &cfg);
void StoreSettings(lmrig::Rig &rig, const std::string &cur, int rf);
std::string Setting(lmrig::Rig &rig); // setting.conf

// A second "adapter" for wireless: wlan0 in the laptop, a veth whose other
// end is a port of the network's bridge (so DHCP over it is real), listed
// in the root's /proc/net/wireless. Its radio (scan, quality) is scripted
// in-process by ScriptedDaemon. true on success.
bool AddWirelessAdapter(lmrig::Rig &rig, const std::string &net);
// eth0's or wlan0's IPv4 address in the laptop ("" when none).
std::string AddressOf(lmrig::Rig &rig, const std::string &ifname);
// Whether the interface has an address from that network's range.
bool AddressIn(lmrig::Rig &rig, const std::string &ifname, const std::string &net);

// A line of the scripted scan that stands for a cell without a name (a
// hidden network).
constexpr const char *kHidden = "<hidden>";

// locd run in a forked child of the test program that has entered the
// laptop's namespaces, with the wireless driver scripted: the scan shows
// the networks listed (one name a line, kHidden for a nameless cell) in the
// file Networks() names and fails while that file is missing; the link
// quality is 70.
class ScriptedDaemon {
public:
  explicit ScriptedDaemon(lmrig::Rig &rig) : rig_(rig) {}
  ~ScriptedDaemon() { Stop(); }
  void Start();
  void Stop();
  std::string Networks() const { return rig_.dir() + "/scan-networks"; }
  void SetNetworks(const std::vector<std::string> &ssids);
  const std::string &log() const { return log_; }
  std::string Log() const;
  bool running() const { return th_.joinable(); }

private:
  lmrig::Rig &rig_;
  std::thread th_;
  std::string log_, stop_;
};

// The real locd of the build in the laptop (-d); its traces in log.
std::string LocdCommand();
// Wait until the daemon has finished starting (lminited holds "1").
bool WaitStarted(lmrig::Rig &rig, int ms = 20000);
// Run lmctl in the laptop.
lmrig::Result Lmctl(lmrig::Rig &rig, const std::string &args, int timeout_s = 60);
// Occurrences of a text in a log.
size_t Occurrences(const std::string &text, const std::string &what);

} // namespace swrig
