// Who may do what: every command for root, a member of the managers' group
// and another user (in-process, with the group lookup replaced), key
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
#include "support/daemon_fixture.h"

namespace {

constexpr gid_t kManagers = 4242;
constexpr uid_t kManagerUid = 1000, kOtherUid = 1001;
const char *kSettings = "/opt/orvex/lm/cfg/setting.conf";
const char *kLoc = "/opt/orvex/lm/location/";

enum class Caller { Root, Manager, Other };
const char *name_of(Caller c) {
  return c == Caller::Root ? "root" : c == Caller::Manager ? "manager" : "other";
}

class Rights : public DaemonTest {
protected:
  void SetUp() override {
    DaemonTest::SetUp();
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
  Reply as(Caller c, uint32_t code, const void *payload = nullptr, size_t len = 0) {
    Reply r;
    switch (c) {
    case Caller::Root: r = call(code, payload, len, 0); break;
    case Caller::Manager: r = call(code, payload, len, kManagerUid, {100, kManagers}); break;
    case Caller::Other: r = call(code, payload, len, kOtherUid, {100}); break;
    }
    stopStatusThread(); // the status request restarts the link monitor
    return r;
  }
  Reply as_name(Caller c, uint32_t code, const std::string &name) {
    char field[LM_NAME_LEN];
    lm_set_text(field, sizeof field, name);
    return as(c, code, field, sizeof field);
  }
  std::string log() { return sb->read("/opt/orvex/lm/errorlog.txt"); }
  void settings(const std::string &content, mode_t mode, gid_t gid) {
    std::string path = sb->write(kSettings, content, mode);
    ASSERT_EQ(chown(path.c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
};

// What a caller who is not a manager gets for a command.
enum class ForOthers { Served, Refused, NeedsSetting };

struct Row {
  uint32_t code;
  const char *name;
  std::vector<char> payload;
  ForOthers others;
};

std::vector<char> name_field(const std::string &name) {
  std::vector<char> f(LM_NAME_LEN, 0);
  memcpy(f.data(), name.data(), name.size());
  return f;
}
template <typename T> std::vector<char> bytes_of(const T &t, size_t extra = 0) {
  std::vector<char> b(sizeof t + extra, 0);
  memcpy(b.data(), &t, sizeof t);
  return b;
}

std::vector<Row> command_table() {
  AccessPointEntry locked{};
  lm_set_text(locked.Essid, "Locked Net");
  locked.Encrypted = 1;
  LocationProfile fresh{};
  lm_new_profile(fresh);
  lm_set_text(fresh.ProfileName, "fresh");
  WirelessSwitchList wl{};
  EthernetSwitchList eth{};
  std::vector<char> mac = name_field("office");
  MacInfo info{};
  auto ib = bytes_of(info, 3);
  mac.insert(mac.end(), ib.begin(), ib.end());
  uint32_t radio_on = RA_WIRELESS_ON;
  return {
      {CMD_GETPLIST, "getplist", {}, ForOthers::Served},
      {CMD_GETPSTATUS, "getpstatus", name_field("office"), ForOthers::Served},
      {CMD_GETPLIST_WL, "getplist_wl", {}, ForOthers::Served},
      {CMD_SAVEPFILE, "savepfile", bytes_of(fresh), ForOthers::Refused},
      {CMD_GETPFILE, "getpfile", name_field("office"), ForOthers::Served},
      {CMD_DELPFILE, "delpfile", name_field("nosuch"), ForOthers::Refused},
      {CMD_APPLYPFILE, "applypfile", name_field("nosuch"), ForOthers::NeedsSetting},
      {CMD_STOPPFILE, "stoppfile", name_field("nosuch"), ForOthers::NeedsSetting},
      {CMD_FINDWL, "findwl", {}, ForOthers::Served},
      {CMD_CONNECT_WIRELESS, "connect_wireless", bytes_of(locked, 1), ForOthers::NeedsSetting},
      {CMD_GETWL_PSWITCH, "getwl_pswitch", {}, ForOthers::Served},
      {CMD_SAVEWL_PSWITCH, "savewl_pswitch", bytes_of(wl, 2), ForOthers::Refused},
      {CMD_GETETH_PSWITCH, "geteth_pswitch", {}, ForOthers::Served},
      {CMD_SAVEETH_PSWITCH, "saveeth_pswitch", bytes_of(eth, 2), ForOthers::Refused},
      {CMD_GET_MAC_INFO, "get_mac_info", name_field("office"), ForOthers::Served},
      {CMD_SAVE_MAC_INFO, "save_mac_info", mac, ForOthers::Refused},
      {CMD_ENABLE_WIRELESS, "enable_wireless", {}, ForOthers::Refused},
      {CMD_DISABLE_WIRELESS, "disable_wireless", {}, ForOthers::Refused},
      {CMD_GETSYSPFILE, "getsyspfile", name_field(""), ForOthers::Served},
      {CMD_GET_WL_STATUS, "get_wl_status", {}, ForOthers::Served},
      {CMD_ROOT_ACTION, "root_action", bytes_of(radio_on), ForOthers::Refused},
  };
}

} // namespace

TEST_F(Rights, EveryCommandForEveryCaller) {
  for (bool setting : {false, true}) {
    settings(setting ? "appleyWithoutRoot=true\n" : "appleyWithoutRoot=false\n", 0664, kManagers);
    for (const Row &row : command_table()) {
      for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
        SCOPED_TRACE(std::string(row.name) + " as " + name_of(c) +
                     (setting ? " with" : " without") + " appleyWithoutRoot");
        lm_limits_reset();
        size_t before = log().size();
        clear_commands();
        Reply r = as(c, row.code, row.payload.data(), row.payload.size());
        bool refused = c == Caller::Other && (row.others == ForOthers::Refused ||
                                              (row.others == ForOthers::NeedsSetting && !setting));
        std::string line = "refused command " + std::to_string(row.code) + " from uid " +
                           std::to_string(kOtherUid);
        if (refused) {
          EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
          EXPECT_EQ(r.size, 8);
          EXPECT_NE(log().find(line, before), std::string::npos) << log();
          EXPECT_TRUE(commands().empty()) << "a refused request runs nothing";
        } else {
          EXPECT_NE(r.status(), ST_NOT_ALLOWED);
          EXPECT_EQ(log().find("refused command", before), std::string::npos) << log();
        }
      }
    }
  }
}

TEST_F(Rights, WritesTakeEffectOnlyForManagers) {
  for (Caller c : {Caller::Other, Caller::Manager, Caller::Root}) {
    SCOPED_TRACE(name_of(c));
    const std::string name = std::string("by-") + name_of(c);
    LocationProfile p = profile(name);
    Reply r = as(c, CMD_SAVEPFILE, &p, sizeof p);
    EXPECT_EQ(r.status(), c == Caller::Other ? ST_NOT_ALLOWED : ST_OK);
    EXPECT_EQ(sb->exists(kLoc + name + ".loc"), c != Caller::Other);
    r = as_name(c, CMD_DELPFILE, "office");
    EXPECT_EQ(r.status(), c == Caller::Other ? ST_NOT_ALLOWED : ST_OK);
    EXPECT_EQ(sb->exists(std::string(kLoc) + "office.loc"), c == Caller::Other);
    if (c == Caller::Other) continue;
    LocationProfile office = profile("office");
    lm_set_text(office.KeyMaterial, "s3cret-psk");
    ASSERT_EQ(save(office).status(), ST_OK);
  }
}

TEST_F(Rights, KeyMaterialOnlyForManagers) {
  for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
    SCOPED_TRACE(name_of(c));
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

TEST_F(Rights, ConnectingToAnUnknownOpenNetworkIsASave) {
  AccessPointEntry open{};
  lm_set_text(open.Essid, "Cafe Free");
  settings("appleyWithoutRoot=true\n", 0664, kManagers);
  Reply r = as(Caller::Other, CMD_CONNECT_WIRELESS, &open, sizeof open);
  EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "Cafe Free.loc"));
  EXPECT_NE(log().find("refused (no profile knows the network; making one is a save): command 33 "
                       "from uid 1001"),
            std::string::npos)
      << log();
  EXPECT_NE(as(Caller::Manager, CMD_CONNECT_WIRELESS, &open, sizeof open).status(),
            ST_NOT_ALLOWED);
  EXPECT_TRUE(sb->exists(std::string(kLoc) + "Cafe Free.loc")) << "a manager's connect stores it";
}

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
  ASSERT_EQ(chown(path.c_str(), kOtherUid, 0), 0);
  EXPECT_EQ(as_name(Caller::Other, CMD_STOPPFILE, "office").status(), ST_NOT_ALLOWED);
}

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
      SCOPED_TRACE(std::string(k.line) + " as " + name_of(c));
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
    EXPECT_EQ(as(Caller::Root, CMD_ROOT_ACTION, &bad, sizeof bad).status(), ST_FAILED);
    EXPECT_TRUE(commands().empty());
  }
  EXPECT_EQ(as(Caller::Root, CMD_ROOT_ACTION, "\x01", 1).status(), ST_FAILED);
  EXPECT_TRUE(commands().empty());
  // A failing command answers 1.
  lm_set_cmd_runner([](const std::string &) { return 1 << 8; });
  uint32_t off = RA_WIRELESS_OFF;
  EXPECT_EQ(as(Caller::Manager, CMD_ROOT_ACTION, &off, sizeof off).status(), ST_FAILED);
  EXPECT_NE(log().find("root action setradiooff for uid 1000 failed"), std::string::npos) << log();
}
