// The supplicant side of the wireless apply: network settings by security
// mode, the configuration file, the network id lookup against wpa_cli
// output, the command sequence and the status polling.
#include <sys/stat.h>

#include "common/fields.h"
#include "courier/courier.h"
#include "daemon/wl_apply.h"
#include "daemon/wpa.h"
#include "libnetq/seams.h"
#include "wl_fixture.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Drops the secret flag so cases can be compared as ordered name/value pairs. The secret flag is
// checked separately, per setting.
Settings names_values(const std::vector<WpaSetting> &v) {
  Settings out;
  for (const auto &s : v)
    out.emplace_back(s.name, s.value);
  return out;
}

std::string repeat(char c, size_t n) {
  return std::string(n, c);
}

} // namespace

// ---------------------------------------------------------------- settings

TEST(WpaSettings, ByModeAndMethod) {
  // The prefix plus six x's gives exactly 63 characters, as the assertion checks, which is the
  // longest WPA passphrase. It must come out quoted and whole.
  const std::string pass63 =
      "A 63-character passphrase, every character of it counts: " + repeat('x', 6);
  ASSERT_EQ(pass63.size(), 63u);
  // Sixty-four hex digits form a raw key; with KeyFormat 1 the case expects it unquoted.
  const std::string hex = repeat('a', 32) + repeat('7', 32);
  // Three characters plus 29 nines give 32 bytes, exactly the size of the 802.1x password field.
  const std::string pw32 = "Pw-" + repeat('9', 29); // the whole 802.1x password field
  ASSERT_EQ(pw32.size(), 32u);

  // want lists every expected setting in order, so an extra, missing or reordered setting fails
  // the case.
  struct Case {
    const char *name;
    uint32_t mode, enc, eap, inner, keyfmt;
    std::string key;
    Settings want;
  };
  // PSK modes give proto, pairwise, group and psk. 802.1x open and shared give auth_alg and no
  // proto, WPA-EAP modes give both kinds of line, and EAP_NONE leaves out eap, password and both
  // phases. Inner method 0 maps to MSCHAPV2 and 1 to GTC, and TLS takes the key file and its
  // password instead of a password.
  const Case cases[] = {
      {"wpa-psk tkip passphrase",
       SEC_WPA_PSK,
       ENC_TKIP,
       EAP_NONE,
       0,
       0,
       "correct horse",
       {{"ssid", "\"Office\""},
        {"key_mgmt", "WPA-PSK"},
        {"proto", "WPA"},
        {"pairwise", "TKIP"},
        {"group", "TKIP"},
        {"psk", "\"correct horse\""}}},
      {"wpa2-psk 63-character passphrase is whole",
       SEC_WPA2_PSK,
       ENC_AES,
       EAP_NONE,
       0,
       0,
       pass63,
       {{"ssid", "\"Office\""},
        {"key_mgmt", "WPA-PSK"},
        {"proto", "RSN"},
        {"pairwise", "CCMP"},
        {"group", "CCMP"},
        {"psk", "\"" + pass63 + "\""}}},
      {"wpa2-psk 64 hex digits unquoted",
       SEC_WPA2_PSK,
       ENC_AES,
       EAP_NONE,
       0,
       1,
       hex,
       {{"ssid", "\"Office\""},
        {"key_mgmt", "WPA-PSK"},
        {"proto", "RSN"},
        {"pairwise", "CCMP"},
        {"group", "CCMP"},
        {"psk", hex}}},
      {"802.1x open, peap mschapv2, 32-byte password",
       SEC_8021X_OPEN,
       ENC_NONE,
       EAP_PEAP,
       0,
       0,
       pw32,
       {{"ssid", "\"Office\""},
        {"key_mgmt", "IEEE8021X"},
        {"eap", "PEAP"},
        {"auth_alg", "OPEN"},
        {"identity", "\"alice\""},
        {"password", "\"" + pw32 + "\""},
        {"ca_cert", "\"/etc/ssl/ca.pem\""},
        {"phase1", "\"plabel=1\""},
        {"phase2", "\"auth=MSCHAPV2\""},
        {"anonymous_identity", "\"anon\""}}},
      {"802.1x shared, tls",
       SEC_8021X_SHARED,
       ENC_NONE,
       EAP_TLS,
       0,
       0,
       "keypw",
       {{"ssid", "\"Office\""},
        {"key_mgmt", "IEEE8021X"},
        {"eap", "TLS"},
        {"auth_alg", "SHARED"},
        {"identity", "\"alice\""},
        {"ca_cert", "\"/etc/ssl/ca.pem\""},
        {"private_key", "\"/home/alice/key.pem\""},
        {"private_key_passwd", "\"keypw\""}}},
      {"wpa-eap tkip, peap gtc",
       SEC_8021X_WPA,
       ENC_TKIP,
       EAP_PEAP,
       1,
       0,
       "pw",
       {{"ssid", "\"Office\""},
        {"key_mgmt", "WPA-EAP"},
        {"proto", "WPA"},
        {"pairwise", "TKIP"},
        {"group", "TKIP"},
        {"eap", "PEAP"},
        {"identity", "\"alice\""},
        {"password", "\"pw\""},
        {"ca_cert", "\"/etc/ssl/ca.pem\""},
        {"phase1", "\"plabel=1\""},
        {"phase2", "\"auth=GTC\""},
        {"anonymous_identity", "\"anon\""}}},
      {"wpa2-eap without a method",
       SEC_8021X_WPA2,
       ENC_AES,
       EAP_NONE,
       0,
       0,
       "pw",
       {{"ssid", "\"Office\""},
        {"key_mgmt", "WPA-EAP"},
        {"proto", "RSN"},
        {"pairwise", "CCMP"},
        {"group", "CCMP"},
        {"identity", "\"alice\""},
        {"ca_cert", "\"/etc/ssl/ca.pem\""}}},
      {"no encryption",
       SEC_NONE,
       ENC_NONE,
       EAP_NONE,
       0,
       0,
       "",
       {{"ssid", "\"Office\""}, {"key_mgmt", "NONE"}}},
  };
  // Every profile gets the same credentials and files, so differences in output come only from
  // mode, encryption, EAP type, inner method and key format.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LocationProfile p = wl_profile("office", "Office", c.mode);
    p.DataEncryption = c.enc;
    p.EapType = c.eap;
    p.InnerAuth = c.inner;
    p.KeyFormat = c.keyfmt;
    lm_set_text(p.KeyMaterial, c.key);
    lm_set_text(p.UserName, "alice");
    lm_set_text(p.RoamingIdentity, "anon");
    lm_set_text(p.CaCertFile, "/etc/ssl/ca.pem");
    lm_set_text(p.PrivateKeyFile, "/home/alice/key.pem");
    auto got = lm_wpa_settings(p);
    EXPECT_EQ(names_values(got), c.want);
    // Only psk, password and private_key_passwd may be flagged secret, and each of them must be.
    for (const auto &s : got)
      EXPECT_EQ(s.secret, s.name == "psk" || s.name == "password" || s.name == "private_key_passwd")
          << s.name;
  }
}

