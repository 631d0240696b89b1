// The rights of callers against the real locd in the rig, through the real
// bus, with real callers: root, a user in the managers' group "lumetra", a
// user outside it and a uid no account names (the laptop's /etc/group is
// the tests' own). The shared table of rights cases with each answer and
// error-log line, key material, the settings file, and the root actions
// with the recording stand-ins.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/rights.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "daemon/limits.h"
#include "support/accounts.h"
#include "support/rig.h"
#include "support/rights_cases.h"
#include "support/sysfs_trees.h"

namespace {

const std::string kLocd = std::string(LM_BINARY_DIR) + "/daemon/locd";

using lmtest::BytesOf;
using lmtest::kManagersGid;
using lmtest::kOtherUid;
using lmtest::NameField;
using lmtest::NameOf;
using Caller = lmtest::Sender;

// One request through the bus: "<status> <bytes copied>" and the reply.
struct Answer {
  uint32_t status = 0;
  int copied = -1;
  std::string payload;
};

std::string encode(const Answer &a) {
  return std::to_string(a.status) + " " + std::to_string(a.copied) + "\n" + a.payload;
}
Answer decode(const std::string &s) {
  Answer a;
  std::istringstream in(s.substr(0, s.find('\n')));
  in >> a.status >> a.copied;
  size_t nl = s.find('\n');
  if (nl != std::string::npos) a.payload = s.substr(nl + 1);
  return a;
}

Answer send(uint32_t code, const std::vector<char> &payload) {
  std::vector<char> req(4 + payload.size());
  memcpy(req.data(), &code, 4);
  if (!payload.empty()) memcpy(req.data() + 4, payload.data(), payload.size());
  std::vector<char> reply(LM_REPLY_BUF, 0);
  uint32_t preset = ST_TIMEOUT;
  memcpy(reply.data(), &preset, 4);
  Answer a;
  a.copied = SendandRetriveMsg(0, lm_wait_for(code), static_cast<int>(req.size()), req.data(),
                               static_cast<int>(reply.size()), reply.data());
  memcpy(&a.status, reply.data(), 4);
  if (a.copied > 4) a.payload.assign(reply.data() + 4, static_cast<size_t>(a.copied - 4));
  return a;
}

class CallerRights : public lmrig::RigTest {
protected:
  lmrig::Process locd;

  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The laptop's group file, whatever groups the host has.
    ASSERT_TRUE(lmrig::UseGroupFile(rig, lmtest::GroupFile()));
    // Users reach the bus socket through the rig's folders.
    lmrig::OpenToUsers(rig, "/opt/orvex/lm/cfg");
    // The laptop's radios, which the radio tool switches.
    for (const auto &[path, content] : systree::ThinkPad()) {
      std::string full = rig.Path(path);
      ASSERT_EQ(system(("mkdir -p '" + full.substr(0, full.rfind('/')) + "'").c_str()), 0);
      FILE *f = fopen(full.c_str(), "w");
      ASSERT_TRUE(f);
      fputs(content.c_str(), f);
      fclose(f);
    }
    // An old installation's world-writable settings file.
    ASSERT_TRUE(rig.Run("echo appleyWithoutRoot=false > $LUMETRA_ROOT" LM_SETTING_FILE
                        " && chmod 0666 $LUMETRA_ROOT" LM_SETTING_FILE)
                    .ok());
    locd = rig.Start(kLocd);
    ASSERT_TRUE(lmrig::WaitUntil(
        [&] { return access(rig.Path(LM_INITED_FILE).c_str(), F_OK) == 0; }, 15000))
        << "locd did not finish starting";
    LocationProfile office;
    lm_new_profile(office);
    lm_set_text(office.ProfileName, "office");
    lm_set_text(office.KeyMaterial, "s3cret-psk");
    ASSERT_EQ(As(Caller::Root, CMD_SAVEPFILE, BytesOf(office)).status, ST_OK);
  }
  void TearDown() override {
    if (locd.running()) rig.Stop(locd);
    lmrig::RigTest::TearDown();
  }

  // A request as the caller. Scans, applies, stops, connects and captures
  // of users other than root are limited to a few in a row (then one per
  // 10 s): a request that should be served and was answered "busy" is asked
  // again once the share allows.
  Answer As(Caller c, uint32_t code, const std::vector<char> &payload, bool served = false) {
    Answer a;
    for (int attempt = 0; attempt < 12; ++attempt) {
      a = AsOnce(c, code, payload);
      if (!served || a.status != ST_BUSY || c == Caller::Root) break;
      usleep(2000 * 1000);
    }
    return a;
  }
  Answer AsOnce(Caller c, uint32_t code, const std::vector<char> &payload) {
    lmrig::Result r = rig.Call(
        [&] {
          if (!lmtest::Become(c)) return std::string("cannot become ") + NameOf(c);
          Com_Initialize(5, nullptr, nullptr, 0);
          Answer a = send(code, payload);
          Com_Finalize();
          return encode(a);
        },
        60);
    return decode(r.out);
  }
  void SetApplyWithoutRoot(bool on) {
    ASSERT_TRUE(rig.Run(std::string("sed -i 's/appleyWithoutRoot=.*/appleyWithoutRoot=") +
                        (on ? "true" : "false") + "/' $LUMETRA_ROOT" LM_SETTING_FILE)
                    .ok());
  }
};

