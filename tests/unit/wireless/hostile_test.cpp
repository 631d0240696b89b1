// Hostile SSIDs, keys, identities, paths and access-point addresses: the
// command lines are run by real bash with stand-in wpa_cli and iwconfig
// scripts that record their argv. Each tool must receive exactly the
// intended arguments, and nothing else may run (no marker file appears).
#include <unistd.h>

#include "common/fields.h"
#include "common/paths.h"
#include "daemon/wl_apply.h"
#include "daemon/wpa.h"
#include "libnetq/seams.h"
#include "wl_fixture.h"

namespace {

// Records "<tool>\037arg\037arg...\036" per call, answers like the tool.
const char *kStandin = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a in "$@"; do printf '\037%s' "$a"; done; printf '\036'; } >>"$STANDIN_LOG"
case "${3:-$1}" in
list_network) printf 'network id / ssid / bssid / flags\n' ;;
add_network) printf '0\n' ;;
status) printf 'wpa_state=COMPLETED\n' ;;
esac
exit 0
)";

using Argv = std::vector<std::string>;

// Values that would run "touch M" (in the sandbox) if a shell saw them.
const std::vector<std::string> kHostile = {
    "$(touch M)",
    "`touch M`",
    "a;touch M",
    "a' ; touch M ; '",
    "a\" ; touch M #\"",
    "a\\\"; touch M #",
    "a\nb;touch M",
    "a && touch M",
    "a | touch M",
    "a > M",
    "$HOME ${PATH} %s",
    "  spaced  out  ",
    "*",
    "-v",
    "'",
    "\"",
    "\\",
    "off",
};

// Both tools are the recording script: iwconfig at its sandbox path, wpa_cli first on PATH through
// <root>/standin; the working directory is the sandbox root, so an injected "touch M" would create
// <root>/M, which marker() checks.
class Hostile : public WlTest {
protected:
  void SetUp() override {
    WlTest::SetUp();
    sb->write("/usr/sbin/iwconfig", kStandin, 0755);
    sb->write("/standin/wpa_cli", kStandin, 0755);
    log_ = sb->path("/standin.log");
    setenv("STANDIN_LOG", log_.c_str(), 1);
    old_path_ = getenv("PATH");
    setenv("PATH", (sb->path("/standin") + ":" + old_path_).c_str(), 1);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    // Without this chdir, a "touch M" that got through would create M in the test's own directory,
    // where marker() never looks.
    ASSERT_EQ(chdir(sb->root.c_str()), 0);
    // The lines that carry a profile or request value run for real through
    // bash and the stand-ins; the rest are only recorded (and the supplicant
    // answers the lookups like the stand-in would).
    const std::string iw = sb->path("/usr/sbin/iwconfig ");
    // The iwconfig prefix includes the sandbox path because command lines name the tool at its
    // rooted path; only essid and ap lines, and wpa_cli set_network 0 lines of the five listed
    // fields, carry a value.
    auto carries_value = [iw](const std::string &line) {
      if (line.rfind(iw, 0) == 0)
        return line.find(" essid ") != std::string::npos || line.find(" ap ") != std::string::npos;
      if (line.rfind("wpa_cli ", 0) != 0) return false;
      for (const char *name : {"ssid", "identity", "ca_cert", "private_key", "anonymous_identity"})
        if (line.find(std::string(" set_network 0 ") + name + " ") != std::string::npos)
          return true;
      return false;
    };
    // Every other line counts as run with status 0 without any shell, so only value-carrying lines
    // reach bash.
    lm_set_cmd_runner([carries_value](const std::string &line) {
      return carries_value(line) ? lm_real_run(line) : 0;
    });
    lm_set_pipe_runner([](const std::string &line, std::string &out) {
      out = line.find(" list_network") != std::string::npos  ? wpa_out::kListHeader
            : line.find(" add_network") != std::string::npos ? "0\n"
            : line.find(" status") != std::string::npos      ? "wpa_state=COMPLETED\n"
                                                             : "";
      return 0;
    });
  }
  // Working directory, PATH and STANDIN_LOG are restored before the base teardown, which removes
  // the sandbox they point into.
  void TearDown() override {
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("STANDIN_LOG");
    WlTest::TearDown();
  }

