// The interface queries over a sandbox root: /proc/net files, ifcfg files,
// the status tool and the scripts, and the Ethernet link request scripted.
#include <fcntl.h>
#include <linux/ethtool.h>
#include <net/if.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fields.h"
#include "common/paths.h"
#include "libnetq/netq.h"
#include "libnetq/netq_kernel.h"
#include "libnetq/seams.h"
#include "tests/support/rig.h"
#include "tests/support/sandbox.h"
#include "tests/support/sysfs_trees.h"

namespace {

// Header lines of /proc/net/dev as the kernel prints them; the tests append their own interface
// lines below them.
const char *kDevHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";
// Header of /proc/net/wireless with no adapter line. Written alone, it is the file of a machine
// without a wireless adapter.
const char *kWirelessHeader =
    "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";

// Each test gets its own Sandbox, and the library reads its /proc, /sys and /etc files under that
// root; the lm_set_* seams let a test script the commands, pipes and link requests.
class Queries : public ::testing::Test {
protected:
  // m_wl_id and eth_id are global name buffers the library reads and fills; wl_id() keeps the name
  // it finds in m_wl_id. Clearing them makes each test start without a name left over from an
  // earlier test.
  void SetUp() override {
    memset(m_wl_id, 0, sizeof m_wl_id);
    memset(eth_id, 0, sizeof eth_id);
  }
  // The seams are reset before the test's locals go away, because the lambdas installed by tests
  // capture those locals by reference. The name buffers are cleared again for the next test.
  void TearDown() override {
    lm_set_cmd_runner(nullptr);
    lm_set_pipe_runner(nullptr);
    lm_set_glink_call(nullptr);
    memset(m_wl_id, 0, sizeof m_wl_id);
    memset(eth_id, 0, sizeof eth_id);
  }
  // Splits the error log into lines and drops the start-up line, so tests count only the lines a
  // query wrote. Text after the last newline is never pushed, so an unterminated last line is not
  // counted.
  std::vector<std::string> error_lines() {
    std::vector<std::string> out;
    std::string log = sb.read(LM_ERRORLOG_FILE), line;
    for (char c : log) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.find("first times run lm") == std::string::npos) out.push_back(line);
      line.clear();
    }
    return out;
  }
  // The sandbox root for this test. Logged paths include sb.root, and lm_strip_root removes it
  // from recorded commands.
  Sandbox sb;
};

// ------------------------------------------------------------------ names

// The excluded name (the daemon's wireless adapter) is never taken, even
// when it looks like a wired card.
TEST_F(Queries, EthernetNameSkipsTheExcludedOne) {
  using systree::If;
  // Listing order is eth1 before eth0, yet eth0 is chosen, so the choice among wired cards does
  // not follow the /proc listing.
  for (const auto &[path, text] :
       systree::Net({{"lo", If::Loopback}, {"eth1", If::Pci}, {"eth0", If::Pci}}))
    sb.write(path, text);
  char name[32] = {};
  EXPECT_EQ(lm_get_eth(name, nullptr), 0);
  EXPECT_STREQ(name, "eth0");
  // With eth0 excluded, the other PCI card is the answer.
  EXPECT_EQ(lm_get_eth(name, "eth0"), 0);
  EXPECT_STREQ(name, "eth1");
  // An empty exclusion excludes nothing, so eth0 is chosen again.
  EXPECT_EQ(lm_get_eth(name, ""), 0);
  EXPECT_STREQ(name, "eth0");
}

// Each call here fails with -1. Causes: a line without a name ends the search, no wired card is
// listed, the file is empty, or the file is missing.
TEST_F(Queries, EthernetSearchEndsAtALineWithoutName) {
  char name[32] = "unchanged";
  // "garbage" has no colon, so the search stops there and never reaches eth0 after it.
  sb.write("/proc/net/dev", std::string(kDevHeader) + "    lo: 0 0\n" + "garbage\n" + "eth0: 0\n");
  EXPECT_EQ(lm_get_eth(name, nullptr), -1);
  // No sysfs entries were written for this tree, so neither lo nor wlan0 counts as a wired card.
  sb.write("/proc/net/dev", std::string(kDevHeader) + "    lo: 0 0\n  wlan0: 0 0\n");
  EXPECT_EQ(lm_get_eth(name, nullptr), -1);
  // Two failed calls left the caller's buffer untouched.
  EXPECT_STREQ(name, "unchanged");
  sb.write("/proc/net/dev", "");
  EXPECT_EQ(lm_get_eth(name, nullptr), -1);
  // Removing the file covers the case where it cannot be opened.
  unlink(sb.path("/proc/net/dev").c_str());
  EXPECT_EQ(lm_get_eth(name, nullptr), -1);
}

