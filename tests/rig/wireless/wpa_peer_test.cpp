// The network lookup and the set_network sequence against a real
// wpa_supplicant (the "wired" driver on the laptop's eth0 of a rig) and the
// real wpa_cli, with a private control folder. What the supplicant stored
// is read back from the configuration it saves.
#include <grp.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/fields.h"
#include "common/fileutil.h"
#include "daemon/wl_apply.h"
#include "daemon/wpa.h"
#include "daemon/wpa_ctrl.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "tests/support/rig.h"

using lmrig::Result;

namespace {

class WpaPeer : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override {
    lmrig::Options o;
    o.networks = {"office:nodhcp"};
    return o;
  }

  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = rig.dir() + "/wpa";
    ASSERT_EQ(lm_make_dirs(dir_ + "/bin", 0755), 0);
    ASSERT_EQ(lm_make_dirs(dir_ + "/ctrl", 0700), 0);
    std::string conf = "ctrl_interface=" + dir_ + "/ctrl\nap_scan=0\nupdate_config=1\n";
    ASSERT_EQ(lm_replace_file(dir_ + "/wpa.conf", conf.data(), conf.size(), 0600), 0);
    // wpa_cli as the daemon runs it, talking to this supplicant's folder.
    // (It lingers 50 ms so that a process-table poller sees every run.)
    std::string cli = "#!/bin/sh\nsleep 0.05\nexec /usr/sbin/wpa_cli -p " +
                      shell_quote(dir_ + "/ctrl") + " \"$@\"\n";
    ASSERT_EQ(lm_replace_file(dir_ + "/bin/wpa_cli", cli.data(), cli.size(), 0755), 0);
    Result r = rig.Run("wpa_supplicant -B -D wired -i eth0 -c " + shell_quote(dir_ + "/wpa.conf") +
                       " -f " + shell_quote(dir_ + "/wpa.log"));
    ASSERT_TRUE(r.ok()) << r.out;
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] {
          struct stat st;
          return stat((dir_ + "/ctrl/eth0").c_str(), &st) == 0;
        },
        5000))
        << lmrig::ReadFile(dir_ + "/wpa.log");
  }

  void TearDown() override {
    if (rig.is_up() && !dir_.empty()) {
      if (HasFailure()) std::cerr << lmrig::ReadFile(dir_ + "/wpa.log");
      (void)rig.Run(dir_ + "/bin/wpa_cli -i eth0 terminate");
    }
    lmrig::RigTest::TearDown();
  }

  // Run fn in the laptop with the daemon's wireless interface set to eth0
  // and the folder's wpa_cli first on PATH; "key=value" lines come back.
  std::map<std::string, std::string> in_laptop(const std::function<std::string()> &fn) {
    std::string bin = dir_ + "/bin";
    Result r = rig.Call([&] {
      setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
      strcpy(m_wl_id, "eth0");
      lm_set_wpa_ctrl_dir(dir_ + "/ctrl");
      return fn();
    });
    EXPECT_EQ(r.code(), 0) << r.out;
    std::map<std::string, std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }

  std::string dir_;
};

std::string kv(const std::string &k, int v) {
  return k + "=" + std::to_string(v) + "\n";
}

} // namespace

