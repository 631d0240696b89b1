// /sys/class/rfkill and /sys/class/net as recorded on laptops (only the
// files the programs read). Each entry is a path below the root and its
// content; a test writes them into its sandbox root.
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

// ------------------------------------------------------------ network adapters

// What the kernel shows of one interface in /sys/class/net/<name>/: type,
// uevent (DEVTYPE), device/ (only for hardware: PCI, USB, virtio) and its
// uevent, phy80211/ for a wireless card, bridge/ for a bridge.
enum class If {
  Pci,      // built-in card (e1000e, r8169)
  Virtio,   // a virtual machine's card
  Usb,      // USB adapter or USB-C dock (r8152, ax88179, cdc_ncm)
  Wireless, // iwlwifi
  Veth,     // a container's end of a veth pair
  Bridge,   // docker0, virbr0, br0
  Tap,      // tap0, vnet0: type 1, no device
  Tun,      // tun0: no hardware address (type 65534)
  Wwan,     // a modem's Ethernet face (cdc_mbim)
  Loopback,
};

struct NetIf {
  const char *name;
  If kind;
};

// /sys/class/net of these interfaces plus /proc/net/dev listing them in
// this order (the kernel lists them by index).
inline Files Net(const std::vector<NetIf> &ifs) {
  Files f;
  std::string dev = "Inter-|   Receive                                                |  Transmit\n"
                    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    "
                    "packets errs drop fifo colls carrier compressed\n";
  int index = 1;
  for (const NetIf &i : ifs) {
    const std::string n = i.name, d = "/sys/class/net/" + n;
    dev += n + ": 1234 12 0 0 0 0 0 0 5678 34 0 0 0 0 0 0\n";
    std::string uevent = "INTERFACE=" + n + "\nIFINDEX=" + std::to_string(index++) + "\n";
    std::string type = "1\n", device;
    switch (i.kind) {
    case If::Pci:
      device = "DRIVER=e1000e\nPCI_CLASS=20000\nPCI_ID=8086:15D7\nPCI_SLOT_NAME=0000:00:1f.6\n";
      break;
    case If::Virtio:
      device = "DRIVER=virtio_net\nMODALIAS=virtio:d00000001v00001AF4\n";
      break;
    case If::Usb:
      device = "DEVTYPE=usb_interface\nDRIVER=r8152\nPRODUCT=bda/8153/3100\nINTERFACE=255/255/0\n";
      break;
    case If::Wireless:
      uevent = "DEVTYPE=wlan\n" + uevent;
      device = "DRIVER=iwlwifi\nPCI_CLASS=28000\nPCI_ID=8086:24FD\n";
      f.push_back({d + "/phy80211/name", "phy0\n"});
      break;
    case If::Bridge:
      uevent = "DEVTYPE=bridge\n" + uevent;
      f.push_back({d + "/bridge/stp_state", "0\n"});
      break;
    case If::Wwan:
      uevent = "DEVTYPE=wwan\n" + uevent;
      device = "DEVTYPE=usb_interface\nDRIVER=cdc_mbim\nINTERFACE=2/14/0\n";
      break;
    case If::Tun:
      type = "65534\n";
      break;
    case If::Loopback:
      type = "772\n";
      break;
    case If::Veth:
    case If::Tap:
      break;
    }
    f.push_back({d + "/type", type});
    f.push_back({d + "/uevent", uevent});
    if (!device.empty()) f.push_back({d + "/device/uevent", device});
  }
  f.push_back({"/proc/net/dev", dev});
  return f;
}

} // namespace systree