// Adapter sets as laptops show them (/sys/class/net, /proc/net/dev,
// /proc/net/wireless, the settings file): the daemon's choice, the
// wireless adapter first, then the wired one other than it. Only a real
// wired card counts: no veth, bridge, tun/tap, modem or wireless card,
// whatever its name.
TEST_F(Queries, WiredAdapterOfAdapterSets) {
  using systree::If;
  // Builds /proc/net/wireless with one adapter line for the given name, or the header only for
  // nullptr.
  auto wireless = [](const char *name) {
    std::string t = kWirelessHeader;
    if (name)
      t += std::string(name) +
           ": 0000   54.  -56.  -256        0      0      0      0      0        0\n";
    return t;
  };
  // One adapter set: its interfaces with their kinds, the name /proc/net/wireless lists, an
  // optional ethAdapter setting, and the wired name expected.
  struct Case {
    const char *what;
    std::vector<systree::NetIf> ifs;
    const char *wl;      // in /proc/net/wireless (nullptr: none)
    const char *setting; // ethAdapter= line (nullptr: none)
    std::string eth;     // "" = none found
  } cases[] = {
      // clang-format off
      {"containers: a veth before the built-in card",
       {{"lo", If::Loopback},
        {"vethd1e2f3", If::Veth},
        {"enp0s31f6", If::Pci},
        {"wlp2s0", If::Wireless},
        {"docker0", If::Bridge}},
       "wlp2s0", nullptr, "enp0s31f6"},
      {"virtual machines: virbr0, its tap vnet0, a bridge",
       {{"lo", If::Loopback},
        {"virbr0", If::Bridge},
        {"vnet0", If::Tap},
        {"br0", If::Bridge},
        {"eno1", If::Pci}},
       nullptr, nullptr, "eno1"},
      {"a USB-C dock is the only wired adapter",
       {{"lo", If::Loopback},
        {"wlp3s0", If::Wireless},
        {"enx00e04c680001", If::Usb},
        {"tun0", If::Tun},
        {"docker0", If::Bridge}},
       "wlp3s0", nullptr, "enx00e04c680001"},
      {"built-in before USB, whatever the listing order",
       {{"lo", If::Loopback}, {"enx00e04c680001", If::Usb}, {"enp0s31f6", If::Pci}},
       nullptr, nullptr, "enp0s31f6"},
      {"two built-in cards: by name",
       {{"lo", If::Loopback}, {"enp3s0", If::Pci}, {"eno1", If::Pci}},
       nullptr, nullptr, "eno1"},
      {"two docks: by name",
       {{"enx00e04c680002", If::Usb}, {"enx00e04c680001", If::Usb}},
       nullptr, nullptr, "enx00e04c680001"},
      {"the settings name the dock",
       {{"lo", If::Loopback}, {"enp0s31f6", If::Pci}, {"enx00e04c680001", If::Usb}},
       nullptr, "enx00e04c680001", "enx00e04c680001"},
      {"the settings name an adapter that is not there",
       {{"lo", If::Loopback}, {"enx00e04c680001", If::Usb}, {"enp0s31f6", If::Pci}},
       nullptr, "enp0s20u1", "enp0s31f6"},
      {"the settings name the wireless adapter: never the wired one",
       {{"lo", If::Loopback}, {"wlp2s0", If::Wireless}, {"enp0s31f6", If::Pci}},
       "wlp2s0", "wlp2s0", "enp0s31f6"},
      {"a virtual machine's virtio card, no wireless",
       {{"lo", If::Loopback}, {"ens3", If::Virtio}},
       nullptr, nullptr, "ens3"},
      {"net.ifnames=0: eth0 and wlan0",
       {{"lo", If::Loopback}, {"wlan0", If::Wireless}, {"eth0", If::Pci}},
       "wlan0", nullptr, "eth0"},
      {"a wireless card named eth1 missing from the wireless list",
       {{"lo", If::Loopback}, {"eth1", If::Wireless}, {"eth2", If::Pci}},
       nullptr, nullptr, "eth2"},
      {"a modem's Ethernet face is no wired adapter",
       {{"lo", If::Loopback}, {"wwan0", If::Wwan}, {"wlp2s0", If::Wireless}},
       "wlp2s0", nullptr, ""},
      {"no wired adapter: only virtual ones",
       {{"lo", If::Loopback},
        {"wlp2s0", If::Wireless},
        {"tun0", If::Tun},
        {"virbr0", If::Bridge},
        {"veth0", If::Veth},
        {"tap0", If::Tap},
        {"docker0", If::Bridge}},
       "wlp2s0", nullptr, ""},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box; // a fresh tree per adapter set
    for (const auto &[path, text] : systree::Net(c.ifs))
      box.write(path, text);
    // Written even for nullptr, so every case has a readable, header-only wireless file rather
    // than a missing one.
    box.write("/proc/net/wireless", wireless(c.wl));
    // The settings file holds an empty curProfile line and then the ethAdapter line, so the
    // setting is found even when it is not the first key.
    if (c.setting)
      box.write(LM_SETTING_FILE, std::string("curProfile=\nethAdapter=") + c.setting + "\n");
    // wl_id() keeps the first name it finds. Without this reset, the first case's wlp2s0 would
    // answer for every later adapter set.
    memset(m_wl_id, 0, sizeof m_wl_id);
    std::string wl = wl_id();
    char eth[32] = {};
    // The wireless name is passed as the excluded one. For example, a setting that names wlp2s0
    // still yields enp0s31f6.
    int r = lm_get_eth(eth, wl.c_str());
    EXPECT_EQ(wl, c.wl ? c.wl : "");
    // The return is -1 exactly in the cases that expect no wired adapter.
    EXPECT_EQ(r, c.eth.empty() ? -1 : 0);
    EXPECT_EQ(std::string(eth), c.eth);
  }
}