// Refusal lines are held back per user (a few in ten seconds, each line
// once in ten seconds): a line is looked for on a user's first refusals of
// a run only, the answers of all.
TEST_F(CallerRights, EveryCommandForEveryCaller) {
  bool setting = false;
  std::map<uid_t, int> lines;
  for (const lmtest::RightsCase &k : lmtest::RightsCases()) {
    SCOPED_TRACE(k.Label());
    if (k.apply_without_root != setting) {
      setting = k.apply_without_root;
      SetApplyWithoutRoot(setting);
    }
    const uid_t uid = lmtest::CredentialsOf(k.sender).uid;
    const size_t log_before = rig.ErrorLog().size();
    Answer a = As(k.sender, k.code, k.payload, !k.refused());
    if (k.expected == lmtest::kNothingWritten) {
      EXPECT_EQ(a.copied, 0);
      EXPECT_EQ(a.status, ST_TIMEOUT) << "the reply buffer is left untouched";
      continue;
    }
    EXPECT_EQ(a.status, k.expected);
    const std::string log = rig.ErrorLog().substr(log_before);
    if (!k.refused()) {
      EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    } else if (!setting && ++lines[uid] <= LM_REFUSAL_LINES_PER_USER) {
      const std::string line =
          "refused command " + std::to_string(k.code) + " from uid " + std::to_string(uid);
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
  }
}

TEST_F(CallerRights, KeyMaterialOnlyForManagers) {
  for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
    SCOPED_TRACE(NameOf(c));
    Answer a = As(c, CMD_GETPFILE, NameField("office"));
    ASSERT_EQ(a.status, ST_OK);
    ASSERT_GE(a.payload.size(), sizeof(LocationProfile));
    LocationProfile p;
    memcpy(&p, a.payload.data(), sizeof p);
    EXPECT_EQ(lm_get_text(p.KeyMaterial), c == Caller::Other ? "" : "s3cret-psk");
    a = As(c, CMD_GETPSTATUS, NameField("office"));
    ASSERT_EQ(a.status, ST_OK);
    ProfileStatus st;
    ASSERT_GE(a.payload.size(), sizeof st);
    memcpy(&st, a.payload.data(), sizeof st);
    EXPECT_EQ(lm_get_text(st.profile.KeyMaterial), c == Caller::Other ? "" : "s3cret-psk");
  }
}

TEST_F(CallerRights, ConnectingToAnUnknownOpenNetworkStoresAProfileOnlyForManagers) {
  SetApplyWithoutRoot(true);
  AccessPointEntry open{};
  lm_set_text(open.Essid, "Cafe Free");
  EXPECT_EQ(As(Caller::Other, CMD_CONNECT_WIRELESS, BytesOf(open, 1)).status, ST_NOT_ALLOWED);
  EXPECT_NE(access(rig.Path(LM_LOCATION_DIR "Cafe Free.loc").c_str(), F_OK), 0);
  // A manager's connect stores the profile (the apply itself fails: the
  // rig has no wireless adapter).
  EXPECT_NE(As(Caller::Manager, CMD_CONNECT_WIRELESS, BytesOf(open, 1)).status, ST_NOT_ALLOWED);
  EXPECT_EQ(access(rig.Path(LM_LOCATION_DIR "Cafe Free.loc").c_str(), F_OK), 0);
}

