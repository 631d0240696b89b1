// user.js: the exact preference lines, reading them back, and writing as
// root into a tree the user owns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "daemon/proxy.h"
#include "daemon/store.h"

namespace {

using Proxy = ApplyTest;

const std::string kType0 = "user_pref(\"network.proxy.type\",  0);\n";

LocationProfile manual(bool same) {
  LocationProfile p{};
  p.ProxyType = PROXY_MANUAL;
  p.SameProxyForAll = same ? 1 : 0;
  lm_text_to_ip("10.0.0.80", p.HttpProxy);
  p.HttpPort = 80;
  lm_text_to_ip("10.0.0.21", p.FtpProxy);
  p.FtpPort = 21;
  lm_text_to_ip("10.0.0.43", p.SslProxy);
  p.SslPort = 443;
  lm_text_to_ip("10.0.0.70", p.GopherProxy);
  p.GopherPort = 70;
  lm_text_to_ip("10.0.0.108", p.SocksProxy);
  p.SocksPort = 1080;
  p.SocksVersion = 0;
  lm_set_text(p.NoProxyFor, "localhost,.corp");
  return p;
}

// The user's Firefox directory below the sandbox root, relative to it.
std::string ff_rel() {
  return lm_strip_root(lm_firefox_dir());
}

} // namespace

TEST_F(Proxy, PreferenceLinesForEveryType) {
  LocationProfile p{};
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "http://intra.example/");
  lm_set_text(p.ProxyConfigUrl, "http://wpad.example/proxy.pac");
  const std::string home = "user_pref(\"browser.startup.homepage\",  \"http://intra.example/\");\n";
  struct Case {
    uint32_t type;
    std::string text;
  } cases[] = {
      {PROXY_DIRECT, home + kType0},
      {PROXY_AUTODETECT, home + "user_pref(\"network.proxy.type\",  4);\n"},
      {PROXY_URL, home + "user_pref(\"network.proxy.type\",  2);\n"
                         "user_pref(\"network.proxy.autoconfig_url\",  "
                         "\"http://wpad.example/proxy.pac\");\n"},
      {7, home},
  };
  for (const auto &c : cases) {
    p.ProxyType = c.type;
    EXPECT_EQ(lm_proxy_prefs(p), c.text) << "type " << c.type;
  }
  p.UseHomePage = 0;
  p.ProxyType = PROXY_DIRECT;
  EXPECT_EQ(lm_proxy_prefs(p), kType0);
  // A value cannot start a line of its own.
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "a\n\");user_pref(\"x\", 1");
  EXPECT_EQ(lm_proxy_prefs(p).find("\nuser_pref(\"x\""), std::string::npos);
}

namespace {

// One preference line as Firefox reads it: user_pref(<string>, <value>);
// with JavaScript string literals. false when the line is not exactly that.
bool parse_pref(const std::string &line, std::string &key, std::string &value) {
  size_t i = 0;
  auto literal = [&](std::string &out) {
    if (i >= line.size() || line[i] != '"') return false;
    out.clear();
    for (++i; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        ++i;
        return true;
      }
      if (c == '\\') {
        if (++i >= line.size()) return false;
        c = line[i];
      } else if (c == '\n') {
        return false;
      }
      out += c;
    }
    return false;
  };
  const std::string head = "user_pref(";
  if (line.compare(0, head.size(), head) != 0) return false;
  i = head.size();
  if (!literal(key) || i >= line.size() || line[i++] != ',') return false;
  while (i < line.size() && line[i] == ' ')
    ++i;
  if (i < line.size() && line[i] == '"') {
    if (!literal(value)) return false;
  } else {
    size_t end = line.find(')', i);
    if (end == std::string::npos) return false;
    value = line.substr(i, end - i);
    i = end;
  }
  return line.compare(i, std::string::npos, ");\n") == 0;
}