// The radios' states from recorded /sys/class/rfkill trees.
TEST_F(Queries, RadioKillStatesFromTheRfkillClass) {
  // The expected values encode the state: -1 means no radio of that type, 0 means unblocked. A
  // software block adds 1 and a hardware block adds 2, so both blocks give 3.
  struct Case {
    const char *what;
    systree::Files tree;
    int wlan, bluetooth;
  } cases[] = {
      {"no rfkill class", {}, -1, -1},
      {"radios on", systree::ThinkPad(), 0, 0},
      {"wireless off in software", systree::ThinkPad(1, 0), 1, 0},
      {"hardware switch off", systree::ThinkPad(0, 1), 2, 0},
      {"both blocks", systree::ThinkPad(1, 1), 3, 0},
      {"platform switch off, card on", systree::IdeaPad(1, 0), 1, 1},
      {"platform switch on, card off", systree::IdeaPad(0, 1), 1, 1},
      {"modem only", systree::ModemOnly(), -1, -1},
  };
  // In the second recorded tree the bluetooth radio starts soft-blocked (its rfkill1/soft reads 1
  // in the standins test), so bluetooth is 1 in both of its cases.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's tree is removed, so its radios cannot answer for this one.
    remove_tree(sb.path("/sys"));
    for (const auto &[path, content] : c.tree)
      sb.write(path, content);
    EXPECT_EQ(lm_rfkill_state("wlan"), c.wlan);
    EXPECT_EQ(lm_rfkill_state("bluetooth"), c.bluetooth);
  }
  // A null type name answers -1, like a type with no radio.
  EXPECT_EQ(lm_rfkill_state(nullptr), -1);
}

// An empty answer is not remembered, so each call reads the file again. A found name is kept.
TEST_F(Queries, NoWirelessAdapterIsLookedForAgainOnEveryCall) {
  char name[32] = {};
  EXPECT_EQ(lm_get_wl(name), -1); // no /proc/net/wireless at all
  EXPECT_STREQ(wl_id(), "");
  sb.write("/proc/net/wireless", kWirelessHeader); // the file of a machine without one
  EXPECT_EQ(lm_get_wl(name), -1);
  EXPECT_STREQ(wl_id(), "");
  // A second call after a failed search is still empty, and still searches.
  EXPECT_STREQ(wl_id(), "");

  sb.write("/proc/net/wireless",
           std::string(kWirelessHeader) +
               " wlan0: 0000   70.  -40.  -256        0      0      0      0      0        0\n");
  EXPECT_STREQ(wl_id(), "wlan0"); // found once it appears
  EXPECT_EQ(lm_get_wl(name), 0);
  EXPECT_STREQ(name, "wlan0");

  // A different adapter now listed: wl_id() still answers wlan0, so only SetUp or TearDown can
  // clear it.
  sb.write("/proc/net/wireless",
           std::string(kWirelessHeader) + " wlan7: 0000   70.  -40.  -256  0 0 0 0 0 0\n");
  EXPECT_STREQ(wl_id(), "wlan0"); // and then kept
}

