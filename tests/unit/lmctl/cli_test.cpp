// lmctl end to end against the daemon's command handlers on the real bus:
// the real program is run with exact argument vectors (no shell), and its
// output, exit status and the daemon's tables are checked.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/fields.h"
#include "common/paths.h"
#include "daemon/commands.h"
#include "daemon/limits.h"
#include "daemon/state.h"
#include "support/daemon_fixture.h"
#include "tools/lmctl_fields.h"

#ifdef LM_HAVE_QTCORE
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

namespace {

const std::string kLmctl = std::string(LM_BINARY_DIR) + "/tools/lmctl";

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Run lmctl without a controlling terminal (setsid), stdin from `input`,
// as uid (with only its own group) when it is not 0.
Outcome lmctl(const std::vector<std::string> &args, const std::string &input = "", uid_t uid = 0) {
  // Three pipes for stdin, stdout and stderr, made with O_CLOEXEC so the parent's copies close on
  // exec. dup2 clears that flag on descriptors 0, 1 and 2, so only those survive into lmctl. If
  // any pipe cannot be made, the run reports the default Outcome: code -1 and empty output.
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // setsid leaves lmctl without a controlling terminal, so every case that would prompt for a
    // secret ends in "no terminal to ask on" instead of waiting.
    setsid();
    // Supplementary groups and the gid are dropped before setuid, because once the uid is no
    // longer 0 they can no longer be changed; the gid takes the uid's number. Exit 126 marks a
    // failed switch apart from lmctl's own codes.
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // argv[0] is the program path and each argument is passed as one word with no shell, so empty
    // strings, blanks and names such as "--" or "-h" reach lmctl unchanged; execv needs the
    // closing null pointer.
    std::vector<char *> argv{const_cast<char *>(kLmctl.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the parent's atexit handlers and stdio buffers
    // that the child inherited.
    _exit(127);
  }
  // The parent closes the child's ends of the pipes; otherwise stdout and stderr would never
  // report end of file, and the loop below would wait for the full timeout.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The whole input is written and stdin is then closed, so a reader such as psk-file=- sees one
  // line and then end of file.
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  Outcome r;
  // Both pipes are drained together so that neither can fill up and stall lmctl while the other is
  // being read.
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  // Each poll waits at most 30 s; a timeout or error ends the loop with whatever output has been
  // read so far.
  while (open_fds > 0 && poll(p, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      // revents also carries POLLHUP; the read that follows then returns 0 and closes that stream.
      if (!p[i].revents) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      // End of file and read errors both close the stream; an fd of -1 makes poll ignore that
      // entry from then on.
      if (n <= 0) {
        close(p[i].fd);
        p[i].fd = -1;
        --open_fds;
      } else {
        (i ? r.err : r.out).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // Normal exits give their status; death by a signal leaves -1.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Each argument is shown in brackets so empty or blank ones stay visible: {"apply", "   "} reads
// "lmctl [apply] [   ]".
std::string describe(const std::vector<std::string> &args, const Outcome &r) {
  std::string s = "lmctl";
  for (const auto &a : args) s += " [" + a + "]";
  return s + "\n exit " + std::to_string(r.code) + "\n out: " + r.out + "\n err: " + r.err;
}

} // namespace

// Each test gets a daemon bus whose requests go to ProcessCmd, plus five saved profiles: office
// with one network, two whose names look like options, a UTF-8 named wireless one, and one whose
// name holds a lone 8-bit byte.
class Cli : public DaemonTest {
 protected:
  void SetUp() override {
    DaemonTest::SetUp();
    sb->write("/opt/orvex/lm/cfg/setting.conf", "", 0666);
    // lmctl reaches ProcessCmd through the bus bound to this lock file; the "no daemon" case
    // points --lock elsewhere to get exit 8.
    ASSERT_EQ(Com_Initialize(0, lm_path(LM_LOCK_FILE).c_str(), ProcessCmd, 0), 0);
    LocationProfile office = profile("office");
    // office gets one network with a comment; the networks, forget and switch-list cases count and
    // print this entry.
    office.MacCount = 1;
    lm_set_text(office.MacEntries[0].Mac, "024c4f4f5001");
    lm_set_text(office.MacEntries[0].Comment, "third floor");
    ASSERT_EQ(save(office).status(), ST_OK);
    // Profiles named "-h" and "--json" let the cases check that a word after "--" is read as a
    // name and not as an option.
    ASSERT_EQ(save(profile("-h")).status(), ST_OK);
    ASSERT_EQ(save(profile("--json")).status(), ST_OK);
    ASSERT_EQ(save(profile("Caf\xc3\xa9", LINK_WIRELESS, true, "Caf\xc3\xa9 Net")).status(), ST_OK);
    // \xe9 on its own is not valid UTF-8; the JSON test expects this name to come back read as
    // Latin-1.
    ASSERT_EQ(save(profile("Caf\xe9 latin", LINK_WIRELESS, true, "x")).status(), ST_OK);
    // Commands recorded while the profiles were saved are dropped, so the checks after the
    // command-line table see only what lmctl caused.
    clear_commands();
  }
  void TearDown() override {
    // The bus is released first in case a test held it with setMsgMutex(1) and then failed before
    // releasing it.
    setMsgMutex(0);
    Com_Finalize();
    DaemonTest::TearDown();
  }
  // Fetches a profile through CMD_GETPFILE and copies the record that follows the reply's 4-byte
  // prefix; the request is sent once for the status check and again for the bytes.
  LocationProfile stored(const std::string &name) {
    LocationProfile p{};
    EXPECT_EQ(call_name(CMD_GETPFILE, name).status(), ST_OK) << name;
    memcpy(&p, call_name(CMD_GETPFILE, name).bytes.data() + 4, sizeof p);
    return p;
  }
  // Absolute path inside the sandbox; callers strip sb->root again when they need a
  // sandbox-relative path for sb->read or sb->write.
  std::string tmp(const std::string &name) { return sb->root + "/" + name; }
};

// Command lines -> exit status and what they print. Each row is one case a
// user met: wrong or silent answers, options taken from the wrong place.
TEST_F(Cli, CommandLinesGiveTheRightStatusAndWords) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int code;
    // An empty substring always matches, because find("") returns 0.
    const char *out; // substring of standard output ("" = not checked)
    const char *err; // substring of standard error
  } cases[] = {
      {"version", {"--version"}, 0, "lmctl (Lumetra) ", ""},
      {"no verb", {}, 2, "", "no verb given"},
      {"unknown verb", {"frobnicate"}, 2, "", "unknown verb 'frobnicate'"},
      {"unknown option", {"list", "--bogus"}, 2, "", "unknown option --bogus"},
      {"missing argument", {"show"}, 2, "", "missing argument: lmctl show NAME"},
      {"too many", {"show", "a", "b"}, 2, "", "too many arguments"},
      {"show unknown", {"show", "nosuch"}, 10, "", "no such profile: nosuch"},
      {"status unknown", {"status", "nosuch"}, 10, "", "no such profile: nosuch"},
      {"stop unknown", {"stop", "nosuch"}, 10, "", "no such profile: nosuch"},
      {"apply unknown", {"apply", "nosuch"}, 10, "", "no such profile: nosuch"},
      {"delete unknown", {"delete", "nosuch"}, 10, "", "no such profile: nosuch"},
      {"networks unknown", {"networks", "nosuch"}, 10, "", "no such profile"},
      {"apply empty name", {"apply", ""}, 2, "", "may not be empty"},
      {"apply blank name", {"apply", "   "}, 2, "", "may not be empty"},
      {"name too long", {"show", std::string(128, 'a')}, 2, "", "at most 127 bytes"},
      {"verb help", {"show", "-h"}, 0, "usage: lmctl show", ""},
      {"profile named -h", {"show", "--", "-h"}, 0, "name:               -h\n", ""},
      {"profile named --json", {"show", "--", "--json"}, 0, "name:               --json\n", ""},
      {"json after the verb", {"show", "office", "--json"}, 0, "{\"name\":\"office\"", ""},
      {"json before the verb", {"-j", "show", "office"}, 0, "{\"name\":\"office\"", ""},
      {"json is not a verb option of apply", {"apply", "office", "--json"}, 2, "", "unknown option --json"},
      {"global option after verb is a verb option", {"list", "--lock", "x"}, 2, "", "unknown option"},
      {"terse list", {"-t", "list"}, 0, "office:ethernet:\n-h:ethernet:\n", ""},
      {"show masks nothing it has not", {"show", "office"}, 0, "network:            024c4f4f5001", ""},
      {"switch-set typo", {"switch-set", "ethernet", "on", "offfice"}, 10, "",
       "no entry named 'offfice' in the ethernet switching list"},
      {"switch-set bad list", {"switch-set", "both", "on"}, 2, "", "switch-set takes"},
      {"switch list counts networks", {"switch-list"}, 0, "office (1 network)", ""},
      {"networks", {"-t", "networks", "office"}, 0, "024c4f4f5001::third floor\n", ""},
      {"forget a network it does not know", {"forget", "office", "00:11:22:33:44:55"}, 1, "",
       "does not know the network 001122334455"},
      {"forget bad mac", {"forget", "office", "zz"}, 2, "", "not a MAC address"},
      {"make bad mac", {"make", "x", "--mac", "zz"}, 2, "", "not a MAC address: 'zz'"},
      {"make bad mac groups", {"make", "x", "--mac", "024c:4f4f:5001"}, 2, "", "not a MAC address"},
      {"make wireless without ssid", {"make", "x", "link=wireless"}, 2, "", "needs ssid="},
      {"make static without mask", {"make", "x", "address=10.0.0.5"}, 2, "", "needs netmask="},
      {"make bad netmask", {"make", "x", "netmask=255.0.255.0"}, 2, "", "not a netmask"},
      {"make auto with static", {"make", "x", "link=auto", "dhcp=no"}, 2, "", "always uses DHCP"},
      {"make unknown field", {"make", "x", "colour=blue"}, 2, "", "unknown field 'colour'"},
      {"make field without value", {"make", "x", "dns"}, 2, "", "needs a value"},
      {"make five dns", {"make", "x", "dns=1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5"}, 2, "", "1 to 4"},
      {"make invalid name", {"make", "a/b"}, 2, "", "invalid profile name"},
      {"make secured without terminal", {"make", "x", "link=wireless", "ssid=n", "security=wpa2-psk"}, 2,
       "", "no terminal to ask on: give psk-file=FILE"},
      {"psk file that does not fit", {"make", "x", "link=wireless", "ssid=n", "security=wep64", "psk-file=-"}, 2,
       "", "psk-file does not fit security=wep64"},
      {"modify without fields", {"modify", "office"}, 2, "", "at least one FIELD=VALUE"},
      {"modify unknown profile", {"modify", "nosuch", "dns=1.2.3.4"}, 10, "", "no such profile: nosuch"},
      {"modify bad address", {"modify", "office", "dns=1.2.3"}, 2, "", "not an IPv4 address: 1.2.3"},
      {"wait not a number", {"-w", "soon", "list"}, 2, "", "--wait takes a number of seconds"},
      {"no daemon", {"--lock", "/nonexistent/lock.lm", "list"}, 8, "", "locd is not running"},
      {"make on", {"make", "x", "--mac", "02:4C:4F:4F:50:01", "--save"}, 0, "", ""},
      {"make twice", {"make", "x", "--save"}, 1, "", "a profile named x exists"},
  };
  // Rows run in order against the same daemon: "make twice" relies on "make on" having saved x,
  // and the check after the loop reads that x back.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = lmctl(c.args);
    std::string d = describe(c.args, r);
    EXPECT_EQ(r.code, c.code) << d;
    // Output is checked only for containment, so one row can match part of a line, such as a
    // single network entry.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << d;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << d;
    if (c.code != 0) {
      // On failure stderr must begin with "lmctl: ", not with usage text or another prefix.
      EXPECT_TRUE(r.err.find("lmctl: ") == 0) << "one line that says what happened\n" << d;
    }
  }
  // Nothing of the refused commands reached the daemon: no stop ran (it
  // would suspend automatic switching), the switching list is unchanged.
  for (const auto &line : commands()) EXPECT_EQ(line.find("onscreen_lm.sh"), std::string::npos) << line;
  // Even after the switch-set rows, ethernet switching stays disabled and no entry is marked
  // included.
  auto eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  EXPECT_EQ(eth.Enabled, 0);
  for (int i = 0; i < eth.Count; ++i) EXPECT_EQ(eth.entries[i].Included, 0);
  // The MAC reached the profile as the daemon compares it.
  EXPECT_STREQ(stored("x").MacEntries[0].Mac, "024c4f4f5001");
}

// A user over the per-user limit of expensive requests (here captures, by
// uid 4001, outside the managers' group) is told to wait and for how long,
// not that the group is missing.
TEST_F(Cli, BusyIsToldApartFromNotAllowed) {
  // Walks from the cfg directory up to the sandbox root, making each level 0755 so uid 4001 can
  // reach it. With a root of "/r", the loop visits "/r/opt/orvex/lm/cfg", "/r/opt/orvex/lm",
  // "/r/opt/orvex", "/r/opt" and "/r", then stops on "", which is shorter than the root.
  for (std::string p = sb->path("/opt/orvex/lm/cfg"); p.size() >= sb->root.size();
       p = p.substr(0, p.rfind('/')))
    ASSERT_EQ(chmod(p.c_str(), 0755), 0) << p;
  Outcome r;
  // LM_EXPENSIVE_BURST + 1 captures with distinct names: the first LM_EXPENSIVE_BURST must not be
  // refused with 12, and the last one, kept in r, must be.
  for (int i = 0; i <= LM_EXPENSIVE_BURST; ++i) {
    r = lmctl({"capture", "c" + std::to_string(i)}, "", 4001);
    if (i < LM_EXPENSIVE_BURST) {
      EXPECT_NE(r.code, 12) << describe({"capture"}, r);
    }
  }
  EXPECT_EQ(r.code, 12) << describe({"capture"}, r);
  EXPECT_EQ(r.err.rfind("lmctl: ", 0), 0u) << r.err;
  // The message names a wait time in seconds and does not fall back to the permission wording.
  EXPECT_NE(r.err.find(": busy, try again in "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" s\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not allowed"), std::string::npos) << r.err;
  // Root is never held back.
  EXPECT_NE(lmctl({"capture", "byroot"}).code, 12);
}

TEST_F(Cli, TimeOutIsToldApartFromAnAbsentDaemon) {
  setMsgMutex(1); // the daemon holds every request, as while it starts
  // With every request held, a 1 s --wait must end with exit 3 and a timeout message, distinct
  // from the 8 given when no daemon is listening; once the bus is released, list works again.
  Outcome r = lmctl({"-w", "1", "list"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("locd did not answer within 1 s"), std::string::npos) << r.err;
  setMsgMutex(0);
  EXPECT_EQ(lmctl({"list"}).code, 0);
}

// A WPA2-PSK profile made from the command line: the passphrase comes from
// standard input or a file, never from the arguments, and lands in the
// record as the wireless apply reads it.
TEST_F(Cli, MakeWirelessProfilesWithSecretsFromFiles) {
  // -o writes the record to a file instead of storing it, so the test reads the exact bytes make
  // produced.
  std::string rec = tmp("cafe.loc");
  // psk-file=- takes the passphrase from stdin; the trailing newline is not part of the key, as
  // the KeyMaterial check shows.
  Outcome r = lmctl({"make", "cafe", "link=wireless", "ssid=Cafe Net", "security=wpa2-psk", "psk-file=-",
                 "-o", rec},
                "correct horse battery\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string data = sb->read(rec.substr(sb->root.size()));
  // The output file is one raw LocationProfile, with nothing before or after it.
  ASSERT_EQ(data.size(), sizeof(LocationProfile));
  LocationProfile p;
  memcpy(&p, data.data(), sizeof p);
  EXPECT_EQ(p.LinkType, LINK_WIRELESS);
  EXPECT_EQ(p.SecurityMode, static_cast<uint32_t>(SEC_WPA2_PSK));
  EXPECT_EQ(p.DataEncryption, 3u);
  EXPECT_STREQ(p.KeyMaterial, "correct horse battery");
  EXPECT_STREQ(p.Ssid, "Cafe Net");

  // In each row, "KEY" inside a field is replaced by the path of a file holding secret plus a
  // newline; rows with an empty secret name no key file.
  struct Case {
    const char *name;
    std::vector<std::string> fields;
    std::string secret;
    int code;
    const char *err;
  } cases[] = {
      {"passphrase too short", {"security=wpa-psk", "psk-file=KEY"}, "short", 2, "8 to 63 characters"},
      {"hex key of the wrong length", {"security=wpa2-psk", "key-format=hex", "psk-file=KEY"}, "abcd", 2, "64 hexadecimal"},
      {"hex key", {"security=wpa2-psk", "key-format=hex", "psk-file=KEY"}, std::string(64, 'a'), 0, ""},
      {"wep 128 text key", {"security=wep128", "wep-index=2"}, "", 2, "no terminal"},
      {"wep 64 hex key", {"security=wep64", "key-format=hex", "wep-key1-file=KEY"}, "0123456789", 0, ""},
      {"wep key of the wrong length", {"security=wep64", "wep-key1-file=KEY"}, "abc", 2, "5 characters"},
      {"peap without identity", {"security=8021x-wpa2", "eap=peap", "password-file=KEY"}, "pw", 2, "identity="},
      {"peap", {"security=8021x-wpa2", "eap=peap", "identity=alice", "password-file=KEY"}, "s3cret", 0, ""},
      {"tls without key file", {"security=8021x-wpa", "eap=tls", "identity=alice"}, "", 2, "private-key="},
      {"tls", {"security=8021x-wpa", "encryption=aes", "eap=tls", "identity=alice", "private-key=/k.pem", "ca-cert=/ca.pem"}, "", 0, ""},
  };
  std::string key = tmp("key");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The key file is rewritten with mode 0600 for each row, and the same w.loc output is
    // overwritten each time.
    sb->write(key.substr(sb->root.size()), c.secret + "\n", 0600);
    std::vector<std::string> args = {"make", "w", "link=wireless", "ssid=n"};
    for (std::string f : c.fields) {
      size_t k = f.find("KEY");
      if (k != std::string::npos) f.replace(k, 3, key);
      args.push_back(f);
    }
    args.insert(args.end(), {"-o", tmp("w.loc")});
    Outcome w = lmctl(args);
    EXPECT_EQ(w.code, c.code) << describe(args, w);
    EXPECT_NE(w.err.find(c.err), std::string::npos) << describe(args, w);
    // An empty secret would always be found at position 0, so those rows search for "\x01"
    // instead, which never appears.
    EXPECT_EQ(w.out.find(c.secret.empty() ? "\x01" : c.secret), std::string::npos) << "a secret was printed";
  }
}

// modify fetches, changes the named fields, checks them and stores the
// profile; untouched fields (keys included) stay as they were.
TEST_F(Cli, ModifyChangesOnlyTheNamedFields) {
  // Snapshot of the record before modify, used to check that reserved bytes come through
  // unchanged.
  LocationProfile before = stored("office");
  Outcome r = lmctl({"modify", "office", "dns=10.1.1.1,10.1.1.2", "search=corp.example", "home-page=http://intra/"});
  ASSERT_EQ(r.code, 0) << r.err;
  LocationProfile after = stored("office");
  // Giving dns= turns automatic DNS off and stores both addresses in order.
  EXPECT_EQ(after.AutoDns, 0);
  EXPECT_EQ(after.DnsCount, 2);
  EXPECT_EQ(lm_ip_to_text(after.DnsServers[1]), "10.1.1.2");
  EXPECT_STREQ(after.DnsSuffixes[0], "corp.example");
  EXPECT_EQ(after.UseHomePage, 1);
  EXPECT_EQ(after.MacCount, 1) << "networks are kept";
  // reserved1 is compared byte for byte, because modify rewrites the whole record it fetched.
  EXPECT_EQ(memcmp(after.reserved1, before.reserved1, sizeof before.reserved1), 0);
  // ...and the file holds it.
  std::string file = sb->read("/opt/orvex/lm/location/office.loc");
  // The saved .loc file must match the daemon's copy byte for byte.
  ASSERT_EQ(file.size(), sizeof after);
  EXPECT_EQ(memcmp(file.data(), &after, sizeof after), 0);

  // A secured profile keeps its key when other fields change.
  sb->write("/k", "correct horse battery\n", 0600);
  ASSERT_EQ(lmctl({"modify", "Caf\xc3\xa9", "security=wpa2-psk", "psk-file=" + sb->path("/k")}).code, 0);
  // Only the SSID changes here; the key set by the line before must survive.
  ASSERT_EQ(lmctl({"modify", "Caf\xc3\xa9", "ssid=Other"}).code, 0);
  EXPECT_STREQ(stored("Caf\xc3\xa9").KeyMaterial, "correct horse battery");
  // A new key format without a key is refused (no terminal to ask on).
  EXPECT_EQ(lmctl({"modify", "Caf\xc3\xa9", "key-format=hex"}).code, 2);
  // The refused key-format change leaves the stored key as it was.
  EXPECT_STREQ(stored("Caf\xc3\xa9").KeyMaterial, "correct horse battery");
  // show never prints it.
  r = lmctl({"show", "Caf\xc3\xa9"});
  EXPECT_EQ(r.out.find("horse"), std::string::npos);
  // show reports only that a key is present, never the key itself.
  EXPECT_NE(r.out.find("key:                (set)"), std::string::npos) << r.out;

  // forget removes a network and the file keeps the change.
  ASSERT_EQ(lmctl({"forget", "office", "02-4C-4F-4F-50-01"}).code, 0);
  // The dash-separated upper-case MAC matches the stored "024c4f4f5001", so the forms are compared
  // after normalising.
  EXPECT_EQ(stored("office").MacCount, 0);
  file = sb->read("/opt/orvex/lm/location/office.loc");
  // The byte at LM_MACINFO_OFF in the file reads 0 as well, so the removal was written to disk and
  // not only held by the daemon.
  EXPECT_EQ(static_cast<uint8_t>(file[LM_MACINFO_OFF]), 0);
}

TEST_F(Cli, JsonParsesBackWithUtf8NamesCodesAndTexts) {
#ifndef LM_HAVE_QTCORE
  GTEST_SKIP() << "Qt Core is needed to parse JSON";
#else
  // A parse error fails the expectation with the parser message and the raw output, but the
  // document is still returned so later checks run.
  auto parse = [](const Outcome &r) {
    QJsonParseError e;
    QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << e.errorString().toStdString() << "\n" << r.out;
    return d;
  };
  Outcome r = lmctl({"--json", "list"});
  ASSERT_EQ(r.code, 0);
  QJsonArray profiles = parse(r).object()["profiles"].toArray();
  QStringList names;
  for (const auto &v : profiles) names << v.toObject()["name"].toString();
  EXPECT_TRUE(names.contains(QString::fromUtf8("Caf\xc3\xa9"))) << r.out;
  EXPECT_TRUE(names.contains(QString::fromUtf8("Caf\xc3\xa9 latin"))) << "an 8-bit name reads as Latin-1\n" << r.out;
  // The first profile in the list is office, so its numeric link type and its link name are
  // checked together.
  EXPECT_EQ(profiles[0].toObject()["link_type"].toInt(), 1);
  EXPECT_EQ(profiles[0].toObject()["link"].toString(), "ethernet");
  EXPECT_EQ(parse(r).object()["current_status_text"].toString(), "not connected");

  r = lmctl({"show", "--json", "Caf\xc3\xa9"});
  QJsonObject o = parse(r).object();
  EXPECT_EQ(o["ssid"].toString(), QString::fromUtf8("Caf\xc3\xa9 Net"));
  EXPECT_EQ(o["link"].toString(), "wireless");
  // Wireless shows as link_code 2 with the text "wireless"; a profile with no security reports
  // "none" and key_set false.
  EXPECT_EQ(o["link_code"].toInt(), 2);
  EXPECT_EQ(o["security"].toString(), "none");
  EXPECT_FALSE(o["key_set"].toBool());

  r = lmctl({"switch-list", "--json"});
  o = parse(r).object();
  // office's single network shows as a count of 1 in the first ethernet switching entry.
  EXPECT_EQ(o["ethernet"].toObject()["entries"].toArray()[0].toObject()["networks"].toInt(), 1);

  r = lmctl({"networks", "-j", "office"});
  EXPECT_EQ(parse(r).array()[0].toObject()["comment"].toString(), "third floor");

  r = lmctl({"status", "-j", "office"});
  o = parse(r).object();
  EXPECT_EQ(o["profile"].toString(), "office");
  EXPECT_TRUE(o["status_text"].isString());
  // status prints both a number and its text.
  EXPECT_TRUE(o["status"].isDouble());
#endif
}

// Every verb has its help, and the manual page (generated at build time
// from the same tables) names every verb, option, field and exit status.
TEST_F(Cli, HelpAndManualPageAgree) {
  std::string man;
  // The manual page is read from the build directory, next to the lmctl binary.
  FILE *f = fopen((std::string(LM_BINARY_DIR) + "/tools/lmctl.1").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) man.append(buf, n);
  fclose(f);
  Outcome top = lmctl({"--help"});
  ASSERT_EQ(top.code, 0);
  const char *verbs[] = {"list", "show", "status", "apply", "stop", "connect", "scan", "radio", "make",
                         "modify", "capture", "networks", "forget", "switch-list", "switch-set", "save",
                         "get", "delete"};
  // roff source writes each '-' as "\-", so "switch-list" is searched for as "switch\-list".
  auto roff = [](std::string s) {
    std::string o;
    for (char c : s) o += c == '-' ? std::string("\\-") : std::string(1, c);
    return o;
  };
  for (const char *v : verbs) {
    SCOPED_TRACE(v);
    Outcome h = lmctl({v, "--help"});
    EXPECT_EQ(h.code, 0);
    // Each verb's own help must begin with its usage line, the top help must list it indented by
    // two spaces, and the manual must have a .SS heading for it.
    EXPECT_EQ(h.out.find(std::string("usage: lmctl ") + v), 0u) << h.out;
    EXPECT_NE(top.out.find(std::string("  ") + v + " "), std::string::npos);
    EXPECT_NE(man.find(".SS \"" + roff(v)), std::string::npos);
  }
  // Every field in lm_fields() must appear in the manual in bold, followed by "=".
  for (const FieldDef &fd : lm_fields()) EXPECT_NE(man.find("\\fB" + roff(fd.name) + "\\fR="), std::string::npos) << fd.name;
  for (int code : {0, 1, 2, 3, 4, 5, 8, 10, 11}) {
    // Each listed exit status must have a .TP entry in the manual and an indented line in the top
    // help.
    EXPECT_NE(man.find(".TP\n" + std::to_string(code) + "\n"), std::string::npos) << code;
    EXPECT_NE(top.out.find("  " + std::to_string(code) + " "), std::string::npos) << code;
  }
  // The page renders without warnings where man is installed.
  if (access("/usr/bin/man", X_OK) == 0) {
    // The redirections are applied left to right: 2>&1 sends man's warnings into the pipe, and
    // >/dev/null then discards only the rendered page, so any text read back is a warning.
    std::string cmd = "MANWIDTH=80 man --warnings -l '" + std::string(LM_BINARY_DIR) +
                      "/tools/lmctl.1' 2>&1 >/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string warnings;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) warnings.append(buf, n);
    pclose(p);
    EXPECT_EQ(warnings, "");
  }
}

// The bash completion offers verbs, options, profile names (from a running
// daemon) and fields, with the real bash-completion framework.
TEST_F(Cli, BashCompletion) {
  const char *framework = "/usr/share/bash-completion/bash_completion";
  // Without the framework the completion script cannot run, so the test is skipped.
  if (access(framework, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  // Runs the completion in a fresh bash with the framework and lmctl.bash loaded. PATH puts the
  // built lmctl first so that profile names come from the running daemon. The COMP_ variables are
  // set as bash would set them at the end of the line; a trailing space adds an empty word, so
  // completion starts a new word. The replies are printed one per line.
  auto complete = [&](const std::string &line) {
    std::string script = "source " + std::string(framework) + "; source '" + LM_BINARY_DIR +
                         "/tools/lmctl.bash'; PATH='" + LM_BINARY_DIR + "/tools':$PATH; "
                         "COMP_LINE='" + line + "'; COMP_POINT=${#COMP_LINE}; "
                         "read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
                         "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _lmctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The script travels in an environment variable, so its quotes need no escaping for the shell
    // that popen starts.
    std::string cmd = "bash -c \"$LMCTL_COMPLETION_SCRIPT\" 2>&1";
    setenv("LMCTL_COMPLETION_SCRIPT", script.c_str(), 1);
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  };
  EXPECT_EQ(complete("lmctl swi"), "switch-list\nswitch-set\n");
  EXPECT_EQ(complete("lmctl --js"), "--json\n");
  EXPECT_EQ(complete("lmctl apply --w"), "--wait\n");
  // Profile names are fetched from the daemon, so the UTF-8 name must come through intact.
  std::string names = complete("lmctl show ");
  EXPECT_NE(names.find("office\n"), std::string::npos) << names;
  EXPECT_NE(names.find("Caf\xc3\xa9\n"), std::string::npos) << names;
  EXPECT_EQ(complete("lmctl modify office ps"), "psk-file=\n");
  EXPECT_EQ(complete("lmctl radio o"), "on\noff\n");
  EXPECT_EQ(complete("lmctl switch-set ethernet o"), "on\noff\n");
}