// The keys and values of a user.js text; a line that is not one
// preference gives the key "?".
std::vector<std::pair<std::string, std::string>> prefs_of(const std::string &text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start + 1);
    std::string k, v;
    if (!parse_pref(line, k, v)) k = "?";
    out.emplace_back(k, v);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

} // namespace

// A value is one JavaScript string whatever it holds: quotes and
// backslashes are escaped, so no value adds or ends a preference.
TEST_F(Proxy, ValuesStayOneValue) {
  const char *values[] = {
      "http://x/\");user_pref(\"network.proxy.type\", 5);//",
      "ends-in-a-backslash\\",
      "c:\\dir\\\"quoted\"",
      "\\\");user_pref(\"app.update.url\", \"http://evil/\");//",
      "plain",
  };
  for (const char *v : values) {
    SCOPED_TRACE(v);
    LocationProfile p = manual(false);
    p.UseHomePage = 1;
    lm_set_text(p.HomePage, v);
    lm_set_text(p.NoProxyFor, v);
    auto prefs = prefs_of(lm_proxy_prefs(p));
    ASSERT_EQ(prefs.size(), 14u);
    EXPECT_EQ(prefs.front(), (std::pair<std::string, std::string>{"browser.startup.homepage", v}));
    EXPECT_EQ(prefs.back(),
              (std::pair<std::string, std::string>{"network.proxy.no_proxies_on", v}));
    for (const auto &[k, val] : prefs)
      EXPECT_NE(k, "?");

    p.ProxyType = PROXY_URL;
    lm_set_text(p.ProxyConfigUrl, v);
    prefs = prefs_of(lm_proxy_prefs(p));
    using KV = std::pair<std::string, std::string>;
    EXPECT_EQ(prefs, (std::vector<KV>{{"browser.startup.homepage", v},
                                      {"network.proxy.type", "2"},
                                      {"network.proxy.autoconfig_url", v}}));
  }

  // Read back, a value keeps its quotes and backslashes.
  const std::string ff = ff_rel();
  sb->write(ff + "cd34.default/prefs.js", "");
  LocationProfile p{};
  p.ProxyType = PROXY_DIRECT;
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "c:\\dir\\\"quoted\"");
  ASSERT_EQ(lm_proxy_set_config(&p), 0);
  LocationProfile q{};
  ASSERT_EQ(lm_proxy_get_config(&q), 0);
  EXPECT_EQ(lm_get_text(q.HomePage), "c:\\dir\\\"quoted\"");
}

TEST_F(Proxy, ManualProxies) {
  EXPECT_EQ(lm_proxy_prefs(manual(false)),
            "user_pref(\"network.proxy.type\",  1);\n"
            "user_pref(\"network.proxy.http\",  \"10.0.0.80\");\n"
            "user_pref(\"network.proxy.http_port\",80);\n"
            "user_pref(\"network.proxy.ftp\",  \"10.0.0.21\");\n"
            "user_pref(\"network.proxy.ftp_port\",21);\n"
            "user_pref(\"network.proxy.ssl\",  \"10.0.0.43\");\n"
            "user_pref(\"network.proxy.ssl_port\",443);\n"
            "user_pref(\"network.proxy.gopher\",  \"10.0.0.70\");\n"
            "user_pref(\"network.proxy.gopher_port\",70);\n"
            "user_pref(\"network.proxy.socks\",  \"10.0.0.108\");\n"
            "user_pref(\"network.proxy.socks_port\",1080);\n"
            "user_pref(\"network.proxy.socks_version\", 4);\n"
            "user_pref(\"network.proxy.no_proxies_on\",  \"localhost,.corp\");\n");
  LocationProfile same = manual(true);
  same.SocksVersion = 1;
  EXPECT_EQ(lm_proxy_prefs(same), "user_pref(\"network.proxy.type\",  1);\n"
                                  "user_pref(\"network.proxy.http\",  \"10.0.0.80\");\n"
                                  "user_pref(\"network.proxy.http_port\",80);\n"
                                  "user_pref(\"network.proxy.share_proxy_settings\", true);\n"
                                  "user_pref(\"network.proxy.no_proxies_on\",  "
                                  "\"localhost,.corp\");\n");
}