TEST_F(WpaPeer, NetworkIdsAndStoredValues) {
  const std::string pass = "pa \"ss wo'rd 1";
  const std::string ssid = "Office \"HQ\" it's";
  auto got = in_laptop([&] {
    std::string out, ignored;
    // Networks 0 and 1 exist before, then 0 is removed: ids have a gap.
    execCmdRead("wpa_cli -i eth0 add_network", ignored);
    execCmdRead("wpa_cli -i eth0 add_network", ignored);
    execCmdRead("wpa_cli -i eth0 set_network 0 ssid '\"Home\"'", ignored);
    execCmdRead("wpa_cli -i eth0 set_network 1 ssid '\"caf\xc3\xa9\"'", ignored);
    execCmdRead("wpa_cli -i eth0 set_network 1 key_mgmt NONE", ignored);
    execCmdRead("wpa_cli -i eth0 remove_network 0", ignored);

    out += kv("cafe", get_network_id("caf\xc3\xa9")); // listed in hex by the supplicant
    out += kv("home", get_network_id("Home"));        // gone: added anew

    LocationProfile p;
    lm_new_profile(p);
    lm_set_text(p.ProfileName, "office");
    p.LinkType = LINK_WIRELESS;
    lm_set_text(p.Ssid, ssid);
    p.SecurityMode = SEC_WPA2_PSK;
    p.DataEncryption = ENC_AES;
    lm_set_text(p.KeyMaterial, pass);
    std::string conf = lm_wpa_conf_text(false);
    out += kv("format", formatProfileDatatoConf(&conf, &p, nullptr, 0));
    out += kv("office", get_network_id(ssid.c_str()));
    out += kv("again", get_network_id(ssid.c_str()));

    LocationProfile e = p;
    lm_set_text(e.ProfileName, "corp");
    lm_set_text(e.Ssid, "Corp");
    e.SecurityMode = SEC_8021X_WPA2;
    e.EapType = EAP_PEAP;
    e.InnerAuth = 0;
    lm_set_text(e.UserName, "alice smith");
    lm_set_text(e.RoamingIdentity, "anon");
    lm_set_text(e.CaCertFile, "/etc/ssl/certs/corp ca.pem");
    memset(e.KeyMaterial, 0, sizeof e.KeyMaterial);
    memcpy(e.KeyMaterial, "p$w'32-bytes-long-password-12345", 32);
    out += kv("format_eap", formatProfileDatatoConf(&conf, &e, nullptr, 1));
    out += kv("corp", get_network_id("Corp"));
    execCmdRead("wpa_cli -i eth0 save_config", ignored);
    return out;
  });
  EXPECT_EQ(got["cafe"], "1");
  EXPECT_EQ(got["home"], "2");
  EXPECT_EQ(got["format"], "0");
  EXPECT_EQ(got["office"], "3") << "added by the configuration";
  EXPECT_EQ(got["again"], "3") << "found again by its name";
  EXPECT_EQ(got["format_eap"], "0");
  EXPECT_EQ(got["corp"], "4");

  // The supplicant's own view of what it received.
  std::string saved = lmrig::ReadFile(dir_ + "/wpa.conf");
  auto block = [&](const std::string &ssid_line) {
    size_t at = saved.find(ssid_line);
    if (at == std::string::npos) return std::string();
    size_t end = saved.find("}", at);
    return saved.substr(at, end - at);
  };
  std::string office = block("\tssid=\"" + ssid + "\"\n");
  ASSERT_FALSE(office.empty()) << saved;
  for (const std::string &line : {"\tpsk=\"" + pass + "\"\n", std::string("\tscan_ssid=1\n"),
                                  std::string("\tproto=RSN\n"), std::string("\tkey_mgmt=WPA-PSK\n"),
                                  std::string("\tpairwise=CCMP\n"), std::string("\tgroup=CCMP\n")})
    EXPECT_NE(office.find(line), std::string::npos) << line << "in\n" << office;

  std::string corp = block("\tssid=\"Corp\"\n");
  ASSERT_FALSE(corp.empty()) << saved;
  for (const std::string &line :
       {std::string("\tkey_mgmt=WPA-EAP\n"), std::string("\teap=PEAP\n"),
        std::string("\tidentity=\"alice smith\"\n"), std::string("\tanonymous_identity=\"anon\"\n"),
        std::string("\tpassword=\"p$w'32-bytes-long-password-12345\"\n"),
        std::string("\tca_cert=\"/etc/ssl/certs/corp ca.pem\"\n"),
        std::string("\tphase2=\"auth=MSCHAPV2\"\n")})
    EXPECT_NE(corp.find(line), std::string::npos) << line << "in\n" << corp;
}

namespace {

// An unprivileged process (uid 65534) that reads every /proc/<pid>/cmdline
// over and over and writes each one holding a secret to fd `out`.
pid_t start_poller(const std::vector<std::string> &secrets, int out) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
  for (;;) {
    DIR *d = opendir("/proc");
    if (!d) _exit(4);
    while (struct dirent *e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::string args = lmrig::ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
      for (char &c : args)
        if (c == '\0') c = ' ';
      for (const std::string &s : secrets)
        if (args.find(s) != std::string::npos) {
          std::string line = args + "\n";
          (void)!write(out, line.data(), line.size());
        }
    }
    closedir(d);
  }
}

} // namespace

