// Switching between Ethernet and wireless with real peers. The machine has
// no wireless hardware: the laptop's "wlan0" is a veth into the cafe
// network (real DHCP from its dnsmasq), and only its radio is scripted (the
// scan's driver calls and the link quality, in the daemon's process).
#include <unistd.h>

#include <memory>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "switch_rig.h"

using namespace swrig;

namespace {

class WirelessRig : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override { return {{"office", "cafe"}, Plugged()}; }
  virtual bool Plugged() const { return true; }

  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(AddWirelessAdapter(rig, "cafe"));
  }
  void TearDown() override {
    listener.Stop();
    if (client) Com_Finalize();
    daemon.Stop();
    if (HasFailure()) {
      printf("---- locd\n%s\n", daemon.Log().c_str());
      printf("---- setting.conf\n%s\n", Setting(rig).c_str());
    }
    lmrig::RigTest::TearDown();
  }

  void StartDaemon() {
    ASSERT_TRUE(listener.Start());
    daemon.Start();
    ASSERT_TRUE(WaitStarted(rig)) << daemon.Log();
  }
  bool LogHas(const std::string &what, size_t times = 1) {
    return Occurrences(daemon.Log(), what) >= times;
  }
  bool Current(const std::string &name) {
    return Setting(rig).find("curProfile=" + name + "\n") != std::string::npos;
  }
  // Join the bus as a desktop program would.
  void Join() {
    ASSERT_EQ(Com_Initialize(3, rig.Path(LM_LOCK_FILE).c_str(), nullptr, 0), 0);
    client = true;
  }
  // The wireless switch list as the automatic-switching dialog loads it.
  std::unique_ptr<WirelessSwitchList> LoadWirelessList() {
    uint32_t code = CMD_GETWL_PSWITCH;
    std::vector<char> reply(LM_REPLY_BUF, 0);
    uint32_t t = ST_TIMEOUT;
    memcpy(reply.data(), &t, 4);
    SendandRetriveMsg(0, 5, 4, &code, static_cast<int>(reply.size()), reply.data());
    uint32_t st;
    memcpy(&st, reply.data(), 4);
    if (st != ST_OK) return nullptr;
    auto l = std::make_unique<WirelessSwitchList>();
    memcpy(l.get(), reply.data() + 4, sizeof *l);
    return l;
  }
  // ... and saves it back.
  uint32_t SaveWirelessList(const WirelessSwitchList &l) {
    std::vector<char> req(REQ_SAVEWL_PSWITCH, 0);
    uint32_t code = CMD_SAVEWL_PSWITCH;
    memcpy(req.data(), &code, 4);
    memcpy(req.data() + 4, &l, sizeof l);
    char reply[8];
    uint32_t t = ST_TIMEOUT;
    memcpy(reply, &t, 4);
    SendandRetriveMsg(0, 5, static_cast<int>(req.size()), req.data(), sizeof reply, reply);
    memcpy(&t, reply, 4);
    return t;
  }

  ScriptedDaemon daemon{rig};
  Listener listener{rig};
  bool client = false;
};

// A wireless list with these (profile, SSID, included) rows, and the
// Ethernet list off.
std::unique_ptr<SwitchConfig>
wireless_list(bool enabled, const std::vector<std::tuple<const char *, const char *, bool>> &rows) {
  auto cfg = std::make_unique<SwitchConfig>();
  memset(cfg.get(), 0, sizeof *cfg);
  cfg->wl.Enabled = enabled ? 1 : 0;
  for (const auto &[name, ssid, included] : rows) {
    WirelessSwitchEntry &e = cfg->wl.entries[cfg->wl.Count++];
    lm_set_text(e.ProfileName, name);
    lm_set_text(e.Ssid, ssid);
    e.Included = included ? 1 : 0;
  }
  return cfg;
}