TEST_F(CallerRights, SettingsFileIsTheManagers) {
  // The daemon's start-up took the right to write it from everyone.
  struct stat st;
  ASSERT_EQ(stat(rig.Path(LM_SETTING_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kManagersGid);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
    SCOPED_TRACE(NameOf(c));
    const std::string value = std::string("by-") + NameOf(c);
    lmrig::Result r = rig.Call([&] {
      if (!lmtest::Become(c)) return std::string("cannot become");
      return std::to_string(setting_write(lm_path(LM_SETTING_FILE), "savelog=", value, true));
    });
    EXPECT_EQ(r.out, c == Caller::Other ? "-1" : "0");
    auto now = setting_read(rig.Path(LM_SETTING_FILE), "savelog=", SettingFlavour::Gui);
    if (c != Caller::Other) {
      EXPECT_EQ(now, value);
    } else {
      EXPECT_EQ(now, "by-manager") << "unchanged";
    }
  }
  ASSERT_EQ(stat(rig.Path(LM_SETTING_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kManagersGid) << "every rewrite keeps the managers' group";
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// A process of the user outside the group (in the laptop) that holds flock
// on a file until it is stopped; "held", or its output when it could not.
std::string HoldFlock(lmrig::Rig &rig, lmrig::Process &holder, const char *how,
                      const std::string &abs) {
  holder = rig.Start("exec setpriv --reuid=" + std::to_string(kOtherUid) +
                     " --regid=" + std::to_string(kOtherUid) + " --clear-groups flock " + how +
                     " $LUMETRA_ROOT" + abs + " bash -c 'echo held; exec sleep 600'");
  bool held = lmrig::WaitUntil(
      [&] { return lmrig::ReadFile(holder.log).find("held") != std::string::npos; }, 10000);
  return held ? "held" : lmrig::ReadFile(holder.log);
}

// Another user sits in flock on the world-readable settings file: root's
// stop, delete and save, a manager's save, and the daemon's own start-up go
// on as if nothing held it.
TEST_F(CallerRights, AUserHoldingTheSettingsFileStallsNoOne) {
  lmrig::Process holder;
  ASSERT_EQ(HoldFlock(rig, holder, "-x", LM_SETTING_FILE), "held");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(As(Caller::Root, CMD_STOPPFILE, NameField("office")).status, ST_OK);
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, "spare");
  EXPECT_EQ(As(Caller::Manager, CMD_SAVEPFILE, BytesOf(p)).status, ST_OK);
  EXPECT_EQ(As(Caller::Root, CMD_DELPFILE, NameField("spare")).status, ST_OK);
  // Generous: each of these takes well under a second when nothing waits.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));

  // A restart while the lock is held.
  rig.Stop(locd);
  ASSERT_EQ(unlink(rig.Path(LM_INITED_FILE).c_str()), 0);
  locd = rig.Start(kLocd);
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return access(rig.Path(LM_INITED_FILE).c_str(), F_OK) == 0; }, 15000))
      << "locd did not finish starting while another user held the settings file";
  EXPECT_EQ(As(Caller::Root, CMD_GETPFILE, NameField("office")).status, ST_OK);
  rig.Stop(holder);
}

// An older install left the single-instance lock file readable by all; a
// user holds flock on it. The restarted daemon still comes up (on a new lock
// file only root can open) instead of exiting "another locd is already
// running"; a second daemon is still turned away.
TEST_F(CallerRights, AUserHoldingTheInstanceLockDoesNotKeepLocdDown) {
  rig.Stop(locd);
  ASSERT_EQ(chmod(rig.Path(LM_LOCK_FILE).c_str(), 0644), 0);
  ASSERT_EQ(unlink(rig.Path(LM_INITED_FILE).c_str()), 0);
  lmrig::Process holder;
  ASSERT_EQ(HoldFlock(rig, holder, "-s", LM_LOCK_FILE), "held");
  locd = rig.Start(kLocd);
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return access(rig.Path(LM_INITED_FILE).c_str(), F_OK) == 0; }, 15000))
      << lmrig::ReadFile(locd.log);
  EXPECT_EQ(As(Caller::Root, CMD_GETPFILE, NameField("office")).status, ST_OK);
  struct stat st;
  ASSERT_EQ(stat(rig.Path(LM_LOCK_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  lmrig::Result second = rig.Run(kLocd, 20);
  EXPECT_EQ(second.code(), 2) << second.out;
  rig.Stop(holder);
}

// A user opened the old world-writable settings file for writing before the
// daemon started, and writes "appleyWithoutRoot=true" through it after the
// daemon locked the file down: the write lands nowhere, the user still may
// not stop.
TEST_F(CallerRights, AnOldWriterOfTheSettingsFileGainsNothing) {
  rig.Stop(locd);
  ASSERT_TRUE(rig.Run("printf 'appleyWithoutRoot=false\\n' > $LUMETRA_ROOT" LM_SETTING_FILE
                      " && chmod 0666 $LUMETRA_ROOT" LM_SETTING_FILE)
                  .ok());
  char flag_dir[] = "/tmp/lmflag.XXXXXX";
  ASSERT_TRUE(mkdtemp(flag_dir));
  ASSERT_EQ(chmod(flag_dir, 0755), 0);
  const std::string flag = std::string(flag_dir) + "/go";
  lmrig::Process writer = rig.Start(
      "exec setpriv --reuid=" + std::to_string(kOtherUid) + " --regid=" +
      std::to_string(kOtherUid) +
      " --clear-groups bash -c 'exec 3<>\"$LUMETRA_ROOT" LM_SETTING_FILE
      "\" || exit 1; echo opened; while [ ! -e " +
      flag + " ]; do sleep 0.1; done; printf \"appleyWithoutRoot=true\\n\" >&3 && echo wrote; "
             "exec sleep 600'");
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return lmrig::ReadFile(writer.log).find("opened") != std::string::npos; }, 10000))
      << lmrig::ReadFile(writer.log);
  ASSERT_EQ(unlink(rig.Path(LM_INITED_FILE).c_str()), 0);
  locd = rig.Start(kLocd);
  ASSERT_TRUE(lmrig::WaitUntil(
      [&] { return access(rig.Path(LM_INITED_FILE).c_str(), F_OK) == 0; }, 15000));
  FILE *f = fopen(flag.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  EXPECT_TRUE(lmrig::WaitUntil(
      [&] { return lmrig::ReadFile(writer.log).find("wrote") != std::string::npos; }, 10000))
      << lmrig::ReadFile(writer.log);
  EXPECT_EQ(lmrig::ReadFile(rig.Path(LM_SETTING_FILE)), "appleyWithoutRoot=false\n");
  EXPECT_EQ(AsOnce(Caller::Other, CMD_STOPPFILE, NameField("office")).status, ST_NOT_ALLOWED);
  rig.Stop(writer);
  (void)unlink(flag.c_str());
  (void)rmdir(flag_dir);
}