// Gateways come from the Gateway column of /proc/net/route under the sandbox root, matched by
// interface name.
TEST_F(Queries, GatewayFromTheRouteTableOfTheRoot) {
  EXPECT_STREQ(getifgateway("eth0"), ""); // unreadable table
  sb.write("/proc/net/route",
           "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
           "eth0\t00000000\tFE01E70A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
           "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  // The column holds the address as hex in host byte order. On a little-endian host, FE01E70A
  // reads as the bytes 0A E7 01 FE, which is 10.231.1.254.
  EXPECT_STREQ(getifgateway("eth0"), "10.231.1.254");
  EXPECT_STREQ(getifgateway("wlan0"), "192.168.1.1");
  // With a null name, the first row's gateway is returned, which is eth0's here.
  EXPECT_STREQ(getifgateway(nullptr), "10.231.1.254");
  // A name that has no row gives an empty string, not nullptr.
  EXPECT_STREQ(getifgateway("eth9"), "");
}

// getifgateway returns a pointer to text it owns. Each thread gets its own buffer, so another
// thread's call does not overwrite it.
TEST_F(Queries, TextResultsBelongToTheCallingThread) {
  sb.write("/proc/net/route",
           "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
           "eth0\t00000000\tFE01E70A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
           "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  const char *mine = getifgateway("eth0");
  const char *theirs = nullptr;
  std::string their_text;
  std::thread t([&] {
    theirs = getifgateway("wlan0");
    their_text = theirs;
  });
  t.join();
  // Different addresses show that the two threads got separate buffers.
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "10.231.1.254"); // untouched by the other thread's call
  EXPECT_EQ(their_text, "192.168.1.1");
}

// ------------------------------------------------------------------ ifcfg files

TEST_F(Queries, ConfigurationFileNamedByAddressIsReadDirectly) {
  // A file named by prefix plus hardware address is read on its own. The other ifcfg-eth- file,
  // with a different IPADDR, must not contribute.
  sb.write("/etc/sysconfig/network/ifcfg-eth-00:11:22:33:44:55",
           "BOOTPROTO='static'\nIPADDR='10.0.0.5'\nNETMASK='255.0.0.0'\n");
  sb.write("/etc/sysconfig/network/ifcfg-eth-other", "BOOTPROTO='dhcp'\nIPADDR='10.9.9.9'\n");
  std::vector<std::string> cmds;
  // The pipe runner records every command. An empty list at the end shows the direct file was read
  // without running a pipe.
  lm_set_pipe_runner([&](const std::string &c, std::string &out) {
    cmds.push_back(c);
    out.clear();
    return 0;
  });
  AdapterInfo info;
  // Filling with 'x' makes any field the query failed to set show up in the checks.
  memset(&info, 'x', sizeof info);
  ASSERT_EQ(lm_getInfo(&info, "00:11:22:33:44:55", "ifcfg-eth-"), 0);
  // Indices seen in these tests: 0 is BOOTPROTO, 2 is IPADDR, 3 is MTU, 4 is NAME and 5 is
  // NETMASK.
  EXPECT_EQ(lm_get_text(info.Values[0]), "static");
  EXPECT_EQ(lm_get_text(info.Values[2]), "10.0.0.5");
  EXPECT_EQ(lm_get_text(info.Values[5]), "255.0.0.0");
  // NAME is absent from the file, so its slot is emptied rather than left as 'x'.
  EXPECT_EQ(lm_get_text(info.Values[4]), ""); // cleared
  EXPECT_TRUE(cmds.empty());
}

TEST_F(Queries, WithOnlyAnIdFileAllFilesOfThePrefixAreRead) {
  // ifcfg-eth-id-<address> is not the name lm_getInfo looks for first: the
  // values come from every ifcfg-eth-* file, one after another.
  sb.write("/etc/sysconfig/network/ifcfg-eth-id-00:11:22:33:44:55",
           "BOOTPROTO='dhcp'\nNAME='Card A'\n");
  // The wlan file does not match the ifcfg-eth- prefix and is ignored. The zz file is read after
  // the id file, so its NAME replaces Card A.
  sb.write("/etc/sysconfig/network/ifcfg-eth-zz", "NAME='Card Z'\nMTU='1400'\n");
  sb.write("/etc/sysconfig/network/ifcfg-wlan-id-00:11:22:33:44:66", "NAME='Radio'\n");
  AdapterInfo info;
  ASSERT_EQ(lm_getInfo(&info, "00:11:22:33:44:55", "ifcfg-eth-"), 0);
  EXPECT_EQ(lm_get_text(info.Values[0]), "dhcp");
  EXPECT_EQ(lm_get_text(info.Values[4]), "Card Z"); // the later file wins
  EXPECT_EQ(lm_get_text(info.Values[3]), "1400");

  std::string cmd;
  // With a pipe runner set, the prefix files are read through the cat command passed to it, and
  // its output is parsed as the files' text.
  lm_set_pipe_runner([&](const std::string &c, std::string &out) {
    cmd = c;
    out = "NAME='scripted'\n";
    return 0;
  });
  ASSERT_EQ(lm_getInfo(&info, "00:11:22:33:44:55", "ifcfg-eth-"), 0);
  // lm_strip_root removes the sandbox root from the command, so the path compares as the real one.
  EXPECT_EQ(lm_strip_root(cmd), "cat /etc/sysconfig/network/ifcfg-eth-* 2>/dev/null");
  EXPECT_EQ(lm_get_text(info.Values[4]), "scripted");
}

TEST_F(Queries, NoConfigurationFilesLeaveTheValuesEmpty) {
  AdapterInfo info;
  // No files at all still succeeds and returns 0, with every one of the LM_CONF_KEYS values
  // cleared.
  memset(&info, 'x', sizeof info);
  ASSERT_EQ(lm_getInfo(&info, "00:11:22:33:44:55", "ifcfg-eth-"), 0);
  for (int k = 0; k < LM_CONF_KEYS; ++k)
    EXPECT_EQ(lm_get_text(info.Values[k]), "");
  // A failing pipe runner makes the query fail. Each null argument fails as well.
  lm_set_pipe_runner([](const std::string &, std::string &) { return -1; });
  EXPECT_EQ(lm_getInfo(&info, "00:11:22:33:44:55", "ifcfg-eth-"), -1);
  EXPECT_EQ(lm_getInfo(nullptr, "00:11", "ifcfg-eth-"), -1);
  EXPECT_EQ(lm_getInfo(&info, nullptr, "ifcfg-eth-"), -1);
  EXPECT_EQ(lm_getInfo(&info, "00:11", nullptr), -1);
}

// The vendor is the NAME value of the ifcfg file with the id and address. An empty MTU value
// before it does not stop the read.
TEST_F(Queries, VendorFromTheIdFile) {
  sb.write("/etc/sysconfig/network/ifcfg-eth-id-00:11:22:33:44:55",
           "BOOTPROTO='dhcp'\nMTU=''\nNAME='Intel PRO/1000 MT Desktop Adapter'\n");
  char vendor[256];
  memset(vendor, 'x', sizeof vendor);
  ASSERT_EQ(lm_get_vendor("00:11:22:33:44:55", vendor, "ifcfg-eth-"), 0);
  EXPECT_STREQ(vendor, "Intel PRO/1000 MT Desktop Adapter");
  EXPECT_TRUE(error_lines().empty());

  // A missing id file fails with -1, empties the vendor buffer, and writes exactly one error line.
  EXPECT_EQ(lm_get_vendor("00:11:22:33:44:66", vendor, "ifcfg-wlan-"), -1);
  EXPECT_STREQ(vendor, "");
  std::vector<std::string> lines = error_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The line starts with the tag and two tabs, and names the full path including the sandbox root,
  // as the next check shows.
  EXPECT_EQ(lines[0].rfind("get wl msg\t\t", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\topen " + sb.root +
                          "/etc/sysconfig/network/ifcfg-wlan-id-00:11:22:33:44:66 err!"),
            std::string::npos)
      << lines[0];
}

// ------------------------------------------------------------------ status tool

TEST_F(Queries, DescriptionFromTheStatusToolsFirstLine) {
  // The runner records the command, then writes the status tool's output into LM_MSG_FILE, where
  // the redirected command would have put it.
  std::vector<std::string> lines;
  std::string output = "    eth0      device: Realtek RTL8139\n    eth0      is up\n";
  lm_set_cmd_runner([&](const std::string &l) {
    lines.push_back(lm_strip_root(l));
    sb.write(LM_MSG_FILE, output);
    return 0;
  });
  // The description is the text after "device: " on the output's first line.
  const char *d = GetDescFromID("eth0");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "Realtek RTL8139");
  ASSERT_EQ(lines.size(), 1u);
  // The name is single-quoted, and output goes to the message file. lm_strip_root removes the
  // sandbox root from the redirect path.
  EXPECT_EQ(lines[0], "/sbin/ifstatus 'eth0' &> /opt/orvex/lm/cfg/msg | 2>/dev/null");
  EXPECT_FALSE(sb.exists(LM_MSG_FILE)); // removed after reading

  // A first line without "device:", such as the tool's missing-interface line or empty output,
  // gives nullptr.
  output = "    eth0      No interface found\n";
  EXPECT_EQ(GetDescFromID("eth0"), nullptr);
  output = "";
  EXPECT_EQ(GetDescFromID("eth0"), nullptr);

  // The record is cleared, so the final check shows that an empty or null name never runs the
  // tool.
  lines.clear();
  EXPECT_EQ(GetDescFromID(""), nullptr);
  EXPECT_EQ(GetDescFromID(nullptr), nullptr);
  EXPECT_TRUE(lines.empty());
}