// 257 messages of lm's port from `from` on: (profile, step count).
std::vector<std::pair<std::string, int>> progress(const std::vector<Msg> &msgs, size_t from) {
  std::vector<std::pair<std::string, int>> out;
  for (size_t i = from; i < msgs.size(); ++i) {
    if (msgs[i].port != 1 || msgs[i].code() != MSG_APPLY_PROGRESS) continue;
    std::pair<std::string, int> p{msgs[i].profile(),
                                  msgs[i].as<MsgApplyProgress>().progress.StepCount};
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

// The adapter and status of the last 256 from `from` on (-1, -1: none).
std::pair<int, int> last_full_status(const std::vector<Msg> &msgs, size_t from) {
  std::pair<int, int> r{-1, -1};
  for (size_t i = from; i < msgs.size(); ++i) {
    if (msgs[i].port != 1 || msgs[i].code() != MSG_FULL_STATUS) continue;
    auto m = std::make_unique<MsgFullStatus>(msgs[i].as<MsgFullStatus>());
    int at = m->status.AdapterIndex;
    r = {at, at < 16 ? m->status.adapters[at].Status : -1};
  }
  return r;
}

using Applied = std::vector<std::pair<std::string, int>>;

} // namespace

// The cable of a connected Ethernet profile is pulled; the wireless list is
// on. Its first row belongs to a profile deleted while the dialog had the
// list open (the dialog then saved it back), the next rows are a network out
// of range and an excluded one; the fourth row's network is visible: that
// profile is applied on wireless and gets its address from the cafe.
TEST_F(WirelessRig, CablePulledAppliesTheFirstVisibleIncludedEntryOnWireless) {
  Store(rig, Profile("office", LINK_ETHERNET, "", {MacText(rig.net("office").mac)}));
  for (auto [name, ssid] : {std::pair{"ghost", "GhostNet"},
                            {"hidden", "HiddenNet"},
                            {"shy", "ShyNet"},
                            {"cafe", "CafeNet"}})
    Store(rig, Profile(name, LINK_WIRELESS, ssid));
  StoreSwitch(rig, *wireless_list(true, {{"ghost", "GhostNet", true},
                                         {"hidden", "HiddenNet", true},
                                         {"shy", "ShyNet", false},
                                         {"cafe", "CafeNet", true}}));
  StoreSettings(rig, "office", 0);
  StartDaemon();
  ASSERT_TRUE(Current("office"));

  // The dialog loads the list, "ghost" is deleted, the dialog saves.
  Join();
  auto list = LoadWirelessList();
  ASSERT_TRUE(list);
  lmrig::Result r = Lmctl(rig, "delete ghost");
  ASSERT_TRUE(r.ok()) << r.out;
  ASSERT_EQ(SaveWirelessList(*list), ST_OK);

  daemon.SetNetworks({"GhostNet", "ShyNet", "CafeNet"});
  r = Lmctl(rig, "scan");
  ASSERT_TRUE(r.ok()) << r.out;

  size_t mark = listener.Heard().size();
  ASSERT_TRUE(rig.Unplug());
  ASSERT_TRUE(lmrig::WaitUntil([&] { return Current("cafe"); }, 45000));
  ASSERT_TRUE(lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 1; }, 10000));

  EXPECT_TRUE(AddressIn(rig, kWlIf, "cafe")) << AddressOf(rig, kWlIf);
  EXPECT_NE(rig.Leases("cafe").find(kWlMac), std::string::npos);
  EXPECT_TRUE(LogHas("switch entry ghost: no such profile"));
  auto msgs = listener.Heard();
  EXPECT_EQ(progress(msgs, mark), (Applied{{"cafe", 6}})) << "only cafe, a wireless apply";
  EXPECT_TRUE(InOrder(LmCodes(msgs, mark),
                      {MSG_LOCK_SCREEN, MSG_APPLY_PROGRESS, MSG_FULL_STATUS, MSG_UNLOCK_SCREEN}));
  EXPECT_EQ(last_full_status(msgs, mark), (std::pair<int, int>{1, 2})) << "wireless, connected";
}