TEST(WpaSettings, PasswordFieldEndsAt32Bytes) {
  // Bytes behind the 32-byte password field never join the password.
  LocationProfile p = wl_profile("corp", "Corp", SEC_8021X_WPA2);
  p.EapType = EAP_PEAP;
  // Forty 'p' bytes with no terminator among them; the expected password is exactly 32 of them,
  // quoted.
  memset(p.KeyMaterial, 'p', 40);
  auto got = lm_wpa_settings(p);
  auto it = std::find_if(got.begin(), got.end(), [](auto &s) { return s.name == "password"; });
  ASSERT_NE(it, got.end());
  EXPECT_EQ(it->value, "\"" + repeat('p', 32) + "\"");
}

TEST(WpaConf, TextByVisibility) {
  const std::string head = "ctrl_interface=/var/run/wpa_supplicant\n"
                           "ctrl_interface_group=0\n"
                           "eapol_version=2\n"
                           "fast_reauth=1\n";
  // Only the ap_scan line differs: 1 for true and 2 for false. The four lines before it are always
  // the same.
  EXPECT_EQ(lm_wpa_conf_text(true), head + "ap_scan=1\n");
  EXPECT_EQ(lm_wpa_conf_text(false), head + "ap_scan=2\n");
}

TEST(WpaSsid, ParsesGetNetworkOutput) {
  struct Case {
    std::string out;
    bool ok;
    std::string ssid;
  } cases[] = {
      {"\"Office\"", true, "Office"},      // as wpa_cli prints it: no line break
      {"\"Office\"\n", true, "Office"},    // interactive form
      {"\"a\"b c'd\"", true, "a\"b c'd"},  // quotes inside stay
      {"636166c3a9", true, "caf\xc3\xa9"}, // unprintable bytes come back in hex
      {"\"\"", true, ""},
      {"FAIL\n", false, ""},
      {"", false, ""},
      {"6g", false, ""},
  };
  for (const auto &c : cases) {
    std::string ssid;
    EXPECT_EQ(lm_parse_wpa_ssid(c.out, ssid), c.ok) << c.out;
    if (c.ok) {
      EXPECT_EQ(ssid, c.ssid) << c.out;
    }
  }
}