TEST_F(Queries, InterfaceNamesReachTheStatusToolAsOneWord) {
  // MakeRoot installs the root's scripts, so the real shell runs the command line here instead of
  // a scripted runner.
  ASSERT_EQ(lmrig::Rig::MakeRoot(sb.root), 0);
  std::string marker = sb.root + "/pwned";
  // Each name tries a different shell construct: separator, substitutions, quote break-out, and
  // newline. None may create the marker file.
  for (std::string hostile :
       {"eth0; touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`",
        "eth0' ; touch '" + marker, "eth0\ntouch " + marker}) {
    EXPECT_EQ(GetDescFromID(hostile.c_str()), nullptr) << hostile;
    EXPECT_FALSE(sb.exists("/pwned")) << hostile;
  }
  // the stand-in was called with the whole name as its only argument
  std::string log = sb.read("/var/log/lumetra-standins.log");
  // The tool's log escapes blanks and semicolons with backslashes, so this shows the whole hostile
  // name arrived as one argument.
  EXPECT_NE(log.find("ifstatus eth0\\;\\ touch\\ "), std::string::npos) << log;
}

// ------------------------------------------------------------------ wireless configuration

TEST_F(Queries, WirelessConfigurationNameFromTheScript) {
  // Scripts are installed so lm_get_wl_conf can run its configuration script.
  ASSERT_EQ(lmrig::Rig::MakeRoot(sb.root), 0);
  char dst[256];
  memset(dst, 'x', sizeof dst);
  // No configuration file succeeds with an empty answer, and the 'x' fill is overwritten.
  ASSERT_EQ(lm_get_wl_conf(dst, "wlan9"), 0);
  EXPECT_STREQ(dst, ""); // no configuration file at all

  // Only an id file exists, so its name without the "ifcfg-" prefix is the answer.
  sb.write("/etc/sysconfig/network/ifcfg-wlan-id-00:11:22:33:44:66", "NAME='Radio'\n");
  ASSERT_EQ(lm_get_wl_conf(dst, "wlan9"), 0);
  EXPECT_STREQ(dst, "wlan-id-00:11:22:33:44:66");

  // Once a file named after the interface exists, it is preferred over the id file.
  sb.write("/etc/sysconfig/network/ifcfg-wlan9", "NAME='Radio'\n");
  ASSERT_EQ(lm_get_wl_conf(dst, "wlan9"), 0);
  EXPECT_STREQ(dst, "wlan9");

  std::string marker = sb.root + "/pwned";
  std::string hostile = "wlan9; touch " + marker;
  // The hostile name still returns 0, but with an empty answer and no marker file.
  ASSERT_EQ(lm_get_wl_conf(dst, hostile.c_str()), 0);
  EXPECT_STREQ(dst, "");
  EXPECT_FALSE(sb.exists("/pwned"));
}

