// The wireless apply with real peers where the scan holds a hidden
// network: the laptop's "wlan0" is a veth into the cafe network (real DHCP
// from its dnsmasq, which also hands out its own DNS server and domain);
// only the radio is scripted.
#include <unistd.h>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "switch_rig.h"

using namespace swrig;

namespace {

class HiddenNetworkRig : public lmrig::RigTest {
protected:
  lmrig::Options RigOptions() const override { return {{"cafe"}, false}; }

  void SetUp() override {
    lmrig::RigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(AddWirelessAdapter(rig, "cafe"));
  }
  void TearDown() override {
    daemon.Stop();
    if (HasFailure()) {
      printf("---- locd\n%s\n", daemon.Log().c_str());
      printf("---- errorlog\n%s\n", lmrig::ReadFile(rig.Path(LM_ERRORLOG_FILE)).c_str());
      printf("---- resolv.conf\n%s\n", lmrig::ReadFile(rig.Path("/etc/resolv.conf")).c_str());
    }
    lmrig::RigTest::TearDown();
  }

  ScriptedDaemon daemon{rig};
};

} // namespace

// A scan with a nameless cell between two named ones ends at the nameless
// cell; the cells before it are the daemon's list. The profile's network is
// among them, so its wireless apply succeeds with an address from the cafe,
// and its own DNS server and domain stay in the resolver file after the
// lease (dhcpcd's resolver hook does not replace them).
TEST_F(HiddenNetworkRig, ProfileOnAScanWithAHiddenNetworkApplies) {
  LocationProfile cafe = Profile("cafe", LINK_WIRELESS, "CafeNet");
  cafe.AutoDns = 0;
  cafe.DnsCount = 1;
  lm_text_to_ip("192.0.2.53", cafe.DnsServers[0]);
  cafe.DnsSuffixCount = 1;
  lm_set_text(cafe.DnsSuffixes[0], "own.example");
  Store(rig, cafe);
  StoreSettings(rig, "", 0);
  daemon.SetNetworks({"CafeNet", kHidden, "OtherNet"});
  daemon.Start();
  ASSERT_TRUE(WaitStarted(rig)) << daemon.Log();

  lmrig::Result r = Lmctl(rig, "scan");
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_NE(r.out.find("CafeNet"), std::string::npos) << r.out;

  r = Lmctl(rig, "apply cafe", 90);
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_TRUE(AddressIn(rig, kWlIf, "cafe")) << AddressOf(rig, kWlIf);
  EXPECT_NE(rig.Leases("cafe").find(kWlMac), std::string::npos);
  const std::string log = lmrig::ReadFile(rig.Path(LM_ERRORLOG_FILE));
  EXPECT_EQ(log.find("lm wl link noactive!"), std::string::npos) << log;
  EXPECT_EQ(log.find("can not get the ap info"), std::string::npos) << log;
  r = Lmctl(rig, "status cafe");
  EXPECT_TRUE(r.ok()) << r.out;

  // The lease's hook has run by the time dhcpcd is in the background.
  sleep(2);
  const std::string resolv = lmrig::ReadFile(rig.Path("/etc/resolv.conf"));
  EXPECT_NE(resolv.find("nameserver 192.0.2.53"), std::string::npos) << resolv;
  EXPECT_NE(resolv.find("own.example"), std::string::npos) << resolv;
  EXPECT_EQ(resolv.find("cafe.lmrig.test"), std::string::npos) << resolv;
  EXPECT_EQ(resolv.find("nameserver " + rig.net("cafe").server), std::string::npos) << resolv;
}