TEST(WpaTemplate, FillsInOrder) {
  // Each %s takes the next word in order. The last check shows a word that itself contains %s is
  // inserted literally.
  EXPECT_EQ(lm_fill_template(m_wpaCmdSel_network, {"'wlan0'", "3"}),
            "wpa_cli -i 'wlan0' select_network 3");
  EXPECT_EQ(lm_fill_template(m_wpaCmdStart, {"'wlan0'", "'/etc/wpa_supplicant.conf'"}),
            "wpa_supplicant -B -i 'wlan0' -c '/etc/wpa_supplicant.conf' -D wext");
  // Words are inserted as they are, never expanded again.
  EXPECT_EQ(lm_fill_template("%s %s", {"%s", "x"}), "%s x");
}

// ---------------------------------------------------------------- network id

using NetworkId = WlTest;

TEST_F(NetworkId, FoundByItsOwnIdInTheList) {
  // Ids need not be contiguous: the list's own ids are asked.
  tools.list = std::string(wpa_out::kListHeader) + "0\tHome\tany\t\n3\tOffice\tany\t[CURRENT]\n";
  tools.ssid_of = {{0, "\"Home\""}, {3, "\"Office\""}};
  EXPECT_EQ(get_network_id("Office"), 3);
  auto piped = pipe_lines();
  EXPECT_NE(index_of(piped, W("get_network 0 ssid")), -1);
  EXPECT_NE(index_of(piped, W("get_network 3 ssid")), -1);
  EXPECT_EQ(index_of(piped, W("add_network")), -1);
}

TEST_F(NetworkId, HexFormSsidMatches) {
  // The list shows the name with escapes, but the match is made on get_network's hex reply, parsed
  // back into bytes.
  tools.list = std::string(wpa_out::kListHeader) + "0\tcaf\\xc3\\xa9\tany\t[DISABLED]\n";
  tools.ssid_of = {{0, "636166c3a9"}};
  EXPECT_EQ(get_network_id("caf\xc3\xa9"), 0);
}

TEST_F(NetworkId, AddsWhenMissingOrEmpty) {
  tools.list = std::string(wpa_out::kListHeader) + "0\tHome\tany\t\n";
  tools.ssid_of = {{0, "\"Home\""}};
  // Office is not listed, so add_network's reply, 1, becomes the id. An empty or null name skips
  // the list and adds a network directly, which gives exactly two add_network lines.
  tools.add = "1\n";
  EXPECT_EQ(get_network_id("Office"), 1);
  EXPECT_EQ(pipe_lines().back(), W("add_network"));

  clear_lines();
  EXPECT_EQ(get_network_id(""), 1);
  EXPECT_EQ(get_network_id(nullptr), 1);
  EXPECT_EQ(pipe_lines(), std::vector<std::string>({W("add_network"), W("add_network")}))
      << "no list lookup for an empty name";
}

TEST_F(NetworkId, NoUsableIdFails) {
  // add_network answering FAIL makes the lookup return -1. formatProfileDatatoConf then returns -1
  // before any command line runs.
  tools.add = "FAIL\n";
  EXPECT_EQ(get_network_id("Office"), -1);
  LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
  std::string conf = lm_wpa_conf_text(true);
  clear_lines();
  EXPECT_EQ(formatProfileDatatoConf(&conf, &p, nullptr, 1), -1);
  EXPECT_TRUE(lines().empty()) << "nothing is configured without a network id";
}