// Without MakeRoot there is no script to run: the call still returns 0 and empties dst. A null dst
// gives -1.
TEST_F(Queries, WirelessConfigurationWithoutScriptLeavesTheAnswerEmpty) {
  char dst[256] = "old";
  EXPECT_EQ(lm_get_wl_conf(dst, "wlan0"), 0);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(lm_get_wl_conf(nullptr, "wlan0"), -1);
}

// ------------------------------------------------------------------ Ethernet link

struct GlinkScript {
  std::vector<int> results; // per call: link value, or -errno for a failing request
  // The interface name of each request, in call order.
  std::vector<std::string> names;
  size_t calls = 0;
  void install() {
    // The lambda captures this, so the script must stay alive until the seam is replaced or
    // cleared.
    lm_set_glink_call([this](int, struct ifreq *ifr) {
      auto *ev = reinterpret_cast<ethtool_value *>(ifr->ifr_data);
      names.push_back(ifr->ifr_name);
      // Every request must be a link query.
      EXPECT_EQ(ev->cmd, static_cast<__u32>(ETHTOOL_GLINK));
      // Calls beyond the scripted list answer 0, meaning no link.
      int r = calls < results.size() ? results[calls] : 0;
      ++calls;
      // A negative entry acts like a failed request: errno gets the code and the call returns -1.
      if (r < 0) {
        errno = -r;
        return -1;
      }
      ev->data = static_cast<__u32>(r);
      return 0;
    });
  }
};