// A poller in the laptop sees no secret in any process's arguments while
// the secret-bearing steps of a WPA, an 802.1x and a WEP apply run; the
// supplicant still holds exactly the values.
TEST_F(WpaPeer, NoSecretInAnyCommandLine) {
  const std::string psk = "Psk-secret-4711", pw = "Eap-secret-0815", wep = "WepKy";
  auto got = in_laptop([&] {
    int fds[2];
    if (pipe(fds) != 0) return std::string("pipe failed\n");
    pid_t poller = start_poller({psk, pw, wep, "Canary-1234"}, fds[1]);
    close(fds[1]);
    usleep(200 * 1000); // the poller is reading
    // The poller's proof of sight: a value that is in a command line for
    // 50 ms, as long as one wpa_cli run here.
    execCmd("sleep 0.05; : Canary-1234");

    std::string conf = lm_wpa_conf_text(true), out, ignored;
    LocationProfile p;
    lm_new_profile(p);
    lm_set_text(p.ProfileName, "office");
    p.LinkType = LINK_WIRELESS;
    lm_set_text(p.Ssid, "Office");
    p.SecurityMode = SEC_WPA2_PSK;
    p.DataEncryption = ENC_AES;
    lm_set_text(p.KeyMaterial, psk);
    out += kv("start", start_wpa());
    out += kv("wpa", formatProfileDatatoConf(&conf, &p, nullptr, 1));

    LocationProfile e = p;
    lm_set_text(e.Ssid, "Corp");
    e.SecurityMode = SEC_8021X_WPA2;
    e.EapType = EAP_PEAP;
    lm_set_text(e.UserName, "alice");
    memset(e.KeyMaterial, 0, sizeof e.KeyMaterial);
    lm_set_text(e.KeyMaterial, pw);
    out += kv("eap", formatProfileDatatoConf(&conf, &e, nullptr, 1));
    execCmdRead("wpa_cli -i eth0 save_config", ignored);

    // WEP through the real iwconfig (the rig's eth0 has no wireless
    // extensions, so the driver refuses; the argument lists are the point).
    LocationProfile w = p;
    lm_set_text(w.Ssid, "Cafe");
    w.SecurityMode = SEC_WEP64;
    w.KeyFormat = 0;
    memset(w.KeyMaterial, 0, sizeof w.KeyMaterial);
    lm_set_text(w.KeyMaterial, 32, wep);
    AccessPointEntry ap{};
    lm_set_text(ap.Address, "02:00:00:00:00:01");
    iwconfig_security(w, &ap);

    usleep(200 * 1000);
    kill(poller, SIGKILL);
    waitpid(poller, nullptr, 0);
    std::string seen;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      seen.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int canary = 0, secret = 0;
    std::string first;
    std::istringstream lines(seen);
    for (std::string l; std::getline(lines, l);) {
      if (l.find("Canary-1234") != std::string::npos) {
        ++canary;
      } else {
        ++secret;
        if (first.empty()) first = l;
      }
    }
    out += kv("canary", canary > 0) + kv("secret_lines", secret) + "seen=" + first + "\n";
    return out;
  });
  EXPECT_EQ(got["start"], "0");
  EXPECT_EQ(got["wpa"], "0");
  EXPECT_EQ(got["eap"], "0");
  EXPECT_EQ(got["canary"], "1") << "the poller sees command lines";
  EXPECT_EQ(got["secret_lines"], "0") << got["seen"];

  // The supplicant received the secrets whole.
  std::string saved = lmrig::ReadFile(dir_ + "/wpa.conf");
  EXPECT_NE(saved.find("\tpsk=\"" + psk + "\"\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\tpassword=\"" + pw + "\"\n"), std::string::npos) << saved;
}

// Whether the supplicant runs is its control socket's answer: a user's
// process whose arguments mention it ("less wpa_supplicant.conf") does not
// count, and a running one is found.
TEST_F(WpaPeer, RunningMeansTheControlSocketAnswers) {
  auto got = in_laptop([&] {
    std::string out;
    out += kv("running", lm_wpa_running("eth0"));
    out += kv("other_if", lm_wpa_running("eth9"));
    pid_t fake = fork();
    if (fake == 0) {
      execl("/bin/sleep", "less wpa_supplicant.conf", "30", static_cast<char *>(nullptr));
      _exit(127);
    }
    // With the real supplicant gone only the fake one is left.
    std::string ignored;
    execCmdRead("wpa_cli -i eth0 terminate", ignored);
    for (int i = 0; i < 50 && lm_wpa_running("eth0"); ++i)
      usleep(100 * 1000);
    out += kv("after_terminate", lm_wpa_running("eth0"));
    std::string ps;
    execCmdRead("ps ax | grep wpa_supplicant | head -1", ps);
    out += "ps=" + ps.substr(0, ps.find('\n')) + "\n";
    // ... so the apply starts one (the start line is only recorded here).
    std::vector<std::string> ran;
    lm_set_cmd_runner([&](const std::string &line) {
      ran.push_back(line);
      return 0;
    });
    start_wpa();
    lm_set_cmd_runner(nullptr);
    out += kv("started", !ran.empty() && ran[0].rfind("wpa_supplicant -B -i 'eth0' -c ", 0) == 0);
    kill(fake, SIGKILL);
    waitpid(fake, nullptr, 0);
    return out;
  });
  EXPECT_EQ(got["running"], "1");
  EXPECT_EQ(got["other_if"], "0");
  EXPECT_NE(got["ps"].find("less wpa_supplicant.conf"), std::string::npos) << got["ps"];
  EXPECT_EQ(got["after_terminate"], "0");
  EXPECT_EQ(got["started"], "1");
}
