// Who may do what: the shared table of rights cases (every command for
// root, a member of the managers' group, another user and an unknown uid;
// in-process, with the group lookup replaced), key
// material, the settings file the apply right rests on, root actions and
// the refusal log line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/fields.h"
#include "common/rights.h"
#include "daemon/commands.h"
#include "daemon/limits.h"
#include "daemon/monitor.h"
#include "support/accounts.h"
#include "support/daemon_fixture.h"
#include "support/rights_cases.h"

namespace {

using lmtest::kManagerUid;
using lmtest::kOtherUid;
// Gid that the replaced group lookup gives for "lumetra"; callers holding it act as managers, and
// a root-owned settings file with this group and mode 0664 grants the apply right.
constexpr gid_t kManagers = lmtest::kManagersGid;
const char *kSettings = "/opt/orvex/lm/cfg/setting.conf";
const char *kLoc = "/opt/orvex/lm/location/";

using Caller = lmtest::Sender;
using lmtest::NameOf;

// Each test starts with a group lookup that knows only "lumetra" and with a saved profile "office"
// whose key material is set, so reads can show whether that material is hidden.
class Rights : public DaemonTest {
protected:
  void SetUp() override {
    DaemonTest::SetUp();
    // Every other group name resolves to nothing, so no other group gives a caller manager rights.
    lm_set_group_lookup([](const std::string &name) -> std::optional<gid_t> {
      if (name == "lumetra") return kManagers;
      return std::nullopt;
    });
    LocationProfile p = profile("office");
    lm_set_text(p.KeyMaterial, "s3cret-psk");
    ASSERT_EQ(save(p).status(), ST_OK);
  }
  void TearDown() override {
    lm_set_group_lookup(nullptr);
    DaemonTest::TearDown();
  }
  // Sends one command with the uid and group list that CredentialsOf gives the caller, then stops
  // the status thread before returning the reply.
  Reply as(Caller c, uint32_t code, const void *payload = nullptr, size_t len = 0) {
    const lmtest::Credentials id = lmtest::CredentialsOf(c);
    Reply r = call(code, payload, len, id.uid, id.groups);
    stopStatusThread(); // the status request restarts the link monitor
    return r;
  }
  // The name goes in a fixed LM_NAME_LEN field, and the whole field is sent as the payload.
  Reply as_name(Caller c, uint32_t code, const std::string &name) {
    char field[LM_NAME_LEN];
    lm_set_text(field, sizeof field, name);
    return as(c, code, field, sizeof field);
  }
  // Checks search this log from an offset taken before the call, so lines from earlier calls or
  // cases never match.
  std::string log() { return sb->read("/opt/orvex/lm/errorlog.txt"); }
  // The owner is always root (uid 0); only the group and mode change between cases, and the mode
  // is set again after chown.
  void settings(const std::string &content, mode_t mode, gid_t gid) {
    std::string path = sb->write(kSettings, content, mode);
    ASSERT_EQ(chown(path.c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
};

} // namespace

// Each shared case sets the apply flag, resets the limits and clears the recorded commands before
// its one call, so nothing from an earlier case affects it.
TEST_F(Rights, EveryCommandForEveryCaller) {
  for (const lmtest::RightsCase &k : lmtest::RightsCases()) {
    SCOPED_TRACE(k.Label());
    settings(k.apply_without_root ? "appleyWithoutRoot=true\n" : "appleyWithoutRoot=false\n", 0664,
             kManagers);
    lm_limits_reset();
    size_t before = log().size();
    clear_commands();
    Reply r = as(k.sender, k.code, k.payload.data(), k.payload.size());
    // For these cases the reply must be empty, and the status and log checks are skipped.
    if (k.expected == lmtest::kNothingWritten) {
      EXPECT_EQ(r.size, 0);
      continue;
    }
    EXPECT_EQ(r.status(), k.expected);
    // A refusal answers 8 bytes, logs "refused command <code> from uid <uid>" and runs no command;
    // any other outcome must log no refusal at all.
    if (k.refused()) {
      const std::string line = "refused command " + std::to_string(k.code) + " from uid " +
                               std::to_string(lmtest::CredentialsOf(k.sender).uid);
      EXPECT_EQ(r.size, 8);
      EXPECT_NE(log().find(line, before), std::string::npos) << log();
      EXPECT_TRUE(commands().empty()) << "a refused request runs nothing";
    } else {
      EXPECT_EQ(log().find("refused command", before), std::string::npos) << log();
    }
  }
}

// Other's save and delete are refused and change no file; manager and root create "by-<name>.loc"
// and delete "office".
TEST_F(Rights, WritesTakeEffectOnlyForManagers) {
  for (Caller c : {Caller::Other, Caller::Manager, Caller::Root}) {
    SCOPED_TRACE(NameOf(c));
    const std::string name = std::string("by-") + NameOf(c);
    LocationProfile p = profile(name);
    Reply r = as(c, CMD_SAVEPFILE, &p, sizeof p);
    EXPECT_EQ(r.status(), c == Caller::Other ? ST_NOT_ALLOWED : ST_OK);
    EXPECT_EQ(sb->exists(kLoc + name + ".loc"), c != Caller::Other);
    r = as_name(c, CMD_DELPFILE, "office");
    EXPECT_EQ(r.status(), c == Caller::Other ? ST_NOT_ALLOWED : ST_OK);
    EXPECT_EQ(sb->exists(std::string(kLoc) + "office.loc"), c == Caller::Other);
    // Other deleted nothing, so "office" is still there; after a manager or root deletes it, it is
    // saved again with its key material for the next caller.
    if (c == Caller::Other) continue;
    LocationProfile office = profile("office");
    lm_set_text(office.KeyMaterial, "s3cret-psk");
    ASSERT_EQ(save(office).status(), ST_OK);
  }
}

// Both reads succeed for every caller, but the key material comes back empty for Other and as
// saved for root and the manager.
TEST_F(Rights, KeyMaterialOnlyForManagers) {
  for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
    SCOPED_TRACE(NameOf(c));
    Reply r = as_name(c, CMD_GETPFILE, "office");
    ASSERT_EQ(r.status(), ST_OK);
    auto p = r.payload<LocationProfile>();
    EXPECT_EQ(lm_get_text(p.KeyMaterial), c == Caller::Other ? "" : "s3cret-psk");
    r = as_name(c, CMD_GETPSTATUS, "office");
    ASSERT_EQ(r.status(), ST_OK);
    auto st = r.payload<ProfileStatus>();
    EXPECT_EQ(lm_get_text(st.profile.KeyMaterial), c == Caller::Other ? "" : "s3cret-psk");
  }
}

// With no group resolving, the manager's gid counts for nothing: its save is refused and key
// material is hidden, while root's save still succeeds.
TEST_F(Rights, NoManagersGroupMeansRootOnly) {
  lm_set_group_lookup([](const std::string &) { return std::nullopt; });
  LocationProfile p = profile("new");
  EXPECT_EQ(as(Caller::Manager, CMD_SAVEPFILE, &p, sizeof p).status(), ST_NOT_ALLOWED);
  EXPECT_EQ(lm_get_text(as_name(Caller::Manager, CMD_GETPFILE, "office")
                            .payload<LocationProfile>()
                            .KeyMaterial),
            "");
  EXPECT_EQ(as(Caller::Root, CMD_SAVEPFILE, &p, sizeof p).status(), ST_OK);
}

// Connecting to an open network that no profile knows would create a profile, so Other is refused
// even with appleyWithoutRoot=true, and no profile file appears.
TEST_F(Rights, ConnectingToAnUnknownOpenNetworkIsASave) {
  AccessPointEntry open{};
  lm_set_text(open.Essid, "Cafe Free");
  settings("appleyWithoutRoot=true\n", 0664, kManagers);
  Reply r = as(Caller::Other, CMD_CONNECT_WIRELESS, &open, sizeof open);
  EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "Cafe Free.loc"));
  EXPECT_NE(log().find("refused (no profile knows the network; making one is a save): command 33 "
                       "from uid " + std::to_string(kOtherUid)),
            std::string::npos)
      << log();
  // A manager's connect is not refused, and it stores a profile named after the network's ESSID.
  EXPECT_NE(as(Caller::Manager, CMD_CONNECT_WIRELESS, &open, sizeof open).status(),
            ST_NOT_ALLOWED);
  EXPECT_TRUE(sb->exists(std::string(kLoc) + "Cafe Free.loc")) << "a manager's connect stores it";
}