  // Every recorded call: tool name first, then its arguments.
  std::vector<Argv> calls() {
    // Records end with \036 and fields are split on \037, so "wpa_cli\037-i\037wlan0\036" gives
    // {"wpa_cli", "-i", "wlan0"}; a call with no arguments gives only the tool name.
    std::vector<Argv> out;
    std::string text = sb->read("/standin.log");
    size_t start = 0, end;
    while ((end = text.find('\036', start)) != std::string::npos) {
      Argv a;
      std::string rec = text.substr(start, end - start);
      size_t p = 0, q;
      while ((q = rec.find('\037', p)) != std::string::npos) {
        a.push_back(rec.substr(p, q - p));
        p = q + 1;
      }
      a.push_back(rec.substr(p));
      out.push_back(a);
      start = end + 1;
    }
    (void)unlink(log_.c_str());
    return out;
  }
  // Matches a whole argv exactly: a value split in two, or an extra argument, fails it.
  static bool has(const std::vector<Argv> &calls, const Argv &want) {
    return std::find(calls.begin(), calls.end(), want) != calls.end();
  }
  bool marker() { return sb->exists("/M"); }

  std::string log_, old_path_, old_cwd_;
};

Argv set(const std::string &name, const std::string &value) {
  // The argv expected when a network field is set: seven entries, the value last and kept whole.
  return {"wpa_cli", "-i", "wlan0", "set_network", "0", name, value};
}

// A secret setting as the supplicant's control socket receives it.
std::string ctrl_set(const std::string &name, const std::string &value) {
  // The text recorded for a setting sent over the control socket rather than as wpa_cli arguments.
  return "ctrl wlan0: SET_NETWORK 0 " + name + " " + value;
}

