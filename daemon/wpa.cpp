// The supplicant side of the wireless apply (see wpa.h).
#include "wpa.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "courier/courier.h"
#include "eth_apply.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "procs.h"
#include "state.h"
#include "wl_apply.h"
#include "wpa_ctrl.h"

const char *const m_wpaCmdStart = "wpa_supplicant -B -i %s -c %s -D wext";
const char *const m_wpaCmdTerminate = "wpa_cli terminate";
const char *const m_wpaCmdStop = "wpa_cli -i %s disconnect";
const char *const m_wpaCmdStatus = "wpa_cli -i %s status";
const char *const m_wpaCmdReconfig = "wpa_cli -i %s reconfigure";
const char *const m_wpaCmdList_network = "wpa_cli -i %s list_network";
const char *const m_wpaCmdAdd_network = "wpa_cli -i %s add_network";
const char *const m_wpaCmdSel_network = "wpa_cli -i %s select_network %d";
const char *const m_wpaCmdGet_network = "wpa_cli -i %s get_network %d %s";
const char *const m_wpaCmdSet_network = "wpa_cli -i %s set_network %d %s %s";
const char *const m_wpaCmdSet_network_ = "wpa_cli -i %s set_network %d %s '\"%s\"'";
const char *const m_wpaCmdReassociate = "wpa_cli -i %s reassociate";
const char *const m_wpaFile = "/etc/wpa_supplicant.conf";