// ---------------------------------------------------------------- commands

using WpaCommands = WlTest;

TEST_F(WpaCommands, Wpa2PskSequence) {
  LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
  p.DataEncryption = ENC_AES;
  lm_set_text(p.KeyMaterial, "secret pass");
  std::string conf = lm_wpa_conf_text(false);
  // With a last argument of 0 the sequence opens with scan_ssid 1. Ordinary settings go out as
  // wpa_cli lines, with the ssid in single quotes around its double quotes, while only the psk
  // goes over the control socket; select_network and reassociate come last.
  EXPECT_EQ(formatProfileDatatoConf(&conf, &p, nullptr, 0), 0);
  EXPECT_EQ(lines(), std::vector<std::string>({
                         W("set_network 0 scan_ssid 1"),
                         W("set_network 0 ssid '\"Office\"'"),
                         W("set_network 0 key_mgmt WPA-PSK"),
                         W("set_network 0 proto RSN"),
                         W("set_network 0 pairwise CCMP"),
                         W("set_network 0 group CCMP"),
                         "ctrl wlan0: SET_NETWORK 0 psk \"secret pass\"",
                         W("select_network 0"),
                         W("reassociate"),
                     }));
  // A null conf or a null profile is refused with -1.
  EXPECT_EQ(formatProfileDatatoConf(nullptr, &p, nullptr, 0), -1);
  EXPECT_EQ(formatProfileDatatoConf(&conf, nullptr, nullptr, 0), -1);
}

