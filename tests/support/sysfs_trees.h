// /sys/class/rfkill as recorded on laptops (only the files the programs
// read: type, soft, hard, and name for a reader). Each entry is a path below
// the root and its content; a test writes them into its sandbox root.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace systree {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Radio {
  const char *name; // phy0, hci0, tpacpi_bluetooth_sw, ideapad_wlan ...
  const char *type; // wlan, bluetooth, wwan
  int soft, hard;
};

inline Files Rfkill(const std::vector<Radio> &radios) {
  Files f;
  int n = 0;
  for (const Radio &r : radios) {
    const std::string d = "/sys/class/rfkill/rfkill" + std::to_string(n++);
    f.push_back({d + "/name", std::string(r.name) + "\n"});
    f.push_back({d + "/type", std::string(r.type) + "\n"});
    f.push_back({d + "/soft", std::to_string(r.soft) + "\n"});
    f.push_back({d + "/hard", std::to_string(r.hard) + "\n"});
    // the deprecated summary: 0 soft blocked, 1 unblocked, 2 hard blocked
    f.push_back({d + "/state", std::to_string(r.hard ? 2 : r.soft ? 0 : 1) + "\n"});
  }
  return f;
}

// ThinkPad T480 (iwlwifi, thinkpad_acpi's Bluetooth switch, btusb).
inline Files ThinkPad(int wlan_soft = 0, int wlan_hard = 0) {
  return Rfkill({{"tpacpi_bluetooth_sw", "bluetooth", 0, 0},
                 {"phy0", "wlan", wlan_soft, wlan_hard},
                 {"hci0", "bluetooth", 0, 0}});
}

// IdeaPad: the platform driver's wlan switch beside the card's own.
inline Files IdeaPad(int platform_soft, int card_soft) {
  return Rfkill({{"ideapad_wlan", "wlan", platform_soft, 0},
                 {"ideapad_bluetooth", "bluetooth", 1, 0},
                 {"phy0", "wlan", card_soft, 0}});
}

// A desktop with a WWAN modem only: no wireless LAN radio.
inline Files ModemOnly() { return Rfkill({{"wwan0", "wwan", 0, 0}}); }

} // namespace systree