// Each case gives: scripted answers, expected return, number of requests, and error lines. For
// example, {0,0,0,1} gives three requests and -1, because the fourth answer is never asked for.
// {-EBUSY,1} gives two requests, one error line, and 0.
TEST_F(Queries, LinkTestAsksUpToThreeTimes) {
  struct Case {
    const char *name;
    std::vector<int> results;
    int rc;
    size_t calls;
    size_t log_lines;
  } cases[] = {
      {"link at once", {1}, 0, 1, 0},
      {"no link", {0, 0, 0, 1}, -1, 3, 0},
      {"link on the third try", {0, 0, 1}, 0, 3, 0},
      {"request fails", {-ENODEV, -ENODEV, -ENODEV}, -1, 3, 3},
      {"fails then link", {-EBUSY, 1}, 0, 2, 1},
  };
  for (const auto &c : cases) {
    // Both entry points are checked to behave the same on every case.
    for (auto fn : {lm_get_elink, getifelink}) {
      // Each run starts with no log, so error_lines counts only this run's failures.
      unlink(sb.path(LM_ERRORLOG_FILE).c_str());
      GlinkScript s;
      s.results = c.results;
      s.install();
      EXPECT_EQ(fn("eth0"), c.rc) << c.name;
      EXPECT_EQ(s.calls, c.calls) << c.name;
      // The name reaches the request unchanged.
      EXPECT_EQ(s.names.at(0), "eth0");
      std::vector<std::string> lines = error_lines();
      EXPECT_EQ(lines.size(), c.log_lines) << c.name;
      for (const auto &l : lines) {
        EXPECT_EQ(l.rfind("get elink\t\t", 0), 0u) << l;
        EXPECT_NE(l.find("\tETHTOOL_GLINK failed: "), std::string::npos) << l;
      }
    }
  }
  lm_set_glink_call(nullptr);
}

// Names of 16 characters or more, and nullptr, are refused before any request is made. A
// 15-character name fits an interface name with its terminator.
TEST_F(Queries, LinkTestOfANameThatIsNoInterfaceName) {
  GlinkScript s;
  s.results = {1, 1, 1};
  s.install();
  EXPECT_EQ(lm_get_elink("a-name-longer-than-15"), -1);
  EXPECT_EQ(lm_get_elink(nullptr), -1);
  // The two refusals made no request at all.
  EXPECT_EQ(s.calls, 0u);
  EXPECT_EQ(lm_get_elink("exactly15chars_"), 0);
}

// ------------------------------------------------------------------ addresses

TEST_F(Queries, AddressOfAStaticProfileIsLeftAlone) {
  LocationProfile p;
  lm_new_profile(p);
  p.UseDhcp = 0;
  lm_text_to_ip("10.1.2.3", p.IpAddress);
  // A profile not using DHCP keeps its address, and the call returns 0. The second argument picks
  // the wired (0) or wireless (1) adapter.
  EXPECT_EQ(lm_get_ip(&p, 0), 0);
  EXPECT_EQ(lm_ip_to_text(p.IpAddress), "10.1.2.3");
  EXPECT_EQ(lm_get_ip(nullptr, 0), -1);
}