TEST_F(WpaCommands, SecretsMaskedInTracesAndLog) {
  LocationProfile p = wl_profile("corp", "Corp", SEC_8021X_WPA2);
  p.EapType = EAP_PEAP;
  lm_set_text(p.UserName, "alice");
  lm_set_text(p.KeyMaterial, "Hunter2-secret");
  LocationProfile q = wl_profile("home", "Home", SEC_WPA_PSK);
  lm_set_text(q.KeyMaterial, "my 'home' pass");
  std::string conf = lm_wpa_conf_text(true);
  // With debug tracing on and stderr captured, both secrets must appear as ****** in the trace and
  // be absent from the error log. The second passphrase contains single quotes and is checked as
  // well.
  lm_set_debug(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(formatProfileDatatoConf(&conf, &p, nullptr, 1), 0);
  EXPECT_EQ(formatProfileDatatoConf(&conf, &q, nullptr, 1), 0);
  std::string trace = testing::internal::GetCapturedStderr();
  lm_set_debug(0);
  EXPECT_EQ(trace.find("Hunter2"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("home' pass"), std::string::npos) << trace;
  EXPECT_NE(trace.find("SET_NETWORK 0 password ******"), std::string::npos) << trace;
  EXPECT_NE(trace.find("SET_NETWORK 0 psk ******"), std::string::npos) << trace;
  EXPECT_EQ(errorlog().find("Hunter2"), std::string::npos);
  // The supplicant gets the real values over its control socket; no
  // command line carries them.
  EXPECT_NE(index_of(lines(), "ctrl wlan0: SET_NETWORK 0 password \"Hunter2-secret\""), -1);
  // Only recorded control-socket requests may carry secrets, so every other recorded line is
  // checked for both.
  for (const auto &l : lines())
    if (l.rfind("ctrl ", 0) != 0) {
      EXPECT_EQ(l.find("Hunter2"), std::string::npos) << l;
      EXPECT_EQ(l.find("home' pass"), std::string::npos) << l;
    }
}

// ---------------------------------------------------------------- the WPA part

using WpaApply = WlTest;

TEST_F(WpaApply, NotInScanStartsSupplicantWithApScan2) {
  // Office is missing from the scan and PING fails. The conf is written with ap_scan=2 and mode
  // 0600, the supplicant is started, then reconfigured, and the first COMPLETED status ends
  // polling without a sleep.
  set_aps({"Elsewhere"});
  tools.status = {wpa_out::kCompleted};
  LocationProfile p = wl_profile("office", "Office", SEC_WPA2_PSK);
  p.DataEncryption = ENC_AES;
  lm_set_text(p.KeyMaterial, "secret pass");
  EXPECT_EQ(do_wl_apply_(&p, nullptr), 0);

  EXPECT_EQ(sb->read("/etc/wpa_supplicant.conf"), lm_wpa_conf_text(false));
  struct stat st;
  ASSERT_EQ(stat(sb->path("/etc/wpa_supplicant.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto l = lines();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "wpa_supplicant -B -i 'wlan0' -c /etc/wpa_supplicant.conf -D wext");
  EXPECT_EQ(l[1], W("reconfigure"));
  EXPECT_EQ(l[2], W("set_network 0 scan_ssid 1"));
  EXPECT_EQ(tools.status_calls, 1);
  EXPECT_TRUE(sleeps().empty()) << "success on the first poll needs no sleep";
  EXPECT_EQ(m_iWaitResult, 45) << "restored";
  EXPECT_EQ(m_bApplyprofile, 0);
}

TEST_F(WpaApply, VisibleWithRunningSupplicant) {
  // Office is in the scan and PING answers, so the conf has ap_scan=1, nothing is started and
  // scan_ssid is 0. Two SCANNING replies before COMPLETED cost two 5000 ms sleeps.
  set_aps({"Elsewhere", "Office"});
  tools.supplicant_running = true;
  tools.status = {wpa_out::kScanning, wpa_out::kScanning, wpa_out::kCompleted};
  LocationProfile p = wl_profile("office", "Office", SEC_WPA_PSK);
  lm_set_text(p.KeyMaterial, "secret pass");
  EXPECT_EQ(do_wl_apply_(&p, nullptr), 0);
  EXPECT_EQ(sb->read("/etc/wpa_supplicant.conf"), lm_wpa_conf_text(true));
  auto l = lines();
  EXPECT_EQ(l[0], W("reconfigure")) << "a running supplicant is not started again";
  EXPECT_EQ(l[1], W("set_network 0 scan_ssid 0"));
  EXPECT_EQ(tools.status_calls, 3);
  EXPECT_EQ(sleeps(), std::vector<unsigned>({5000, 5000}));
}

TEST_F(WpaApply, GivesUpAfterTwoTimesThirtyPolls) {
  tools.supplicant_running = true;
  tools.status = {wpa_out::kEapFailure};
  LocationProfile p = wl_profile("corp", "Corp", SEC_8021X_WPA2);
  p.EapType = EAP_PEAP;
  // The flag is set while the supplicant is polled.
  int flag_during = -1, wait_during = -1;
  // This runner replaces the fixture's. It answers every status with the EAP failure and captures
  // the apply flag and wait value seen during polling, 1 and 350. The awk and ps queries get a
  // process id and a process line naming wpa_supplicant.
  lm_set_pipe_runner([&](const std::string &cmd, std::string &out) {
    if (cmd.find(" status") != std::string::npos) {
      flag_during = m_bApplyprofile;
      wait_during = m_iWaitResult;
      ++tools.status_calls;
      out = wpa_out::kEapFailure;
      return 0;
    }
    out = cmd.find("awk") != std::string::npos            ? "2211\n"
          : cmd.find("ps ax") != std::string::npos        ? " 2211 ? Ss 0:00 wpa_supplicant\n"
          : cmd.find("add_network") != std::string::npos  ? "0\n"
          : cmd.find("list_network") != std::string::npos ? wpa_out::kListHeader
                                                          : "";
    return 0;
  });
  EXPECT_EQ(do_wl_apply_(&p, nullptr), -1);
  EXPECT_EQ(flag_during, 1);
  EXPECT_EQ(wait_during, 350);
  EXPECT_EQ(m_bApplyprofile, 0);
  EXPECT_EQ(m_iWaitResult, 45);
  // Sixty polls, each followed by a 5000 ms sleep, make two rounds of 30. Each round ends with a
  // wpa_cli terminate and a restart line in the log, and a single apply error follows. Afterwards
  // the globals are back at 0 and 45.
  EXPECT_EQ(tools.status_calls, 60);
  EXPECT_EQ(sleeps(), std::vector<unsigned>(60, 5000));
  EXPECT_EQ(count_of(lines(), "wpa_cli terminate"), 2);
  EXPECT_EQ(count_in_log("wpa_supplicant try too many times restart it"), 2);
  EXPECT_EQ(count_in_log("apply WPA profile err"), 1);
}
