// Builds Wireless Extensions scan results byte for byte as the kernel lays
// them out for this architecture: each event is the native struct iw_event
// cut to its IW_EV_*_LEN, and a point event (ESSID, encoding, custom) is
// the event header, the length and flags of its iw_point, then the payload.
#pragma once

#include <iwlib.h>

#include <array>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

class EventStream {
public:
  using Mac = std::array<uint8_t, 6>;

  EventStream &ap(const Mac &mac) {
    struct iw_event e = header(SIOCGIWAP);
    e.u.ap_addr.sa_family = ARPHRD_ETHER;
    std::memcpy(e.u.ap_addr.sa_data, mac.data(), mac.size());
    return event(e, IW_EV_ADDR_LEN);
  }
  // flags 1: a name is set (what drivers report for a visible network).
  EventStream &essid(const std::string &name, uint16_t flags = 1) {
    return point(SIOCGIWESSID, name, flags);
  }
  EventStream &encode(bool on) {
    return point(SIOCGIWENCODE, "",
                 on ? (IW_ENCODE_ENABLED | IW_ENCODE_NOKEY) : IW_ENCODE_DISABLED);
  }
  EventStream &qual(uint8_t q, uint8_t level = 0xc0, uint8_t noise = 0) {
    struct iw_event e = header(IWEVQUAL);
    e.u.qual.qual = q;
    e.u.qual.level = level;
    e.u.qual.noise = noise;
    e.u.qual.updated = IW_QUAL_QUAL_UPDATED | IW_QUAL_LEVEL_UPDATED | IW_QUAL_DBM;
    return event(e, IW_EV_QUAL_LEN);
  }
  EventStream &name(const std::string &proto) {
    struct iw_event e = header(SIOCGIWNAME);
    std::strncpy(e.u.name, proto.c_str(), IFNAMSIZ - 1);
    return event(e, IW_EV_CHAR_LEN);
  }
  // A frequency as m * 10^e (2437 MHz: m 2437, e 6), or a channel (e 0).
  EventStream &freq(int32_t m, int16_t exp) {
    struct iw_event e = header(SIOCGIWFREQ);
    e.u.freq.m = m;
    e.u.freq.e = exp;
    return event(e, IW_EV_FREQ_LEN);
  }
  EventStream &rate(int32_t bps) {
    struct iw_event e = header(SIOCGIWRATE);
    e.u.bitrate.value = bps;
    return event(e, IW_EV_PARAM_LEN);
  }
  EventStream &custom(const std::string &text) { return point(IWEVCUSTOM, text, 0); }

  // One complete cell in the order the kernel reports it.
  EventStream &cell(const Mac &mac, const std::string &ssid, bool encrypted, uint8_t quality,
                    int32_t mhz = 2437) {
    return ap(mac)
        .essid(ssid)
        .name("IEEE 802.11bg")
        .freq(mhz, 6)
        .encode(encrypted)
        .rate(54000000)
        .qual(quality)
        .custom("tsf=0000000000000000");
  }

  // Cut the last n bytes (a result truncated inside an event).
  EventStream &chop(size_t n) {
    bytes_.resize(bytes_.size() > n ? bytes_.size() - n : 0);
    return *this;
  }

  std::vector<char> &bytes() { return bytes_; }
  size_t size() const { return bytes_.size(); }

private:
  static struct iw_event header(uint16_t cmd) {
    struct iw_event e;
    std::memset(&e, 0, sizeof e);
    e.cmd = cmd;
    return e;
  }
  EventStream &event(struct iw_event &e, size_t len) {
    e.len = static_cast<uint16_t>(len);
    const char *p = reinterpret_cast<const char *>(&e);
    bytes_.insert(bytes_.end(), p, p + len);
    return *this;
  }
  EventStream &point(uint16_t cmd, const std::string &payload, uint16_t flags) {
    struct iw_event e = header(cmd);
    e.u.data.length = static_cast<uint16_t>(payload.size());
    e.u.data.flags = flags;
    // The kernel's IW_EV_POINT_OFF/IW_EV_POINT_LEN, without their member
    // access through a null pointer (undefined behaviour).
    constexpr size_t kPointOff = offsetof(struct iw_point, length);
    constexpr size_t kPointLen = IW_EV_LCP_LEN + sizeof(struct iw_point) - kPointOff;
    e.len = static_cast<uint16_t>(kPointLen + payload.size());
    const char *p = reinterpret_cast<const char *>(&e);
    bytes_.insert(bytes_.end(), p, p + IW_EV_LCP_LEN);
    const char *fixed = reinterpret_cast<const char *>(&e.u.data) + kPointOff;
    bytes_.insert(bytes_.end(), fixed, fixed + (kPointLen - IW_EV_LCP_LEN));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }

  std::vector<char> bytes_;
};

// A range that knows the 2.4 GHz channels 1..13 and speaks WE 22.
inline struct iw_range range_24ghz(uint8_t we_version = WIRELESS_EXT) {
  struct iw_range r;
  std::memset(&r, 0, sizeof r);
  r.we_version_compiled = we_version;
  r.num_frequency = 13;
  for (int ch = 1; ch <= 13; ++ch) {
    r.freq[ch - 1].m = 2407 + 5 * ch;
    r.freq[ch - 1].e = 6;
    r.freq[ch - 1].i = static_cast<uint8_t>(ch);
  }
  return r;
}
