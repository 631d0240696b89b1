// The supplicant side of the wireless apply: the configuration file, the
// start and stop of wpa_supplicant, one network configured through wpa_cli
// and the polling of its status.
//
// Every profile value reaches a command line as one single-quoted shell
// word (shell_quote); a value the supplicant wants in double quotes is
// wrapped in them first and then quoted as a whole, so that wpa_cli receives
// exactly "<value>" as one argument. Lines that carry a key, a passphrase or
// a password are traced with the secret masked.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"

// Command templates (printf style; %s and %d are filled in order).
extern const char *const m_wpaCmdStart;        // "wpa_supplicant -B -i %s -c %s -D wext"
extern const char *const m_wpaCmdTerminate;    // "wpa_cli terminate"
extern const char *const m_wpaCmdStop;         // "wpa_cli -i %s disconnect"
extern const char *const m_wpaCmdStatus;       // "wpa_cli -i %s status"
extern const char *const m_wpaCmdReconfig;     // "wpa_cli -i %s reconfigure"
extern const char *const m_wpaCmdList_network; // "wpa_cli -i %s list_network"
extern const char *const m_wpaCmdAdd_network;  // "wpa_cli -i %s add_network"
extern const char *const m_wpaCmdSel_network;  // "wpa_cli -i %s select_network %d"
extern const char *const m_wpaCmdGet_network;  // "wpa_cli -i %s get_network %d %s"
extern const char *const m_wpaCmdSet_network;  // "wpa_cli -i %s set_network %d %s %s"
extern const char *const m_wpaCmdSet_network_; // "... set_network %d %s '\"%s\"'"
extern const char *const m_wpaCmdReassociate;  // "wpa_cli -i %s reassociate"
extern const char *const m_wpaFile;            // "/etc/wpa_supplicant.conf"

constexpr int WPA_CONF_SIZE = 2048;

// Fill a template: each "%s" or "%d" in turn is replaced by the next word
// (callers quote what needs quoting). Missing words leave the rest as is.
std::string lm_fill_template(const char *tmpl, const std::vector<std::string> &words);

// The wireless interface as a shell word.
std::string lm_wl_word();

// The supplicant configuration for an ESSID that is (or is not) in the last
// scan: "ap_scan=1" when visible, "ap_scan=2" when not.
std::string lm_wpa_conf_text(bool visible);

// One network setting, as the commands deliver it.
struct WpaSetting {
  std::string name;  // "ssid", "psk", "identity", ...
  std::string value; // the value wpa_cli receives as its last argument
  bool secret;       // masked in traces
  bool fixed;        // a fixed word of ours, inserted as it is (else shell-quoted)
};
// The network settings of a profile in the order they are sent (after
// scan_ssid), values as wpa_cli receives them: quoted settings include
// their double quotes. Empty values are left out.
std::vector<WpaSetting> lm_wpa_settings(const LocationProfile &p);

// Parse the value that "wpa_cli get_network <id> ssid" printed: a quoted
// text, or (for an SSID with unprintable bytes) the hexadecimal form.
// false when the text is neither.
bool lm_parse_wpa_ssid(const std::string &out, std::string &ssid);

// The supplicant's network id for the ESSID, adding a network when none
// has it; -1 when the supplicant gives no usable id.
int get_network_id(const char *essid);

// Configure the supplicant's network for the profile's wireless settings:
// -1 when conf or p is missing, no network id could be had or the
// supplicant refused a secret (it keeps the old one), else 0.
int formatProfileDatatoConf(const std::string *conf, const LocationProfile *p,
                            const AccessPointEntry *ap, int visible);

// Start wpa_supplicant when it does not run, then have it reload its
// configuration. 0.
int start_wpa();
// terminate non-zero: end the supplicant ("wpa_cli terminate", then root's
// wpa_supplicant of the interface, in-process) and bring the interface up
// again; zero: only disconnect.
// The last command's status.
int stop_wpa(int terminate);

// The WPA family part of the wireless apply: write the configuration,
// start the supplicant, configure the network and poll its status (2 x 30
// polls, 5 s apart). 0 when the supplicant reports success, else -1.
int do_wl_apply_(const LocationProfile *p, const AccessPointEntry *ap);
