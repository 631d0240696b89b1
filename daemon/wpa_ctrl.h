// The supplicant's control socket, spoken directly: the way secrets (the
// PSK, the 802.1x password, the private-key password) reach the supplicant
// without appearing in any process's command line, and the way the daemon
// learns whether the supplicant for an interface runs.
#pragma once

#include <functional>
#include <string>

// The folder of the supplicant's control sockets ("ctrl_interface=" of the
// configuration the daemon writes).
extern const char *const m_wpaCtrlDir; // "/var/run/wpa_supplicant"

// Send one request (exactly the text wpa_cli sends for the same command,
// such as "SET_NETWORK 0 psk \"...\"") to the supplicant of interface
// ifname and read its reply. 0, or -1 when there is no supplicant to ask
// or it does not answer within 10 s.
using WpaCtrlCall =
    std::function<int(const std::string &ifname, const std::string &request, std::string &reply)>;
int lm_wpa_ctrl_request(const std::string &ifname, const std::string &request, std::string &reply);

// Replace the transport (tests record the requests; an empty function
// restores the socket), and the socket folder (the rig's private folder;
// empty restores m_wpaCtrlDir).
void lm_set_wpa_ctrl_call(WpaCtrlCall call);
void lm_set_wpa_ctrl_dir(const std::string &dir);

// Does a supplicant serve the interface? (Its control socket answers PING
// with PONG.) A process that merely mentions the name does not count.
bool lm_wpa_running(const std::string &ifname);
