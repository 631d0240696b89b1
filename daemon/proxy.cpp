/*
 * Writes and reads the Firefox preferences file user.js, which carries a location profile's home
 * page and proxy settings. lm_proxy_prefs turns a profile into user_pref lines, and parse_prefs
 * with get_value_from_proxy turns such lines back into profile fields, so both sides must agree on
 * key names and line order. The users served come from the login, then the requesting uid, then
 * the graphical logind sessions, then the daemon's own user. Profile folders are opened without
 * following links, and a new user.js replaces the old one by rename.
 */
#include "proxy.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/seams.h"

namespace {

// The reading loop stops once this much or more is held, so the text can exceed it by less than
// one 4096-byte buffer.
constexpr size_t kMaxUserJs = 1 << 20; // read no more of a user.js than this

// Closes a descriptor on every way out.
struct Fd {
  // -1 means no descriptor. Copying is forbidden so that the descriptor is closed only once.
  int fd;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

// Accepts a name usable as one path component: not empty, not "." or "..", and without a slash.
// User names end up in /home/<name>.
bool usable_name(const std::string &n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

// Text inserted into a preference line as the inside of a JavaScript
// string literal: backslashes and double quotes escaped, so that the value
// stays one value, and no control characters, so that it cannot start a
// line of its own.
std::string pref_text(const char *field, size_t size) {
  // Example: the field text a"b\c becomes a\"b\\c, and a tab or line break inside it is dropped.
  std::string out;
  for (char c : lm_get_text(field, size)) {
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

void add_value(std::string &out, const char *prefix, const std::string &value) {
  // Closes the string literal and the call: with the prefix user_pref("x",  " and value v, it
  // appends user_pref("x",  "v");.
  out += prefix;
  out += value;
  out += "\");\n";
}

// Each proxy's port has its own preference (network.proxy.<kind>_port).
void add_port(std::string &out, const char *kind, uint32_t port) {
  // The port goes out as a signed number: 8080 for http gives
  // user_pref("network.proxy.http_port",8080);.
  out += "user_pref(\"network.proxy.";
  out += kind;
  out += "_port\",";
  out += std::to_string(static_cast<int32_t>(port));
  out += ");\n";
}

// A user's Firefox directory, opened: the home directory as the system
// names it, then ".mozilla" and "firefox" without following links.
int open_firefox_dir(const std::string &user) {
  // The home directory itself may be reached through a link, since it is opened without
  // O_NOFOLLOW, but .mozilla and firefox below it may not. The caller owns the returned
  // descriptor, which is -1 on any failure, including an empty user.
  if (user.empty()) return -1;
  std::string home = user == "root" ? lm_path("/root") : lm_path("/home/" + user);
  Fd h(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (h.fd < 0) return -1;
  Fd m(openat(h.fd, ".mozilla", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (m.fd < 0) return -1;
  return openat(m.fd, "firefox", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Replace user.js in an open profile directory: a new file beside it, owned
// by the directory's owner, renamed over the old name (a link placed there
// is replaced, never followed).
int write_user_js(int dirfd, const std::string &text) {
  struct stat st;
  // The directory's owner, read here, becomes the owner of the new file when the daemon runs as
  // root.
  if (fstat(dirfd, &st) != 0) return -1;
  static std::atomic<unsigned> counter{0};
  char tmp[64];
  int fd = -1;
  // The temporary name joins the pid, a process-wide counter and the time, and O_EXCL refuses any
  // existing entry, links included. Up to 100 names are tried while they exist, and any other open
  // error ends the attempt.
  for (int i = 0; i < 100 && fd < 0; ++i) {
    snprintf(tmp, sizeof tmp, ".user.js.%d.%u.%ld", static_cast<int>(getpid()), counter++,
             static_cast<long>(time(nullptr)));
    fd = openat(dirfd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  const char *p = text.data();
  size_t left = text.size();
  bool ok = true;
  // A short write continues from where it stopped, an interrupted write is repeated, and a write
  // of zero bytes counts as failure.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The file is created 0600, so no one else can read it before it is complete. Ownership and mode
  // 0644 are set on the descriptor, and fsync puts the content on disk before the rename makes it
  // the live user.js.
  if (ok && geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) ok = false;
  if (ok && fchmod(fd, 0644) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && renameat(dirfd, tmp, dirfd, "user.js") != 0) ok = false;
  // On any failure the temporary file is removed and user.js is left as it was.
  if (!ok) {
    (void)unlinkat(dirfd, tmp, 0);
    return -1;
  }
  return 0;
}

bool read_user_js(int dirfd, std::string &out) {
  // O_NONBLOCK keeps the open from hanging on a FIFO named user.js, and anything that is not a
  // regular file is refused. A read error ends the text where it stands and still returns true.
  Fd fd(openat(dirfd, "user.js", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return false;
  struct stat st;
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.clear();
  char buf[4096];
  while (out.size() < kMaxUserJs) {
    ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

std::vector<std::string> split_lines(const std::string &text) {
  // Each line keeps its line break, and a last line without one is kept too. Empty text gives no
  // lines.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start + 1));
    start = nl + 1;
  }
  return lines;
}

void parse_prefs(const std::string &text, LocationProfile *p) {
  // Each line is tested against the keys in a fixed order, and the first match wins; fields not
  // mentioned keep the values p had. Proxy addresses are taken only once a network.proxy.type line
  // has set PROXY_MANUAL, so that line must come first, as lm_proxy_prefs writes it.
  std::vector<std::string> lines = split_lines(text);
  char v[512];
  // Each manual proxy: its key, where its address and port go, and the key of its port line.
  struct ProxyKey {
    const char *key;
    Ipv4Slot *slot;
    uint32_t *port;
    const char *port_key;
  } proxies[] = {
      {"network.proxy.http", &p->HttpProxy, &p->HttpPort, "network.proxy.http_port"},
      {"network.proxy.ftp", &p->FtpProxy, &p->FtpPort, "network.proxy.ftp_port"},
      {"network.proxy.ssl", &p->SslProxy, &p->SslPort, "network.proxy.ssl_port"},
      {"network.proxy.gopher", &p->GopherProxy, &p->GopherPort, "network.proxy.gopher_port"},
      {"network.proxy.socks", &p->SocksProxy, &p->SocksPort, "network.proxy.socks_port"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    const char *line = lines[i].c_str();
    if (get_value_from_proxy(v, sizeof v, line, "browser.startup.homepage") == 1) {
      lm_set_text(p->HomePage, v);
      p->UseHomePage = 1;
    } else if (get_value_from_proxy(v, sizeof v, line, "network.proxy.no_proxies_on") == 1) {
      lm_set_text(p->NoProxyFor, v);
    } else if (get_value_from_proxy(v, sizeof v, line, "network.proxy.type") == 1) {
      dprintf("network.proxy.type: %s\n", v);
      // The first digit tested that appears in the value decides: "1" gives PROXY_MANUAL and "4"
      // gives PROXY_AUTODETECT. Any other value leaves ProxyType as it was.
      if (strchr(v, '0'))
        p->ProxyType = PROXY_DIRECT;
      else if (strchr(v, '1'))
        p->ProxyType = PROXY_MANUAL;
      else if (strchr(v, '2'))
        p->ProxyType = PROXY_URL;
      else if (strchr(v, '4'))
        p->ProxyType = PROXY_AUTODETECT;
    } else if (get_value_from_proxy(v, sizeof v, line, "network.proxy.socks_version") == 1) {
      // Only version 4 is recorded, as 0. The writer emits this line only when SocksVersion is 0.
      if (strchr(v, '4')) p->SocksVersion = 0;
    } else if (p->ProxyType == PROXY_MANUAL) {
      if (get_value_from_proxy(v, sizeof v, line, "network.proxy.share_proxy_settings") == 1) {
        // "true" anywhere in the value sets SameProxyForAll to 1, and anything else sets it to 0.
        p->SameProxyForAll = strstr(v, "true") ? 1 : 0;
      } else if (p->SameProxyForAll != 1) {
        for (auto &px : proxies) {
          if (get_value_from_proxy(v, sizeof v, line, px.key) != 1) continue;
          lm_text_to_ip(v, *px.slot);
          // The port is read only from the line right after the address line, which is consumed
          // either way.
          if (i + 1 < lines.size()) {
            ++i;
            if (get_value_from_proxy(v, sizeof v, lines[i].c_str(), px.port_key) == 1)
              *px.port = static_cast<uint32_t>(atoi(v));
          }
          break;
        }
      }
    }
  }
}

} // namespace

// ---------------------------------------------------------------- the user

namespace {

std::string user_name_of(uid_t uid) {
  // An unknown uid, a lookup error or an unusable name gives empty text.
  struct passwd pw, *res = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res && usable_name(pw.pw_name))
    return pw.pw_name;
  return {};
}

void add_user(std::vector<std::string> &users, const std::string &name) {
  // Adds each usable name once, keeping the order in which names were first seen.
  if (usable_name(name) && std::find(users.begin(), users.end(), name) == users.end())
    users.push_back(name);
}

} // namespace

std::vector<std::string> lm_desktop_users() {
  // Reads each session file of the logind directory in sorted name order, skipping dot files, as
  // KEY=VALUE lines. A session counts when TYPE is x11, wayland or mir, and it is active, not
  // remote and of class user (or has no class). Its user is the passwd name of UID, falling back
  // to USER when UID is missing, not a plain number, or unknown. Example: TYPE=x11, ACTIVE=1 and
  // UID=1000 give the name of uid 1000.
  std::vector<std::string> users;
  const std::string dir = lm_path(LM_LOGIND_SESSIONS_DIR);
  DIR *d = opendir(dir.c_str());
  if (!d) return users;
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) {
    std::string text;
    if (lm_read_file(dir + "/" + n, text) != 0) continue;
    std::map<std::string, std::string> kv;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      size_t eq = line.find('=');
      if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    const std::string &type = kv["TYPE"];
    bool graphical = type == "x11" || type == "wayland" || type == "mir";
    bool active = kv["ACTIVE"] == "1" || kv["STATE"] == "active";
    bool local = kv["REMOTE"] != "1";
    bool user_class = kv["CLASS"].empty() || kv["CLASS"] == "user";
    if (!graphical || !active || !local || !user_class) continue;
    char *end = nullptr;
    unsigned long uid = strtoul(kv["UID"].c_str(), &end, 10);
    std::string name = (!kv["UID"].empty() && end && !*end) ? user_name_of(static_cast<uid_t>(uid)) : "";
    add_user(users, name.empty() ? kv["USER"] : name);
  }
  return users;
}

std::vector<std::string> lm_proxy_users(uid_t requester) {
  // The first source that yields a usable name decides: getlogin, then the requester's name unless
  // the requester is root, then every graphical desktop user, then the name of the effective uid.
  // Only the desktop step can give more than one user.
  std::vector<std::string> users;
  const char *login = getlogin();
  if (login && usable_name(login)) {
    add_user(users, login); // started from a login: the design's rule
    return users;
  }
  if (requester != 0) add_user(users, user_name_of(requester));
  if (users.empty()) users = lm_desktop_users();
  if (users.empty()) add_user(users, user_name_of(geteuid()));
  return users;
}

std::string lm_proxy_user() {
  // The first user from lm_proxy_users for the current request, or empty when none is found.
  std::vector<std::string> users = lm_proxy_users(lm_request_uid());
  return users.empty() ? std::string() : users.front();
}

std::string lm_firefox_dir_of(const std::string &user) {
  // Root's folder is /root/.mozilla/firefox/ and any other user's is
  // /home/<user>/.mozilla/firefox/. The trailing slash lets callers append a profile name.
  if (user.empty()) return {};
  char buf[512];
  snprintf(buf, sizeof buf, "%s%s%s%s", user == "root" ? "/" : "/home/", user.c_str(), "/",
           ".mozilla/firefox/");
  return lm_path(buf);
}

std::string lm_firefox_dir() { return lm_firefox_dir_of(lm_proxy_user()); }

// ---------------------------------------------------------------- writing

std::string lm_proxy_prefs(const LocationProfile &p) {
  // Writes the home page line only when UseHomePage is set, then the lines of the chosen proxy
  // type; an unknown type adds no proxy lines. Text fields pass through pref_text and addresses
  // through lm_ip_to_text.
  std::string out;
  if (p.UseHomePage)
    add_value(out, "user_pref(\"browser.startup.homepage\",  \"",
              pref_text(p.HomePage, sizeof p.HomePage));
  switch (p.ProxyType) {
  case PROXY_AUTODETECT:
    out += "user_pref(\"network.proxy.type\",  4);\n";
    break;
  case PROXY_DIRECT:
    out += "user_pref(\"network.proxy.type\",  0);\n";
    break;
  case PROXY_URL:
    out += "user_pref(\"network.proxy.type\",  2);\n";
    add_value(out, "user_pref(\"network.proxy.autoconfig_url\",  \"",
              pref_text(p.ProxyConfigUrl, sizeof p.ProxyConfigUrl));
    break;
  case PROXY_MANUAL:
    out += "user_pref(\"network.proxy.type\",  1);\n";
    // With one proxy for all, only http's address and port are written, plus the share flag from
    // which parse_prefs sets SameProxyForAll.
    if (p.SameProxyForAll) {
      add_value(out, "user_pref(\"network.proxy.http\",  \"", lm_ip_to_text(p.HttpProxy));
      add_port(out, "http", p.HttpPort);
      out += "user_pref(\"network.proxy.share_proxy_settings\", true);\n";
    } else {
      add_value(out, "user_pref(\"network.proxy.http\",  \"", lm_ip_to_text(p.HttpProxy));
      add_port(out, "http", p.HttpPort);
      add_value(out, "user_pref(\"network.proxy.ftp\",  \"", lm_ip_to_text(p.FtpProxy));
      add_port(out, "ftp", p.FtpPort);
      add_value(out, "user_pref(\"network.proxy.ssl\",  \"", lm_ip_to_text(p.SslProxy));
      add_port(out, "ssl", p.SslPort);
      add_value(out, "user_pref(\"network.proxy.gopher\",  \"", lm_ip_to_text(p.GopherProxy));
      add_port(out, "gopher", p.GopherPort);
      add_value(out, "user_pref(\"network.proxy.socks\",  \"", lm_ip_to_text(p.SocksProxy));
      add_port(out, "socks", p.SocksPort);
    }
    if (p.SocksVersion == 0) out += "user_pref(\"network.proxy.socks_version\", 4);\n";
    add_value(out, "user_pref(\"network.proxy.no_proxies_on\",  \"",
              pref_text(p.NoProxyFor, sizeof p.NoProxyFor));
    break;
  default:
    break;
  }
  return out;
}

int lm_apply_proxy(const char *dir, const LocationProfile *p) {
  // Writes into the one profile folder given, whose last component must not be a link. The failure
  // message covers both the open and the write.
  if (!dir || !p) return -1;
  std::string path = std::string(dir) + "/user.js";
  dprintf("in proxy,pathname:%s\n", path.c_str());
  Fd d(open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (d.fd < 0 || write_user_js(d.fd, lm_proxy_prefs(*p)) != 0) {
    dprintf("Fail to open file: %s\n", path.c_str());
    return -1;
  }
  return 0;
}

namespace {

// Call fn(name, fd) for each profile folder of the user's Firefox folder,
// each opened without following links (entries that are not folders of
// their own are passed over), until fn returns false. -1 when the Firefox
// folder cannot be opened.
template <typename F> int for_each_firefox_profile(const std::string &user, F fn) {
  Fd f(open_firefox_dir(user));
  if (f.fd < 0) return -1;
  // fdopendir takes over listfd and closedir closes it, so the listing works on a duplicate while
  // f.fd stays open for the openat calls.
  int listfd = dup(f.fd);
  if (listfd < 0) return -1;
  DIR *d = fdopendir(listfd);
  if (!d) {
    close(listfd);
    return -1;
  }
  while (struct dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // Entries that are links, plain files or unreadable folders fail this open and are passed
    // over.
    Fd pd(openat(f.fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (pd.fd < 0) continue;
    if (!fn(e->d_name, pd.fd)) break;
  }
  closedir(d);
  // Returns 0 once the folder was listed, whatever fn returned.
  return 0;
}

} // namespace

int lm_proxy_set_config(const LocationProfile *p) {
  // The same text goes into user.js in every profile folder of every user that lm_proxy_users
  // names, and a failed write is only logged. The result is 0 when at least one user's Firefox
  // folder could be opened, and -1 otherwise or for a null profile.
  if (!p) return -1;
  const std::string text = lm_proxy_prefs(*p);
  int result = -1;
  for (const std::string &user : lm_proxy_users(lm_request_uid())) {
    const std::string base = lm_firefox_dir_of(user);
    int r = for_each_firefox_profile(user, [&](const char *name, int fd) {
      dprintf("in proxy,pathname:%s\n", (base + name + "/user.js").c_str());
      if (write_user_js(fd, text) != 0)
        dprintf("Fail to open file: %s%s/user.js\n", base.c_str(), name);
      return true;
    });
    if (r == 0) result = 0;
  }
  return result;
}

// ---------------------------------------------------------------- reading

int get_value_from_proxy(char *value, size_t size, const char *line, const char *key) {
  // Returns -1 for bad arguments, 0 when the key is not in the line, and 1 when it is. The value
  // is written NUL-terminated and cut to size - 1 characters, and may be empty.
  if (!value || !line || !key || size == 0) return -1;
  const char *k = strstr(line, key);
  if (!k) return 0;
  const char *s = k + strlen(key);
  for (int i = 0; i < 2 && *s; ++i)
    ++s; // the closing quote and the comma
  while (*s == ' ' || *s == ',' || *s == '"')
    ++s;
  // Up to the next double quote, blank or ')'; a backslash takes the
  // character after it as it is (the writer escapes quotes and backslashes).
  size_t n = 0;
  for (; *s && !strchr("\" )\r\n", *s); ++s) {
    // The escape a\"b\\c reads back as a"b\c. A backslash before a line break or at the end is
    // kept as a plain character.
    if (*s == '\\' && s[1] && s[1] != '\r' && s[1] != '\n') ++s;
    if (n + 1 < size) value[n++] = *s;
  }
  value[n] = 0;
  dprintf("%s:%s\n", key, value);
  return 1;
}

int lm_get_proxy(const char *dir, LocationProfile *p) {
  // Reads user.js of the given folder into p. Keys absent from the file leave p's fields as they
  // were.
  if (!dir || !p) return -1;
  std::string path = std::string(dir) + "/user.js";
  Fd d(open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string text;
  if (d.fd < 0 || !read_user_js(d.fd, text)) {
    dprintf("Fail to open file: %s\n", path.c_str());
    return -1;
  }
  parse_prefs(text, p);
  return 0;
}

int lm_proxy_get_config(LocationProfile *p) {
  // Only the proxy user's first profile folder whose name contains "default", in directory listing
  // order, is read. The result is that of the folder walk, so it is 0 even when no such profile
  // exists or its user.js cannot be read.
  if (!p) return -1;
  const std::string user = lm_proxy_user();
  const std::string base = lm_firefox_dir_of(user);
  return for_each_firefox_profile(user, [&](const char *name, int fd) {
    if (!strstr(name, "default")) return true;
    std::string text;
    if (read_user_js(fd, text))
      parse_prefs(text, p);
    else
      dprintf("Fail to open file: %s%s/user.js\n", base.c_str(), name);
    return false; // the first "default" profile decides
  });
}