namespace {

const char *const kTag = "ventro_lm_daemon";

// Polls of one attempt, seconds between polls, attempts.
constexpr int kPolls = 30;
constexpr unsigned kPollSeconds = 5;
constexpr int kAttempts = 2;

// Sets the bus flag for the duration of the WPA part.
struct ApplyFlag {
  ApplyFlag() { m_bApplyprofile = 1; }
  ~ApplyFlag() { m_bApplyprofile = 0; }
};

std::string first_line(const std::string &text) {
  size_t nl = text.find('\n');
  std::string line = nl == std::string::npos ? text : text.substr(0, nl);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  return line;
}

// A non-negative decimal number making up the whole text; -1 otherwise.
int parse_id(const std::string &text) {
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (!isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoi(text);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hex_key(const std::string &v) {
  if (v.size() != 64) return false;
  for (char c : v)
    if (hex_value(c) < 0) return false;
  return true;
}

// One network setting through a wpa_cli line.
int run_setting(int id, const std::string &name, const std::string &word) {
  return execCmd(
      lm_fill_template(m_wpaCmdSet_network, {lm_wl_word(), std::to_string(id), name, word}));
}

// A secret setting goes over the supplicant's control socket as the very
// request wpa_cli would send for "set_network <id> <name> <value>", so the
// value never appears in a command line. Traced masked.
int send_secret_setting(int id, const std::string &name, const std::string &value) {
  const std::string request = "SET_NETWORK " + std::to_string(id) + " " + name + " ";
  dprintf("wpa ctrl: %s******\n", request.c_str());
  std::string reply;
  int rc = lm_wpa_ctrl_request(wl_id(), request + value, reply);
  if (rc != 0 || reply.compare(0, 2, "OK") != 0) {
    dprintf("wpa ctrl: the supplicant did not take the %s setting\n", name.c_str());
    return -1;
  }
  return 0;
}

} // namespace

std::string lm_fill_template(const char *tmpl, const std::vector<std::string> &words) {
  std::string out;
  size_t next = 0;
  for (const char *c = tmpl; *c; ++c) {
    if (c[0] == '%' && (c[1] == 's' || c[1] == 'd') && next < words.size()) {
      out += words[next++];
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

std::string lm_wl_word() {
  return shell_quote(wl_id());
}

std::string lm_wpa_conf_text(bool visible) {
  std::string text;
  text += "ctrl_interface=/var/run/wpa_supplicant\n";
  text += "ctrl_interface_group=0\n";
  text += "eapol_version=2\n";
  text += "fast_reauth=1\n";
  text += visible ? "ap_scan=1\n" : "ap_scan=2\n";
  return text;
}

std::vector<WpaSetting> lm_wpa_settings(const LocationProfile &p) {
  const uint32_t mode = p.SecurityMode;
  std::string key_mgmt = "NONE", proto, cipher, auth_alg, psk, eap, password, phase1, phase2;
  std::string identity, ca_cert, private_key, private_key_passwd, anonymous_identity;
  if (mode == SEC_WPA_PSK || mode == SEC_WPA2_PSK) key_mgmt = "WPA-PSK";
  if (mode == SEC_8021X_OPEN || mode == SEC_8021X_SHARED) key_mgmt = "IEEE8021X";
  if (mode == SEC_8021X_WPA || mode == SEC_8021X_WPA2) key_mgmt = "WPA-EAP";
  if (mode == SEC_WPA_PSK || mode == SEC_8021X_WPA) proto = "WPA";
  if (mode == SEC_WPA2_PSK || mode == SEC_8021X_WPA2) proto = "RSN";
  if (p.DataEncryption == ENC_TKIP) cipher = "TKIP";
  if (p.DataEncryption == ENC_AES) cipher = "CCMP";
  if (mode == SEC_8021X_OPEN) auth_alg = "OPEN";
  if (mode == SEC_8021X_SHARED) auth_alg = "SHARED";

  if (mode == SEC_WPA_PSK || mode == SEC_WPA2_PSK) {
    if (p.KeyFormat == 0) {
      // The whole passphrase (the supplicant itself checks its length).
      std::string pass = lm_get_text(p.KeyMaterial);
      if (!pass.empty()) psk = "\"" + pass + "\"";
    } else {
      psk = lm_get_text(p.KeyMaterial, 64); // 64 hexadecimal digits, unquoted
    }
  }
  if (mode >= SEC_8021X_OPEN && mode <= SEC_8021X_WPA2) {
    identity = lm_get_text(p.UserName);
    ca_cert = lm_get_text(p.CaCertFile);
    // The 802.1x password field is the first 32 bytes of KeyMaterial.
    std::string secret = lm_get_text(p.KeyMaterial, 32);
    if (p.EapType == EAP_PEAP) {
      eap = "PEAP";
      password = secret;
      phase1 = "plabel=1";
      if (p.InnerAuth == 0) phase2 = "auth=MSCHAPV2";
      if (p.InnerAuth == 1) phase2 = "auth=GTC";
      anonymous_identity = lm_get_text(p.RoamingIdentity);
    } else if (p.EapType == EAP_TLS) {
      eap = "TLS";
      private_key = lm_get_text(p.PrivateKeyFile);
      private_key_passwd = secret;
    }
  }

  std::vector<WpaSetting> out;
  auto fixed = [&](const char *name, const std::string &v) {
    if (!v.empty()) out.push_back({name, v, false, true});
  };
  auto plain = [&](const char *name, const std::string &v, bool secret) {
    if (!v.empty()) out.push_back({name, v, secret, false});
  };
  auto quoted = [&](const char *name, const std::string &v, bool secret = false) {
    if (!v.empty()) out.push_back({name, "\"" + v + "\"", secret, false});
  };
  quoted("ssid", lm_get_text(p.Ssid));
  fixed("key_mgmt", key_mgmt);
  fixed("proto", proto);
  fixed("pairwise", cipher);
  fixed("group", cipher);
  plain("psk", psk, true); // the passphrase carries its double quotes already
  fixed("eap", eap);
  fixed("auth_alg", auth_alg);
  quoted("identity", identity);
  quoted("password", password, true);
  quoted("ca_cert", ca_cert);
  quoted("private_key", private_key);
  quoted("private_key_passwd", private_key_passwd, true);
  quoted("phase1", phase1);
  quoted("phase2", phase2);
  quoted("anonymous_identity", anonymous_identity);
  return out;
}

bool lm_parse_wpa_ssid(const std::string &out, std::string &ssid) {
  // The value is the last non-empty line (wpa_cli prints no line break
  // after it when not interactive).
  std::string text = out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  size_t nl = text.rfind('\n');
  if (nl != std::string::npos) text = text.substr(nl + 1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    ssid = text.substr(1, text.size() - 2);
    return true;
  }
  if (text.empty() || text.size() % 2 != 0 || text == "FAIL") return false;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  ssid = bytes;
  return true;
}

int get_network_id(const char *essid) {
  std::string want = essid ? essid : "";
  dprintf("get network id, ssid: \"%s\"\n", want.c_str());
  const std::string wl = lm_wl_word();
  if (!want.empty()) {
    std::string out;
    execCmdRead(lm_fill_template(m_wpaCmdList_network, {wl}), out);
    // Skip the header line; each further line starts with a network id.
    std::vector<int> ids;
    size_t pos = out.find('\n');
    while (pos != std::string::npos && pos + 1 < out.size()) {
      size_t end = out.find('\n', pos + 1);
      std::string line =
          out.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
      pos = end;
      if (line.empty()) continue;
      dprintf("get list_network buf: \"%s\"", line.c_str());
      int id = parse_id(line.substr(0, line.find('\t')));
      if (id >= 0) ids.push_back(id);
    }
    for (int id : ids) {
      std::string value, ssid;
      execCmdRead(lm_fill_template(m_wpaCmdGet_network, {wl, std::to_string(id), "ssid"}), value);
      if (lm_parse_wpa_ssid(value, ssid) && ssid == want) {
        dprintf("find network, id:%d\n", id);
        return id;
      }
    }
  }
  dprintf("add network\n");
  std::string out;
  if (execCmdRead(lm_fill_template(m_wpaCmdAdd_network, {wl}), out) == -1) return -1;
  int id = parse_id(first_line(out));
  if (id < 0) LogErr(kTag, "wpa_supplicant gave no network id");
  return id;
}

int formatProfileDatatoConf(const std::string *conf, const LocationProfile *p,
                            const AccessPointEntry *ap, int visible) {
  (void)ap; // the supplicant picks the access point itself
  if (!conf || !p) return -1;
  std::vector<WpaSetting> settings = lm_wpa_settings(*p);
  for (const WpaSetting &s : settings) {
    // An unquoted key must be what it claims to be: 64 hexadecimal digits
    // (anything else could read as an option of wpa_cli).
    if (s.name == "psk" && p->KeyFormat != 0 && !is_hex_key(s.value)) {
      LogErr(kTag, "the WPA key is not 64 hexadecimal digits");
      return -1;
    }
  }
  int id = get_network_id(lm_get_text(p->Ssid).c_str());
  if (id < 0) return -1;
  const std::string wl = lm_wl_word();
  const std::string sid = std::to_string(id);
  run_setting(id, "scan_ssid", visible ? "0" : "1");
  // Fixed words go in as they are; everything else (profile texts and
  // values in double quotes) as one single-quoted word; secrets through the
  // control socket.
  // A secret the supplicant refuses leaves it with the old one: the apply
  // must not go on and report a connection made with that.
  for (const WpaSetting &s : settings) {
    if (!s.secret) {
      run_setting(id, s.name, s.fixed ? s.value : shell_quote(s.value));
    } else if (send_secret_setting(id, s.name, s.value) != 0) {
      LogErr(kTag, "wpa_supplicant refused the %s setting", s.name.c_str());
      return -1;
    }
  }
  execCmd(lm_fill_template(m_wpaCmdSel_network, {wl, sid}));
  execCmd(lm_fill_template(m_wpaCmdReassociate, {wl}));
  return 0;
}

int start_wpa() {
  // Running means: its control socket for the interface answers (a
  // process list line that merely mentions the name proves nothing).
  if (!lm_wpa_running(wl_id()))
    execCmd(lm_fill_template(m_wpaCmdStart, {lm_wl_word(), lm_path_word(m_wpaFile)}));
  execCmd(lm_fill_template(m_wpaCmdReconfig, {lm_wl_word()}));
  return 0;
}

int stop_wpa(int terminate) {
  if (!terminate) return execCmd(lm_fill_template(m_wpaCmdStop, {lm_wl_word()}));
  execCmd(m_wpaCmdTerminate);
  // Root's supplicant of the interface, ended in-process (no killall: other
  // users' processes of that name are none of the daemon's business).
  lm_end_supplicant(wl_id());
  return execCmd(lm_path_word("/sbin/ifconfig") + " " + lm_wl_word() + " up");
}

int do_wl_apply_(const LocationProfile *p, const AccessPointEntry *ap) {
  if (!p) return -1;
  ApplyFlag flag;
  const std::string ssid = lm_get_text(p->Ssid);

  // Is the network in the last scan? (Three looks; the last one counts.)
  bool visible = false;
  for (int pass = 0; pass < 3; ++pass) {
    static WlInfo info; // one apply at a time (mutex_apply_profile)
    lm_get_wl_mutex(&info);
    visible = false;
    int n = info.aps.Count > LM_MAX_APS ? LM_MAX_APS : info.aps.Count;
    for (int i = 0; i < n && !visible; ++i)
      visible = !ssid.empty() && lm_get_text(info.aps.entries[i].Essid) == ssid;
  }

  const std::string conf = lm_wpa_conf_text(visible);
  if (writefile(lm_path(m_wpaFile).c_str(), conf.data(), conf.size(), 0600) != 0) {
    LogErr(kTag, "create wpa config file err!");
    return -1;
  }

  const int saved_wait = m_iWaitResult;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    m_iWaitResult = 350;
    if (start_wpa() != 0 || formatProfileDatatoConf(&conf, p, ap, visible) != 0) {
      m_iWaitResult = saved_wait;
      return -1;
    }
    int failures = 0;
    for (int poll = 1; poll <= kPolls; ++poll) {
      std::string out;
      if (execCmdRead(lm_fill_template(m_wpaCmdStatus, {lm_wl_word()}), out) == -1) {
        dprintf("tmp msg file is null\n");
        continue;
      }
      if (out.size() > 1024) out.resize(1024);
      if (out.find("state=SUCCESS") != std::string::npos ||
          out.find("state=COMPLETED") != std::string::npos) {
        m_iWaitResult = saved_wait;
        dprintf("wpa apply result: %d\n", 0);
        return 0;
      }
      if (out.find("state=FAILURE") != std::string::npos ||
          out.find("state=DISCONNECTED") != std::string::npos ||
          out.find("SuppPortStatus=Unauthorized") != std::string::npos ||
          out.find("state=Disable") != std::string::npos)
        ++failures;
      dprintf("repeat wait wpa verify, time: %d s\n", static_cast<int>(kPollSeconds) * poll);
      if (!lm_sleep_s(kPollSeconds)) break; // the waiting thread is being stopped
    }
    dprintf("wpa failures seen: %d\n", failures);
    LogErr(kTag, "wpa_supplicant try too many times restart it");
    stop_wpa(1);
  }
  LogErr(kTag, "apply WPA profile err");
  m_iWaitResult = saved_wait;
  return -1;
}
