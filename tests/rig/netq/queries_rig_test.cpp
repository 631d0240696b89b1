// The interface queries against the real kernel and a real DHCP server:
// the library runs inside the laptop (Rig::Call), where eth0 is the veth end
// of the cable.
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/fields.h"
#include "libnetq/netq.h"
#include "libnetq/netq_kernel.h"
#include "tests/support/rig.h"

using lmrig::Result;
using lmrig::Rig;

namespace {

class QueriesRig : public lmrig::RigTest {
protected:
  // Run fn in the laptop and return what it printed; fails the test when the
  // child did not finish.
  std::string in_laptop(const std::function<std::string()> &fn) {
    Result r = rig.Call(fn);
    EXPECT_EQ(r.code(), 0) << r.out;
    return r.out;
  }
  int error_lines(const std::string &text) {
    std::string log = rig.ErrorLog();
    int n = 0;
    for (size_t p = 0; (p = log.find(text, p)) != std::string::npos; ++p)
      ++n;
    return n;
  }
};

// The real link request, counted.
std::string elink_counted(const char *ifname) {
  int calls = 0;
  lm_set_glink_call([&](int fd, struct ifreq *ifr) {
    ++calls;
    return ioctl(fd, SIOCETHTOOL, ifr);
  });
  int rc = lm_get_elink(ifname);
  lm_set_glink_call(nullptr);
  return std::to_string(rc) + " after " + std::to_string(calls);
}

} // namespace

TEST_F(QueriesRig, EthernetLinkFollowsTheCable) {
  EXPECT_EQ(in_laptop([] { return elink_counted("eth0"); }), "0 after 1");
  ASSERT_TRUE(rig.Unplug());
  EXPECT_EQ(in_laptop([] { return elink_counted("eth0"); }), "-1 after 3");
  EXPECT_EQ(error_lines("ETHTOOL_GLINK failed"), 0); // no link is no failure
  ASSERT_TRUE(rig.Plug());
  EXPECT_EQ(in_laptop([] { return elink_counted("eth0"); }), "0 after 1");

  // pulled from one network and plugged into the other: no link in between
  ASSERT_TRUE(rig.Unplug());
  EXPECT_EQ(in_laptop([] { return std::to_string(getifelink("eth0")); }), "-1");
  ASSERT_TRUE(rig.Plug("home"));
  EXPECT_EQ(in_laptop([] { return std::to_string(getifelink("eth0")); }), "0");

  // an interface that does not exist: three failing requests, three log lines
  EXPECT_EQ(in_laptop([] { return elink_counted("eth7"); }), "-1 after 3");
  EXPECT_EQ(error_lines("get elink\t\t"), 3) << rig.ErrorLog();
  EXPECT_EQ(error_lines("ETHTOOL_GLINK failed: No such device"), 3) << rig.ErrorLog();
}

TEST_F(QueriesRig, AddressAndGatewayOfALease) {
  // before any lease
  EXPECT_EQ(in_laptop([] {
              const char *ip = getifipaddr("eth0");
              return std::string(ip ? ip : "null") + "|" + getifgateway("eth0");
            }),
            "null|");

  Result lease = rig.Lease();
  ASSERT_TRUE(lease.ok()) << lease.out;
  std::string ip = rig.LaptopAddress();
  ASSERT_FALSE(ip.empty());
  const lmrig::Network &office = rig.net("office");
  EXPECT_EQ(in_laptop([] {
              const char *a = getifipaddr("eth0");
              return std::string(a ? a : "null") + "|" + getifgateway("eth0") + "|" +
                     getifgateway(nullptr);
            }),
            ip + "|" + office.gateway + "|" + office.gateway);

  // a DHCP profile gets the leased address, in network byte order
  EXPECT_EQ(in_laptop([] {
              snprintf(eth_id, sizeof eth_id, "eth0");
              LocationProfile p;
              lm_new_profile(p);
              p.UseDhcp = 1;
              int rc = lm_get_ip(&p, 0);
              int rc_wl = lm_get_ip(&p, 1); // no wireless adapter in the laptop
              LocationProfile q;
              lm_new_profile(q);
              q.UseDhcp = 1;
              lm_get_ip(&q, 0);
              char bytes[32];
              snprintf(bytes, sizeof bytes, "%u.%u.%u.%u", q.IpAddress.b[0], q.IpAddress.b[1],
                       q.IpAddress.b[2], q.IpAddress.b[3]);
              return std::to_string(rc) + " " + std::to_string(rc_wl) + " " + bytes;
            }),
            "0 -1 " + ip);

  // moved to the other network, the new lease's gateway
  ASSERT_TRUE(rig.Move("home"));
  lease = rig.Lease();
  ASSERT_TRUE(lease.ok()) << lease.out;
  EXPECT_EQ(in_laptop([] { return std::string(getifgateway("eth0")); }), rig.net("home").gateway);
}

TEST_F(QueriesRig, NamesHardwareAddressAndDescriptionOfTheLaptop) {
  std::string out = in_laptop([] {
    char eth[32] = {}, wl[32] = "none", haddr[32] = {};
    int r1 = lm_get_eth(eth, "");
    int r2 = lm_get_wl(wl);
    int r3 = lm_get_haddr(haddr, "eth0");
    const char *desc = GetDescFromID("eth0");
    return std::to_string(r1) + " " + eth + "|" + std::to_string(r2) + " " + wl + "|" +
           std::to_string(r3) + " " + haddr + "|" + (desc ? desc : "null") + "|" + wl_id() + "|" +
           std::to_string(iw_get_quality("eth0"));
  });
  EXPECT_EQ(out, std::string("0 eth0|-1 none|0 ") + Rig::kLaptopMac + "|Virtual Ethernet||0");
}

TEST_F(QueriesRig, SystemConfigurationOfTheEthernetAdapter) {
  // The rig's root has ifcfg-eth-id-<laptop MAC>; there is no wireless adapter.
  std::string out = in_laptop([] {
    AdapterInfo eth, wl;
    memset(&eth, 0, sizeof eth);
    int both = lm_get_ifinfo(&eth, &wl);
    int rc = lm_getEthInfo(&eth);
    return std::to_string(both) + " " + std::to_string(rc) + "|" + lm_get_text(eth.Interface) +
           "|" + lm_get_text(eth.Vendor) + "|" + lm_get_text(eth.Values[0]) + "|" +
           lm_get_text(eth.Values[4]) + "|" + lm_get_text(eth.Values[8]);
  });
  EXPECT_EQ(out, "-1 0|eth0|Virtual Ethernet Card 0|dhcp|Virtual Ethernet Card 0|auto");
}
