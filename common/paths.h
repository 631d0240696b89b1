// Every fixed path of the system, behind one optional root taken from
// LUMETRA_ROOT (empty or unset: the real system).
#pragma once

#include <string>
#include <string_view>

// The root prefix ("" on a real system).
std::string lm_root();
// The root prefix followed by an absolute path.
std::string lm_path(std::string_view abs_path);
// A fixed path below the root as one shell word, for command lines: on a
// real system the path as written; a root that holds blanks or other
// characters the shell would take apart is quoted (see shell_word).
std::string lm_path_word(std::string_view abs_path);
// Remove the root prefix from every place it occurs in a text (for tests
// and traces that compare command lines).
std::string lm_strip_root(std::string text);

// Fixed paths (absolute, without the root).
#define LM_DIR "/opt/orvex/lm"
#define LM_CFG_DIR LM_DIR "/cfg"
#define LM_LOCATION_DIR LM_DIR "/location/"
#define LM_SETTING_FILE LM_CFG_DIR "/setting.conf"
#define LM_SWITCH_FILE LM_CFG_DIR "/switch.cfg"
#define LM_INITED_FILE LM_CFG_DIR "/lminited"
#define LM_LOCK_FILE LM_CFG_DIR "/lock.lm"
#define LM_ERRORLOG_FILE LM_DIR "/errorlog.txt"
// Size cap of the error log; one older copy is kept as errorlog.txt.1.
#define LM_ERRORLOG_MAX (1024 * 1024)
#define LM_WLTMP_FILE LM_CFG_DIR "/wl.tmp"
#define LM_APTMP_FILE LM_CFG_DIR "/ap.tmp"
#define LM_MSG_FILE LM_CFG_DIR "/msg"
#define LM_ONSCREEN_SCRIPT LM_DIR "/onscreen_lm.sh"
#define LM_GET_WLCONF_SCRIPT LM_CFG_DIR "/get_wlconf.sh"
#define LM_WPA_CONF "/etc/wpa_supplicant.conf"
#define LM_SYSCONFIG_NET "/etc/sysconfig/network/"

// Kernel and system folders read by the programs.
#define LM_RFKILL_DIR "/sys/class/rfkill"
#define LM_LOGIND_SESSIONS_DIR "/run/systemd/sessions"

#define LM_VERSION_LINE "Lumetra version 1.41"