// The file is root-owned; mode 0644, or 0664 with group kManagers or 0, lets Other stop a profile,
// while 0666 or group 77 gives ST_NOT_ALLOWED and logs that the flag was ignored.
TEST_F(Rights, ApplyRightRestsOnlyOnASettingsFileOthersCannotChange) {
  struct Case {
    const char *what;
    mode_t mode;
    gid_t gid;
    bool trusted;
  } cases[] = {
      {"managers' file", 0664, kManagers, true},
      {"root's file", 0644, 0, true},
      {"root's group-writable file", 0664, 0, true},
      {"writable by everyone", 0666, kManagers, false},
      {"writable by another group", 0664, 77, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    settings("appleyWithoutRoot=true\n", k.mode, k.gid);
    lm_limits_reset();
    size_t before = log().size();
    Reply r = as_name(Caller::Other, CMD_STOPPFILE, "office");
    EXPECT_EQ(r.status(), k.trusted ? ST_OK : ST_NOT_ALLOWED);
    EXPECT_EQ(log().find("appleyWithoutRoot=true ignored", before) != std::string::npos,
              !k.trusted)
        << log();
  }
  // A file owned by a user is never trusted.
  std::string path = sb->write(kSettings, "appleyWithoutRoot=true\n", 0644);
  // Owner set to Other's uid, with group 0 and mode 0644: the request is still refused.
  ASSERT_EQ(chown(path.c_str(), kOtherUid, 0), 0);
  EXPECT_EQ(as_name(Caller::Other, CMD_STOPPFILE, "office").status(), ST_NOT_ALLOWED);
}

// Root and the manager each run the action's fixed line exactly once; Other gets ST_NOT_ALLOWED
// and nothing runs.
TEST_F(Rights, RootActionsRunTheirFixedLineForManagersOnly) {
  struct Case {
    uint32_t action;
    const char *line;
  } cases[] = {
      {RA_WIRELESS_ON, "/opt/orvex/lm/bin/loccli setradioon &>/dev/null"},
      {RA_WIRELESS_OFF, "/opt/orvex/lm/bin/loccli setradiooff &>/dev/null"},
      {RA_BLUETOOTH_ON, "/opt/orvex/lm/bin/loccli setbluetoothon &>/dev/null"},
      {RA_BLUETOOTH_OFF, "/opt/orvex/lm/bin/loccli setbluetoothoff &>/dev/null"},
      {RA_STOP_LOCPOP, "/opt/orvex/lm/bin/loccli stoplocpop &>/dev/null"},
      {RA_RESTART_INUI, "/opt/orvex/lm/inui.sh restart &>/dev/null"},
  };
  for (const Case &k : cases) {
    for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
      SCOPED_TRACE(std::string(k.line) + " as " + NameOf(c));
      clear_commands();
      Reply r = as(c, CMD_ROOT_ACTION, &k.action, sizeof k.action);
      if (c == Caller::Other) {
        EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
        EXPECT_TRUE(commands().empty());
      } else {
        EXPECT_EQ(r.status(), ST_OK);
        EXPECT_EQ(commands(), std::vector<std::string>{k.line});
      }
    }
  }
  // Unknown verbs and short requests run nothing.
  for (uint32_t bad : {0u, 7u, 0xffffffffu}) {
    clear_commands();
    // Verbs 0, 7 and 0xffffffff answer ST_FAILED and run nothing, and so does a 1-byte payload
    // shorter than the 4-byte verb.
    EXPECT_EQ(as(Caller::Root, CMD_ROOT_ACTION, &bad, sizeof bad).status(), ST_FAILED);
    EXPECT_TRUE(commands().empty());
  }
  EXPECT_EQ(as(Caller::Root, CMD_ROOT_ACTION, "\x01", 1).status(), ST_FAILED);
  EXPECT_TRUE(commands().empty());
  // A failing command answers 1.
  lm_set_cmd_runner([](const std::string &) { return 1 << 8; });
  // The runner returns 1 << 8, which as a wait status is exit code 1; the action answers ST_FAILED
  // and logs the verb, the caller's uid and "failed".
  uint32_t off = RA_WIRELESS_OFF;
  EXPECT_EQ(as(Caller::Manager, CMD_ROOT_ACTION, &off, sizeof off).status(), ST_FAILED);
  EXPECT_NE(log().find("root action setradiooff for uid " + std::to_string(kManagerUid) + " failed"),
            std::string::npos)
      << log();
}