TEST_F(WirelessRig, CablePulledWithWirelessListDisabledAppliesNothing) {
  Store(rig, Profile("office", LINK_ETHERNET, "", {MacText(rig.net("office").mac)}));
  Store(rig, Profile("cafe", LINK_WIRELESS, "CafeNet"));
  StoreSwitch(rig, *wireless_list(false, {{"cafe", "CafeNet", true}}));
  StoreSettings(rig, "office", 0);
  StartDaemon();
  ASSERT_TRUE(Current("office"));
  daemon.SetNetworks({"CafeNet"});
  lmrig::Result r = Lmctl(rig, "scan");
  ASSERT_TRUE(r.ok()) << r.out;

  size_t mark = listener.Heard().size();
  ASSERT_TRUE(rig.Unplug());
  ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("eth link down\n"); }, 10000));
  ASSERT_TRUE(lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 1; }, 5000));
  sleep(2);
  EXPECT_TRUE(Current("office"));
  EXPECT_EQ(AddressOf(rig, kWlIf), "");
  EXPECT_EQ(rig.Leases("cafe").find(kWlMac), std::string::npos);
  EXPECT_TRUE(progress(listener.Heard(), mark).empty());
}

namespace {

// An automatic profile for the cafe's network, applied by command while
// the cable is out: it lands on wireless. Then the cable goes in.
class AutoProfileRig : public WirelessRig {
protected:
  bool Plugged() const override { return false; }

  void OnWirelessThenPlug(int ethernet_rank) {
    LocationProfile roam = Profile("roam", LINK_AUTO, "CafeNet");
    roam.EthernetRank = static_cast<uint8_t>(ethernet_rank);
    roam.AutoRule = 0;
    Store(rig, roam);
    StoreSettings(rig, "", 0);
    StartDaemon();
    daemon.SetNetworks({"CafeNet"});
    lmrig::Result r = Lmctl(rig, "apply roam");
    ASSERT_TRUE(r.ok()) << r.out;
    ASSERT_TRUE(AddressIn(rig, kWlIf, "cafe"));
    ASSERT_EQ(AddressOf(rig, "eth0"), "");

    mark = listener.Heard().size();
    ASSERT_TRUE(rig.Plug("office"));
    ASSERT_TRUE(lmrig::WaitUntil([&] { return LogHas("lm switch logic s_link:5"); }, 15000));
  }
  size_t mark = 0;
};

} // namespace

TEST_F(AutoProfileRig, PreferringWirelessItStaysWhenTheCableIsPluggedIn) {
  OnWirelessThenPlug(1);
  ASSERT_TRUE(lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 1; }, 20000));
  sleep(2);
  auto msgs = listener.Heard();
  EXPECT_TRUE(progress(msgs, mark).empty());
  EXPECT_TRUE(Current("roam"));
  EXPECT_EQ(AddressOf(rig, "eth0"), "");
  EXPECT_EQ(rig.Leases("office").find(lmrig::Rig::kLaptopMac), std::string::npos);
  EXPECT_TRUE(AddressIn(rig, kWlIf, "cafe"));
  // No profile knows the office's server: lmback hears of the new network.
  bool told = false;
  for (size_t i = mark; i < msgs.size(); ++i)
    if (msgs[i].port == 2 && msgs[i].code() == MSG_NEW_NETWORK)
      told = told || lm_get_text(msgs[i].as<MsgNewNetwork>().mac) == MacText(rig.net("office").mac);
  EXPECT_TRUE(told);
}

TEST_F(AutoProfileRig, PreferringEthernetItMovesWhenTheServerAnswers) {
  OnWirelessThenPlug(0);
  ASSERT_TRUE(lmrig::WaitUntil([&] { return listener.Count(MSG_UNLOCK_SCREEN) >= 1; }, 45000));
  auto msgs = listener.Heard();
  EXPECT_EQ(progress(msgs, mark), (Applied{{"roam", 4}})) << "an Ethernet apply";
  EXPECT_EQ(last_full_status(msgs, mark), (std::pair<int, int>{0, 2})) << "Ethernet, connected";
  EXPECT_TRUE(Current("roam"));
  EXPECT_TRUE(AddressIn(rig, "eth0", "office")) << AddressOf(rig, "eth0");
  EXPECT_NE(rig.Leases("office").find(lmrig::Rig::kLaptopMac), std::string::npos);
  EXPECT_EQ(AddressOf(rig, kWlIf), "") << "the wireless side was taken down";
}