// A loop of captures by a user outside the group: held back with "busy"
// after a few, the missing optional vendor file is logged once, and the
// user's earlier refusal line is still in the error log afterwards.
TEST_F(CallerRights, CaptureFloodIsLimitedAndLogsLittle) {
  ASSERT_TRUE(rig.Run("rm -f $LUMETRA_ROOT" LM_SYSCONFIG_NET "ifcfg-eth-id-*").ok());
  EXPECT_EQ(AsOnce(Caller::Other, CMD_DELPFILE, NameField("office")).status, ST_NOT_ALLOWED);
  const std::string refusal = "refused command 18 from uid " + std::to_string(kOtherUid);
  ASSERT_NE(rig.ErrorLog().find(refusal), std::string::npos);
  const size_t before = rig.ErrorLog().size();
  int busy = 0;
  for (int i = 0; i < 40; ++i) {
    uint32_t st = AsOnce(Caller::Other, CMD_GETSYSPFILE, NameField("eth")).status;
    EXPECT_NE(st, ST_NOT_ALLOWED);
    busy += st == ST_BUSY;
  }
  EXPECT_GE(busy, 30);
  std::string added = rig.ErrorLog().substr(before);
  size_t lines = std::count(added.begin(), added.end(), '\n');
  EXPECT_LE(lines, 6u) << added;
  size_t opens = 0;
  for (size_t at = 0; (at = added.find("ifcfg-eth-id-", at)) != std::string::npos; ++at)
    ++opens;
  EXPECT_LE(opens, 1u) << added;
  EXPECT_NE(rig.ErrorLog().find(refusal), std::string::npos);
  // Root is served throughout.
  EXPECT_NE(As(Caller::Root, CMD_GETSYSPFILE, NameField("eth")).status, ST_BUSY);
}

TEST_F(CallerRights, RootActionsRunTheirFixedCommandForManagersOnly) {
  struct Case {
    uint32_t action;
    const char *recorded;
  } cases[] = {
      {RA_WIRELESS_ON, "loccli setradioon"},       {RA_WIRELESS_OFF, "loccli setradiooff"},
      {RA_BLUETOOTH_ON, "loccli setbluetoothon"},  {RA_BLUETOOTH_OFF, "loccli setbluetoothoff"},
      {RA_STOP_LOCPOP, "loccli stoplocpop"},       {RA_RESTART_INUI, "inui.sh restart"},
  };
  for (const Case &k : cases) {
    for (Caller c : {Caller::Root, Caller::Manager, Caller::Other}) {
      SCOPED_TRACE(std::string(k.recorded) + " as " + NameOf(c));
      size_t before = rig.StandinLog().size();
      Answer a = As(c, CMD_ROOT_ACTION, BytesOf(k.action));
      std::string ran = rig.StandinLog().substr(before);
      // onscreen_lm.sh is not run for this request: only the action.
      if (c == Caller::Other) {
        EXPECT_EQ(a.status, ST_NOT_ALLOWED);
        EXPECT_EQ(ran, "");
      } else {
        EXPECT_EQ(a.status, ST_OK);
        EXPECT_EQ(ran, std::string(k.recorded) + "\n");
      }
    }
  }
  // A verb outside the list runs nothing and fails.
  size_t before = rig.StandinLog().size();
  uint32_t bad = 99;
  EXPECT_EQ(As(Caller::Root, CMD_ROOT_ACTION, BytesOf(bad)).status, ST_FAILED);
  EXPECT_EQ(rig.StandinLog().substr(before), "");
  EXPECT_NE(rig.ErrorLog().find("root action 99 from uid 0 is unknown"), std::string::npos);
}

} // namespace