TEST_F(Proxy, ValuesOfPreferenceLines) {
  char v[64];
  struct Case {
    const char *line, *key;
    int result;
    const char *value;
  } cases[] = {
      {"user_pref(\"network.proxy.http\",  \"10.0.0.80\");\n", "network.proxy.http", 1,
       "10.0.0.80"},
      {"user_pref(\"network.proxy.http_port\",80);\n", "network.proxy.http_port", 1, "80"},
      {"user_pref(\"network.proxy.type\",  4);\n", "network.proxy.type", 1, "4"},
      {"user_pref(\"network.proxy.share_proxy_settings\", true);", "share_proxy_settings", 1,
       "true"},
      {"user_pref(\"network.proxy.type\",  4);\n", "browser.startup.homepage", 0, ""},
  };
  for (const auto &c : cases) {
    v[0] = 0;
    EXPECT_EQ(get_value_from_proxy(v, sizeof v, c.line, c.key), c.result) << c.line;
    EXPECT_STREQ(v, c.value);
  }
  EXPECT_EQ(get_value_from_proxy(nullptr, 4, "x", "x"), -1);
  // A long value is cut to the buffer.
  std::string longline =
      "user_pref(\"browser.startup.homepage\",  \"" + std::string(300, 'a') + "\");";
  EXPECT_EQ(get_value_from_proxy(v, sizeof v, longline.c_str(), "browser.startup.homepage"), 1);
  EXPECT_EQ(strlen(v), sizeof v - 1);
}