std::string hex_of(const std::string &v) {
  // Two lowercase hex digits per byte, so "ab" gives "6162"; this matches how the WEP key appears
  // in the recorded driver request.
  std::string out;
  for (unsigned char c : v) {
    char b[3];
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

} // namespace

TEST_F(Hostile, WpaCliGetsEachValueAsOneArgument) {
  for (const std::string &v : kHostile) {
    SCOPED_TRACE(testing::PrintToString(v));
    // One configuration text serves the PSK, PEAP and TLS profiles of this value.
    std::string conf = lm_wpa_conf_text(true);
    LocationProfile psk = wl_profile("x", v, SEC_WPA2_PSK);
    lm_set_text(psk.KeyMaterial, v);
    ASSERT_EQ(formatProfileDatatoConf(&conf, &psk, nullptr, 1), 0);
    auto c = calls();
    // The SSID is quoted and arrives as a single argument, with any quote, space or newline inside
    // it left untouched.
    EXPECT_TRUE(has(c, set("ssid", "\"" + v + "\"")));
    // Secrets go over the control socket, byte for byte what wpa_cli sent.
    EXPECT_NE(index_of(commands(), ctrl_set("psk", "\"" + v + "\"")), -1);

    LocationProfile peap = wl_profile("x", "Corp", SEC_8021X_WPA2);
    peap.EapType = EAP_PEAP;
    lm_set_text(peap.UserName, v);
    lm_set_text(peap.RoamingIdentity, v);
    lm_set_text(peap.CaCertFile, v);
    lm_set_text(peap.KeyMaterial, v);
    ASSERT_EQ(formatProfileDatatoConf(&conf, &peap, nullptr, 1), 0);
    c = calls();
    for (const char *name : {"identity", "anonymous_identity", "ca_cert"})
      EXPECT_TRUE(has(c, set(name, "\"" + v + "\""))) << name;
    EXPECT_NE(index_of(commands(), ctrl_set("password", "\"" + v + "\"")), -1);

    LocationProfile tls = wl_profile("x", "Corp", SEC_8021X_WPA2);
    tls.EapType = EAP_TLS;
    lm_set_text(tls.PrivateKeyFile, v);
    lm_set_text(tls.KeyMaterial, v);
    ASSERT_EQ(formatProfileDatatoConf(&conf, &tls, nullptr, 1), 0);
    c = calls();
    EXPECT_TRUE(has(c, set("private_key", "\"" + v + "\"")));
    EXPECT_NE(index_of(commands(), ctrl_set("private_key_passwd", "\"" + v + "\"")), -1);
    // At most seven entries per call, and position 5 never names a secret, so psk, password and
    // private_key_passwd go only over the control socket.
    for (const auto &a : c) {
      EXPECT_EQ(a.size() <= 7, true) << testing::PrintToString(a);
      for (const char *name : {"psk", "password", "private_key_passwd"})
        EXPECT_TRUE(a.size() < 6 || a[5] != name) << "a secret in a command line";
    }
    // Cleared so that the next value's index_of finds only its own control-socket commands.
    clear_commands();
    EXPECT_FALSE(marker());
  }
}

TEST_F(Hostile, HexKeyThatIsNoHexKeyIsRefused) {
  LocationProfile p = wl_profile("x", "Corp", SEC_WPA2_PSK);
  // KeyFormat 1 with a text that is not 64 hexadecimal digits is refused before any wpa_cli call,
  // and the refusal is logged once.
  p.KeyFormat = 1;
  lm_set_text(p.KeyMaterial, "-a/tmp/evil");
  std::string conf = lm_wpa_conf_text(true);
  EXPECT_EQ(formatProfileDatatoConf(&conf, &p, nullptr, 1), -1);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(count_in_log("the WPA key is not 64 hexadecimal digits"), 1);
}

TEST_F(Hostile, IwconfigGetsEachValueAsOneArgument) {
  for (const std::string &v : kHostile) {
    SCOPED_TRACE(testing::PrintToString(v));
    // "off" is also an iwconfig keyword, so as an essid it must be preceded by "--"; every other
    // value stands alone.
    bool keyword = v == "off";
    Argv essid = keyword ? Argv{"--", v} : Argv{v};
    AccessPointEntry ap{};
    lm_set_text(ap.Address, v);

    LocationProfile wep = wl_profile("x", v, SEC_WEP64);
    // Writes into the first 32-byte WEP key slot, which a WEP64 profile with default settings
    // uses.
    lm_set_text(wep.KeyMaterial, 32, v);
    clear_commands();
    ASSERT_EQ(do_wl_apply(&wep, &ap), 0);
    // "essid <v> key s:<v> open ap <v>" as its three driver requests: the
    // key in-process, never in an argument.
    Argv want = {"iwconfig", "wlan0", "essid"};
    want.insert(want.end(), essid.begin(), essid.end());
    auto c = calls();
    EXPECT_TRUE(has(c, want)) << testing::PrintToString(c);
    EXPECT_TRUE(has(c, Argv{"iwconfig", "wlan0", "ap", v})) << testing::PrintToString(c);
    // The key goes to the driver as SIOCSIWENCODE with the value's bytes in hex, and no argv ever
    // carries "s:" plus the value.
    EXPECT_NE(index_of(commands(), "SIOCSIWENCODE wlan0 flags 0x2000 key " + hex_of(v)), -1)
        << testing::PrintToString(commands());
    for (const auto &a : c)
      EXPECT_EQ(std::find(a.begin(), a.end(), "s:" + v), a.end()) << testing::PrintToString(a);

    LocationProfile open = wl_profile("x", v, SEC_NONE);
    // With no security the essid argv ends with "key" "off", and the hostile essid is still a
    // single argument.
    ASSERT_EQ(do_wl_apply(&open, nullptr), 0);
    want = {"iwconfig", "wlan0", "essid"};
    want.insert(want.end(), essid.begin(), essid.end());
    want.push_back("key");
    want.push_back("off");
    c = calls();
    EXPECT_TRUE(has(c, want)) << testing::PrintToString(c);
    EXPECT_FALSE(marker());
  }
}