TEST_F(Queries, AddressOfADhcpProfileWithoutAdapterIsCleared) {
  LocationProfile p;
  lm_new_profile(p);
  p.UseDhcp = 1;
  lm_text_to_ip("10.1.2.3", p.IpAddress);
  // eth_id names an interface the host does not have, so the DHCP lookup fails, returns -1 and
  // zeroes the address.
  snprintf(eth_id, sizeof eth_id, "%s", "lmnone0");
  EXPECT_EQ(lm_get_ip(&p, 0), -1);
  EXPECT_EQ(lm_ip_to_text(p.IpAddress), "0.0.0.0");
  // The address is restored first, so the wireless check shows its own zeroing.
  lm_text_to_ip("10.1.2.3", p.IpAddress);
  EXPECT_EQ(lm_get_ip(&p, 1), -1); // no wireless adapter: wl_id() is empty
  EXPECT_EQ(lm_ip_to_text(p.IpAddress), "0.0.0.0");
}

// Each query of a missing, null or too-long name fails: -1, nullptr or 0. The buffer is left alone
// and no error line is logged.
TEST_F(Queries, QueriesOfMissingInterfacesFailQuietly) {
  char haddr[32] = "unchanged";
  EXPECT_EQ(lm_get_haddr(haddr, "lmnone0"), -1);
  EXPECT_EQ(lm_get_haddr(haddr, nullptr), -1);
  EXPECT_EQ(lm_get_haddr(haddr, "a-name-longer-than-15"), -1);
  EXPECT_STREQ(haddr, "unchanged");
  EXPECT_EQ(getifipaddr("lmnone0"), nullptr);
  EXPECT_EQ(getifipaddr(nullptr), nullptr);
  EXPECT_EQ(iw_get_quality("lmnone0"), 0);
  EXPECT_EQ(iw_get_quality(nullptr), 0);
  EXPECT_TRUE(error_lines().empty());
}

TEST_F(Queries, AdapterInfoFailsWithoutAdapter) {
  // Only lo is listed, so no wired or wireless adapter is found.
  sb.write("/proc/net/dev", std::string(kDevHeader) + "    lo: 0 0\n");
  AdapterInfo eth, wl;
  EXPECT_EQ(lm_getEthInfo(&eth), -1);
  EXPECT_EQ(lm_getWlInfo(&wl), -1);
  EXPECT_EQ(lm_get_ifinfo(&eth, &wl), -1);
  EXPECT_EQ(lm_getEthInfo(nullptr), -1);
  // a wired card the host does not have: the hardware address fails
  for (const auto &[path, text] : systree::Net({{"lmeth9", systree::If::Pci}}))
    sb.write(path, text);
  // lmeth9 is found in the listing and copied into Interface. The hardware-address step then
  // fails, so the call returns -1 with the name filled in.
  EXPECT_EQ(lm_getEthInfo(&eth), -1);
  EXPECT_STREQ(eth.Interface, "lmeth9");
}

// ------------------------------------------------------------------ sockets and flags

int provider_value = 0;
int provider() {
  return provider_value;
}

// With no provider registered the flag reads 0. Afterwards it returns whatever the provider
// returns, including -1. Clearing the provider brings back 0.
TEST_F(Queries, WirelessLinkFlagComesFromTheRegisteredProvider) {
  EXPECT_EQ(lm_get_wllink_mutex(), 0);
  lm_set_wllink_provider(provider);
  provider_value = -1;
  EXPECT_EQ(lm_get_wllink_mutex(), -1);
  provider_value = 1;
  EXPECT_EQ(lm_get_wllink_mutex(), 1);
  lm_set_wllink_provider(nullptr);
  EXPECT_EQ(lm_get_wllink_mutex(), 0);
}

TEST_F(Queries, ScanSocketIsClosedOnce) {
  // The global socket is saved and restored, so other tests see it unchanged.
  int saved = m_skfd;
  m_skfd = lm_sockets_open();
  ASSERT_GT(m_skfd, 0);
  int fd = m_skfd;
  EXPECT_EQ(closeskfd(), 0);
  EXPECT_EQ(m_skfd, -1);
  // F_GETFD fails only on a descriptor that is not open, which proves the socket was closed.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1); // really closed
  // m_skfd is now -1, so a second close returns -1 and closes nothing.
  EXPECT_EQ(closeskfd(), -1);
  // A value of 0 counts as no socket: closeskfd returns 0 and leaves descriptor 0 open.
  m_skfd = 0;
  EXPECT_EQ(closeskfd(), 0); // 0 is no socket: nothing closed
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  m_skfd = saved;
}

} // namespace