TEST_F(Proxy, WriteIntoEveryProfileAndReadTheDefaultBack) {
  const std::string ff = ff_rel();
  ASSERT_FALSE(ff.empty());
  LocationProfile p = manual(false);
  p.UseHomePage = 1;
  lm_set_text(p.HomePage, "http://intra.example/");
  EXPECT_EQ(lm_proxy_set_config(&p), -1); // no Firefox directory yet

  sb->write(ff + "ab12.work/prefs.js", "");
  sb->write(ff + "cd34.default/prefs.js", "");
  sb->write(ff + "profiles.ini", "[General]\n");
  ASSERT_EQ(chown(sb->path(ff + "cd34.default").c_str(), 1234, 2345), 0);
  EXPECT_EQ(lm_proxy_set_config(&p), 0);
  const std::string text = lm_proxy_prefs(p);
  EXPECT_EQ(sb->read(ff + "ab12.work/user.js"), text);
  EXPECT_EQ(sb->read(ff + "cd34.default/user.js"), text);
  EXPECT_FALSE(sb->exists(ff + "profiles.ini/user.js"));
  struct stat st;
  ASSERT_EQ(stat(sb->path(ff + "cd34.default/user.js").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u); // the profile directory's owner
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Read back from the "default" directory only.
  sb->write(ff + "ab12.work/user.js", kType0);
  LocationProfile q{};
  EXPECT_EQ(lm_proxy_get_config(&q), 0);
  EXPECT_EQ(q.ProxyType, PROXY_MANUAL);
  EXPECT_EQ(q.UseHomePage, 1);
  EXPECT_EQ(lm_get_text(q.HomePage), "http://intra.example/");
  EXPECT_EQ(lm_get_text(q.NoProxyFor), "localhost,.corp");
  EXPECT_EQ(q.SocksVersion, 0u);
  EXPECT_EQ(lm_ip_to_text(q.HttpProxy), "10.0.0.80");
  EXPECT_EQ(lm_ip_to_text(q.FtpProxy), "10.0.0.21");
  EXPECT_EQ(lm_ip_to_text(q.SslProxy), "10.0.0.43");
  EXPECT_EQ(lm_ip_to_text(q.GopherProxy), "10.0.0.70");
  EXPECT_EQ(lm_ip_to_text(q.SocksProxy), "10.0.0.108");
  EXPECT_EQ((std::vector<uint32_t>{q.HttpPort, q.FtpPort, q.SslPort, q.GopherPort, q.SocksPort}),
            (std::vector<uint32_t>{80, 21, 443, 70, 1080}));

  // The same proxy for all, and the other types, survive the round trip.
  for (uint32_t type : {PROXY_DIRECT, PROXY_AUTODETECT, PROXY_URL, PROXY_MANUAL}) {
    LocationProfile w = manual(true);
    w.ProxyType = type;
    ASSERT_EQ(lm_proxy_set_config(&w), 0);
    LocationProfile r{};
    r.SocksVersion = 1;
    ASSERT_EQ(lm_proxy_get_config(&r), 0);
    EXPECT_EQ(r.ProxyType, type);
    if (type == PROXY_MANUAL) {
      EXPECT_EQ(r.SameProxyForAll, 1);
      EXPECT_EQ(lm_ip_to_text(r.HttpProxy), "10.0.0.80");
      EXPECT_EQ(r.HttpPort, 80u);
    }
  }

  // Command 112 captures the browser settings too.
  LocationProfile w = manual(false);
  ASSERT_EQ(lm_proxy_set_config(&w), 0);
  Reply rep = call_name(CMD_GETSYSPFILE, "eth");
  ASSERT_EQ(rep.status(), 0u);
  EXPECT_EQ(rep.size, RS_PROFILE);
  auto sys = rep.payload<LocationProfile>();
  EXPECT_EQ(sys.ProxyType, PROXY_MANUAL);
  EXPECT_EQ(sys.SocksPort, 1080u);
}

// A logind session record as systemd writes it.
static std::string session_record(const std::string &uid, const std::string &user, const char *type,
                           const char *state, const char *remote, const char *cls) {
  return "# This is private data. Do not parse.\nUID=" + uid + "\nUSER=" + user +
         "\nACTIVE=" + (std::string(state) == "active" ? "1" : "0") + "\nIS_DISPLAY=1\nSTATE=" +
         state + "\nREMOTE=" + remote + "\nTYPE=" + type + "\nCLASS=" + cls +
         "\nSCOPE=session-2.scope\nSEAT=seat0\n";
}

// Started by systemd the daemon has no login name and runs as root: the
// settings go to the requesting client's user, else to the users of the
// active local graphical sessions, and only without either to root.
TEST_F(Proxy, SettingsGoToTheDesktopUsers) {
  if (getlogin()) GTEST_SKIP() << "this test program has a login name";
  const std::string sessions = "/run/systemd/sessions/";
  EXPECT_EQ(lm_proxy_users(0), std::vector<std::string>{"root"});
  EXPECT_EQ(lm_proxy_users(65534), std::vector<std::string>{"nobody"});

  sb->write(sessions + "1", session_record("0", "root", "tty", "online", "0", "user"));
  sb->write(sessions + "2", session_record("65534", "nobody", "x11", "active", "0", "user"));
  sb->write(sessions + "3", session_record("4000001", "bob", "wayland", "active", "1", "user"));
  sb->write(sessions + "4", session_record("4000002", "gdm", "wayland", "active", "0", "greeter"));
  sb->write(sessions + "5", session_record("4000003", "carol", "wayland", "online", "0", "user"));
  sb->write(sessions + "6", session_record("4000004", "alice", "wayland", "active", "0", "user"));
  sb->write(sessions + "7", session_record("65534", "nobody", "wayland", "active", "0", "user"));
  // nobody's x11 session and alice's wayland one (alice has no passwd
  // entry here: the record's name); not the console, the remote, the
  // greeter's or the inactive session.
  EXPECT_EQ(lm_desktop_users(), (std::vector<std::string>{"nobody", "alice"}));
  EXPECT_EQ(lm_proxy_users(0), (std::vector<std::string>{"nobody", "alice"}));
  EXPECT_EQ(lm_proxy_users(65534), std::vector<std::string>{"nobody"}); // the client decides

  // Both desktop users' Firefox profiles get user.js, owned by them; root's
  // does not.
  LocationProfile p = manual(true);
  sb->write("/home/nobody/.mozilla/firefox/n1.default-release/prefs.js", "");
  sb->write("/home/alice/.mozilla/firefox/a1.default/prefs.js", "");
  sb->write("/root/.mozilla/firefox/r1.default/prefs.js", "");
  ASSERT_EQ(chown(sb->path("/home/alice/.mozilla/firefox/a1.default").c_str(), 4000004, 4000004), 0);
  EXPECT_EQ(lm_proxy_set_config(&p), 0);
  EXPECT_EQ(sb->read("/home/nobody/.mozilla/firefox/n1.default-release/user.js"), lm_proxy_prefs(p));
  EXPECT_EQ(sb->read("/home/alice/.mozilla/firefox/a1.default/user.js"), lm_proxy_prefs(p));
  EXPECT_FALSE(sb->exists("/root/.mozilla/firefox/r1.default/user.js"));
  struct stat st;
  ASSERT_EQ(stat(sb->path("/home/alice/.mozilla/firefox/a1.default/user.js").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4000004u);

  // One desktop user without a Firefox folder: the other still gets it.
  remove_tree(sb->path("/home/alice"));
  EXPECT_EQ(lm_proxy_set_config(&p), 0);
}

TEST_F(Proxy, LinksPlacedByTheUserAreNotFollowed) {
  const std::string ff = ff_rel();
  std::string victim = sb->write("/etc/victim", "keep me\n");
  sb->write(ff + "ab12.default/prefs.js", "");
  // user.js is a link to a file the user must not change.
  ASSERT_EQ(symlink(victim.c_str(), sb->path(ff + "ab12.default/user.js").c_str()), 0);
  // A "profile" that is a link to a system directory.
  ASSERT_EQ(symlink(sb->path("/etc").c_str(), sb->path(ff + "zz.default").c_str()), 0);

  LocationProfile p{};
  p.ProxyType = PROXY_DIRECT;
  EXPECT_EQ(lm_proxy_set_config(&p), 0);
  EXPECT_EQ(sb->read("/etc/victim"), "keep me\n");
  EXPECT_FALSE(sb->exists("/etc/user.js"));
  struct stat st;
  ASSERT_EQ(lstat(sb->path(ff + "ab12.default/user.js").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)); // the link was replaced, not written through
  EXPECT_EQ(sb->read(ff + "ab12.default/user.js"), kType0);

  // Reading never follows a link either (its content would reach any user).
  ASSERT_EQ(unlink(sb->path(ff + "ab12.default/user.js").c_str()), 0);
  sb->write("/etc/secret", "user_pref(\"browser.startup.homepage\",  \"secret\");\n");
  ASSERT_EQ(symlink(sb->path("/etc/secret").c_str(), sb->path(ff + "ab12.default/user.js").c_str()),
            0);
  LocationProfile q{};
  EXPECT_EQ(lm_get_proxy(sb->path(ff + "ab12.default").c_str(), &q), -1);
  EXPECT_EQ(q.UseHomePage, 0);

  // A Firefox tree that is itself a link is not used.
  std::string home = ff.substr(0, ff.find("/.mozilla/"));
  remove_tree(sb->path(home + "/.mozilla"));
  sb->write("/elsewhere/firefox/x.default/prefs.js", "");
  ASSERT_EQ(symlink(sb->path("/elsewhere").c_str(), sb->path(home + "/.mozilla").c_str()), 0);
  EXPECT_EQ(lm_proxy_set_config(&p), -1);
  EXPECT_FALSE(sb->exists("/elsewhere/firefox/x.default/user.js"));
}
