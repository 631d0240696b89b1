// The profile store and the command handlers, called in-process with a
// sandbox root and a recording command runner.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/settings.h"
#include "daemon/commands.h"
#include "daemon/limits.h"
#include "daemon/startup.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/netq.h"
#include "support/daemon_fixture.h"

namespace {

std::vector<std::string> list_dir(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (auto *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

const char *kLoc = "/opt/orvex/lm/location/";

} // namespace

using Store = DaemonTest;

TEST_F(Store, EmptyTableList) {
  Reply r = call(CMD_GETPLIST);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 8847);
  auto l = r.payload<ProfileList>();
  EXPECT_EQ(l.Count, 0);
  EXPECT_EQ(l.CurrentProfile[0], 0);
  EXPECT_EQ(l.CurrentStatus, 1);
}

TEST_F(Store, SaveGetDeleteRoundTripByteForByte) {
  LocationProfile p = profile("office");
  p.reserved1[100] = 0x77; // reserved bytes are preserved
  lm_set_text(p.VpnProgram, "/usr/bin/vpn --up");
  Reply r = save(p);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 8376) << "a new profile reports 8376";
  std::string file = sb->read(std::string(kLoc) + "office.loc");
  ASSERT_EQ(file.size(), sizeof p);
  EXPECT_EQ(memcmp(file.data(), &p, sizeof p), 0);
  struct stat st;
  ASSERT_EQ(stat(sb->path(std::string(kLoc) + "office.loc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  r = call_name(CMD_GETPFILE, "office");
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 8383);
  EXPECT_EQ(memcmp(r.bytes.data() + 4, &p, sizeof p), 0);

  // Saving again (existing) reports 8.
  p.UseDhcp = 1;
  EXPECT_EQ(save(p).size, 8);

  r = call_name(CMD_DELPFILE, "office");
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 8);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "office.loc"));
  r = call_name(CMD_GETPFILE, "office");
  EXPECT_EQ(r.status(), ST_FAILED);
  EXPECT_EQ(r.size, 8);
  EXPECT_EQ(call_name(CMD_DELPFILE, "office").status(), ST_FAILED);
  EXPECT_EQ(call(CMD_GETPLIST).payload<ProfileList>().Count, 0);
}

TEST_F(Store, TableHoldsSixtyFour) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(save(profile("p" + std::to_string(i))).status(), ST_OK);
  Reply r = save(profile("p64"));
  EXPECT_EQ(r.status(), ST_FAILED);
  EXPECT_EQ(r.size, 8);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "p64.loc"));
  LocationProfile again = profile("p10", LINK_ETHERNET, false);
  EXPECT_EQ(save(again).status(), ST_OK) << "an existing profile still saves when full";
  reload();
  EXPECT_EQ(pcount, 64);
}

TEST_F(Store, BlankAndInvalidNamesWriteNothing) {
  Reply r = save(profile("   "));
  EXPECT_EQ(r.size, 0) << "a blank name gets no reply";
  EXPECT_EQ(r.bytes[0], 0x5A) << "the reply buffer is untouched";
  for (const char *bad : {"../x", "a/b", "a\nb", ".", "..", "tab\t"}) {
    r = save(profile(bad));
    EXPECT_EQ(r.status(), ST_FAILED) << bad;
    EXPECT_EQ(r.size, 8) << bad;
  }
  EXPECT_TRUE(list_dir(sb->path(kLoc)).empty());
  EXPECT_FALSE(sb->exists("/opt/orvex/lm/x.loc"));
  EXPECT_EQ(pcount, 0);
}

TEST_F(Store, NameWithoutTerminatorIsCut) {
  LocationProfile p = profile("x");
  memset(p.ProfileName, 'a', sizeof p.ProfileName);
  EXPECT_EQ(save(p).status(), ST_OK);
  std::string cut(127, 'a');
  EXPECT_TRUE(sb->exists(std::string(kLoc) + cut + ".loc"));
  EXPECT_EQ(call_name(CMD_GETPFILE, cut).status(), ST_OK);
}

TEST_F(Store, SwitchListsFollowSavesEditsAndDeletes) {
  save(profile("eth-dhcp", LINK_ETHERNET, true));
  save(profile("eth-static", LINK_ETHERNET, false));
  save(profile("wl", LINK_WIRELESS, true, "cafe"));
  save(profile("both", LINK_AUTO, true, "home"));
  auto wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
  auto eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  ASSERT_EQ(wl.Count, 2);
  EXPECT_STREQ(wl.entries[0].ProfileName, "wl");
  EXPECT_STREQ(wl.entries[0].Ssid, "cafe");
  EXPECT_STREQ(wl.entries[1].ProfileName, "both");
  ASSERT_EQ(eth.Count, 2) << "a static profile is never in the Ethernet list";
  EXPECT_STREQ(eth.entries[0].ProfileName, "eth-dhcp");
  EXPECT_STREQ(eth.entries[1].ProfileName, "both");

  // Edit: a new SSID reaches the wireless entry.
  save(profile("wl", LINK_WIRELESS, true, "cafe-5g"));
  wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
  EXPECT_STREQ(wl.entries[0].Ssid, "cafe-5g");
  EXPECT_EQ(wl.Count, 2);

  // switch.cfg holds the whole image.
  std::string cfg = sb->read("/opt/orvex/lm/cfg/switch.cfg");
  ASSERT_EQ(cfg.size(), sizeof(SwitchConfig));
  SwitchConfig image;
  memcpy(&image, cfg.data(), sizeof image);
  EXPECT_STREQ(image.wl.entries[0].Ssid, "cafe-5g");

  // Deleting a wireless-only profile leaves the Ethernet list alone.
  call_name(CMD_DELPFILE, "wl");
  wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
  eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  EXPECT_EQ(wl.Count, 1);
  EXPECT_STREQ(wl.entries[0].ProfileName, "both");
  EXPECT_EQ(eth.Count, 2);
  call_name(CMD_DELPFILE, "both");
  EXPECT_EQ(call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>().Count, 0);
  EXPECT_EQ(call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>().Count, 1);
}

namespace {
struct KindChange {
  const char *name;
  int from_link;
  bool from_dhcp;
  int to_link;
  bool to_dhcp;
  bool in_eth, in_wl; // where the re-saved profile must be
};

std::vector<std::string> eth_names(const EthernetSwitchList &l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count; ++i) out.push_back(l.entries[i].ProfileName);
  return out;
}
std::vector<std::string> wl_names(const WirelessSwitchList &l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count; ++i) out.push_back(l.entries[i].ProfileName);
  return out;
}
} // namespace

// Re-saving a profile as another kind leaves both lists as the membership
// rules say: the other profiles keep their places and marks, an entry that
// stays keeps its own, a new entry goes to the end.
TEST_F(Store, SwitchListsFollowAChangeOfKind) {
  const KindChange cases[] = {
      {"dhcp to static", LINK_ETHERNET, true, LINK_ETHERNET, false, false, false},
      {"ethernet to wireless-only", LINK_ETHERNET, true, LINK_WIRELESS, true, false, true},
      {"wireless-only to ethernet", LINK_WIRELESS, true, LINK_ETHERNET, true, true, false},
      {"wireless-only to static ethernet", LINK_WIRELESS, false, LINK_ETHERNET, false, false, false},
      {"automatic to wireless-only", LINK_AUTO, true, LINK_WIRELESS, true, false, true},
      {"automatic to ethernet", LINK_AUTO, true, LINK_ETHERNET, true, true, false},
      {"automatic dhcp to static", LINK_AUTO, true, LINK_AUTO, false, false, true},
      {"ethernet to automatic", LINK_ETHERNET, true, LINK_AUTO, true, true, true},
      {"static to dhcp", LINK_ETHERNET, false, LINK_ETHERNET, true, true, false},
      {"unknown kind", LINK_AUTO, true, 7, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    reload();
    // The middle entry is the one that changes kind.
    save(profile("first", LINK_AUTO, true, "first"));
    save(profile("x", c.from_link, c.from_dhcp, "x-net"));
    save(profile("last", LINK_AUTO, true, "last"));
    // Mark every entry included so that kept marks show.
    auto eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
    auto wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
    eth.Enabled = wl.Enabled = 1;
    for (int i = 0; i < eth.Count; ++i) eth.entries[i].Included = 1;
    for (int i = 0; i < wl.Count; ++i) wl.entries[i].Included = 1;
    call(CMD_SAVEETH_PSWITCH, &eth, sizeof eth);
    call(CMD_SAVEWL_PSWITCH, &wl, sizeof wl);
    bool was_eth = (c.from_link == LINK_ETHERNET || c.from_link == LINK_AUTO) && c.from_dhcp;
    bool was_wl = c.from_link == LINK_WIRELESS || c.from_link == LINK_AUTO;

    ASSERT_EQ(save(profile("x", c.to_link, c.to_dhcp, "x-net2")).status(), ST_OK);
    eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
    wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();

    std::vector<std::string> want_eth{"first"}, want_wl{"first"};
    if (c.in_eth && was_eth) want_eth.push_back("x");
    want_eth.push_back("last");
    if (c.in_eth && !was_eth) want_eth.push_back("x");
    if (c.in_wl && was_wl) want_wl.push_back("x");
    want_wl.push_back("last");
    if (c.in_wl && !was_wl) want_wl.push_back("x");
    EXPECT_EQ(eth_names(eth), want_eth);
    EXPECT_EQ(wl_names(wl), want_wl);
    for (int i = 0; i < eth.Count; ++i) {
      bool fresh = !was_eth && strcmp(eth.entries[i].ProfileName, "x") == 0;
      EXPECT_EQ(eth.entries[i].Included, fresh ? 0 : 1) << eth.entries[i].ProfileName;
    }
    for (int i = 0; i < wl.Count; ++i) {
      bool fresh = !was_wl && strcmp(wl.entries[i].ProfileName, "x") == 0;
      EXPECT_EQ(wl.entries[i].Included, fresh ? 0 : 1) << wl.entries[i].ProfileName;
      if (strcmp(wl.entries[i].ProfileName, "x") == 0) {
        EXPECT_STREQ(wl.entries[i].Ssid, "x-net2");
      }
    }
    EXPECT_EQ(eth.Enabled, 1);
    EXPECT_EQ(wl.Enabled, 1);
    // switch.cfg holds the same lists.
    std::string cfg = sb->read("/opt/orvex/lm/cfg/switch.cfg");
    ASSERT_EQ(cfg.size(), sizeof(SwitchConfig));
    SwitchConfig image;
    memcpy(&image, cfg.data(), sizeof image);
    EXPECT_EQ(eth_names(image.eth), want_eth);
    EXPECT_EQ(wl_names(image.wl), want_wl);
    for (const char *n : {"first", "x", "last"}) call_name(CMD_DELPFILE, n);
  }
}

// The Ethernet list's entries show how many networks their profile knows,
// also after the profile learnt more (MAC information) and with a stale or
// out-of-range count in switch.cfg.
TEST_F(Store, EthernetListShowsTheProfilesNetworkCount) {
  LocationProfile office = profile("office");
  office.MacCount = 2;
  lm_set_text(office.MacEntries[0].Mac, "024c4f4f5001");
  lm_set_text(office.MacEntries[1].Mac, "024c4f4f5002");
  save(office);
  save(profile("home"));
  auto eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  ASSERT_EQ(eth.Count, 2);
  EXPECT_EQ(eth.entries[0].MacCount, 2);
  EXPECT_EQ(eth.entries[1].MacCount, 0);

  MacInfo mi{};
  mi.MacCount = 1;
  lm_set_text(mi.MacEntries[0].Mac, "024c4f4f5009");
  std::vector<char> req(LM_NAME_LEN + sizeof mi);
  lm_set_text(req.data(), LM_NAME_LEN, "home");
  memcpy(req.data() + LM_NAME_LEN, &mi, sizeof mi);
  ASSERT_EQ(call(CMD_SAVE_MAC_INFO, req.data(), req.size()).status(), ST_OK);
  // A client stored a wrong count, and an entry names a deleted profile.
  eth.entries[0].MacCount = 200;
  lm_set_text(eth.entries[2].ProfileName, "gone");
  eth.entries[2].MacCount = 7;
  eth.Count = 3;
  std::vector<char> sreq(sizeof eth + 2);
  memcpy(sreq.data(), &eth, sizeof eth);
  ASSERT_EQ(call(CMD_SAVEETH_PSWITCH, sreq.data(), sreq.size()).status(), ST_OK);
  eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  EXPECT_EQ(eth.entries[0].MacCount, 2);
  EXPECT_EQ(eth.entries[1].MacCount, 1);
  EXPECT_EQ(eth.entries[2].MacCount, 0);
}

TEST_F(Store, DeletingTheOnlyProfileEmptiesThenRewritesSwitchCfg) {
  save(profile("only", LINK_AUTO, true, "x"));
  clear_commands();
  call_name(CMD_DELPFILE, "only");
  auto c = commands();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], "echo -n > /opt/orvex/lm/cfg/switch.cfg 2>/dev/null");
  std::string cfg = sb->read("/opt/orvex/lm/cfg/switch.cfg");
  EXPECT_EQ(cfg.size(), sizeof(SwitchConfig));
  EXPECT_EQ(pcount, 0);
}

TEST_F(Store, LoadingTheLocationFolder) {
  LocationProfile p;
  for (int i = 0; i < 65; ++i) {
    p = profile("n" + std::to_string(i));
    sb->write(std::string(kLoc) + "n" + std::to_string(i) + ".loc",
              std::string(reinterpret_cast<char *>(&p), sizeof p), 0600);
  }
  // A record with an empty name is skipped and uses no slot; a short file
  // fills what it has; an unterminated name is cut.
  LocationProfile empty = profile("");
  sb->write(std::string(kLoc) + "empty.loc",
            std::string(reinterpret_cast<char *>(&empty), sizeof empty), 0600);
  reload();
  EXPECT_EQ(pcount, 64);

  remove_tree(sb->path(kLoc));
  lm_make_dirs(sb->path(kLoc), 0700);
  sb->write(std::string(kLoc) + "empty.loc",
            std::string(reinterpret_cast<char *>(&empty), sizeof empty), 0600);
  p = profile("short");
  sb->write(std::string(kLoc) + "weird-name", std::string(reinterpret_cast<char *>(&p), 150), 0600);
  LocationProfile huge = profile("x");
  memset(huge.ProfileName, 'h', sizeof huge.ProfileName);
  huge.MacCount = 250;
  sb->write(std::string(kLoc) + "h.loc", std::string(reinterpret_cast<char *>(&huge), sizeof huge),
            0600);
  sb->write("/opt/orvex/lm/cfg/setting.conf", "rf=0\ncurProfile=short\n", 0666);
  reload();
  EXPECT_EQ(pcount, 2);
  LocationProfile got;
  int idx = -1;
  ASSERT_EQ(lm_get_pfile("short", &got, &idx), 0);
  EXPECT_EQ(idx, indexCurProfile) << "the curProfile= profile is remembered";
  EXPECT_EQ(got.UseDhcp, 0) << "the short file's missing tail reads as zero";
  ASSERT_EQ(lm_get_pfile(std::string(127, 'h').c_str(), &got, nullptr), 0);
  EXPECT_EQ(got.MacCount, 32);
}

// A profile is deleted with the file it was loaded from, whatever that
// file is called and whatever name the record holds; it never comes back
// at the next start.
TEST_F(Store, DeleteRemovesTheFileTheProfileCameFrom) {
  struct Case {
    const char *file, *name;
  } cases[] = {
      {"slash.loc", "bad/name"},
      {"tab.loc", "tab\tname"},
      {"dots.loc", ".."},
      {"other-file", "good"},
  };
  for (const auto &c : cases) {
    LocationProfile p = profile(c.name);
    sb->write(std::string(kLoc) + c.file, std::string(reinterpret_cast<char *>(&p), sizeof p),
              0600);
  }
  reload();
  ASSERT_EQ(pcount, 4);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Reply r = call_name(CMD_DELPFILE, c.name);
    EXPECT_EQ(r.status(), ST_OK);
    EXPECT_FALSE(sb->exists(std::string(kLoc) + c.file));
  }
  reload();
  EXPECT_EQ(pcount, 0);
  EXPECT_TRUE(list_dir(sb->path(kLoc)).empty());

  // Saved again under its name, a profile loaded from another file keeps
  // one file: the old one goes once the new one is written.
  LocationProfile p = profile("good");
  sb->write(std::string(kLoc) + "other-file", std::string(reinterpret_cast<char *>(&p), sizeof p),
            0600);
  reload();
  p.UseDhcp = 0;
  ASSERT_EQ(save(p).status(), ST_OK);
  EXPECT_EQ(list_dir(sb->path(kLoc)), (std::vector<std::string>{"good.loc"}));
  reload();
  EXPECT_EQ(pcount, 1);
  ASSERT_EQ(call_name(CMD_DELPFILE, "good").status(), ST_OK);
  EXPECT_TRUE(list_dir(sb->path(kLoc)).empty());
}

// A profile loaded from a file whose name is another profile's name: saving
// that other profile (new, or edited) never overwrites it; both come back
// after a restart with their own contents.
TEST_F(Store, SaveNeverOverwritesTheFileAnotherProfileCameFrom) {
  LocationProfile a = profile("alpha");
  a.UseDhcp = 0;
  sb->write(std::string(kLoc) + "beta.loc", std::string(reinterpret_cast<char *>(&a), sizeof a),
            0600);
  LocationProfile g = profile("gamma");
  sb->write(std::string(kLoc) + "beta-2.loc", std::string(reinterpret_cast<char *>(&g), sizeof g),
            0600);
  reload();
  ASSERT_EQ(pcount, 2);
  LocationProfile b = profile("beta");
  ASSERT_EQ(save(b).status(), ST_OK);
  // Saved again (an edit) it keeps its own file.
  b.UseDhcp = 0;
  ASSERT_EQ(save(b).status(), ST_OK);
  EXPECT_EQ(sb->read(std::string(kLoc) + "beta.loc"),
            std::string(reinterpret_cast<char *>(&a), sizeof a))
      << "alpha's file was overwritten";
  EXPECT_EQ(sb->read(std::string(kLoc) + "beta-2.loc"),
            std::string(reinterpret_cast<char *>(&g), sizeof g))
      << "gamma's file was overwritten";
  EXPECT_TRUE(sb->exists(std::string(kLoc) + "beta-3.loc"));
  // Saved under its own name alpha moves to alpha.loc; beta stays.
  ASSERT_EQ(save(a).status(), ST_OK);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "beta.loc"));
  reload();
  ASSERT_EQ(pcount, 3);
  LocationProfile got{};
  Reply r = call_name(CMD_GETPFILE, "beta");
  ASSERT_EQ(r.status(), ST_OK);
  memcpy(&got, r.bytes.data() + 4, sizeof got);
  EXPECT_EQ(memcmp(&got, &b, sizeof got), 0);
  r = call_name(CMD_GETPFILE, "alpha");
  ASSERT_EQ(r.status(), ST_OK);
  memcpy(&got, r.bytes.data() + 4, sizeof got);
  EXPECT_EQ(memcmp(&got, &a, sizeof got), 0);
  r = call_name(CMD_GETPFILE, "gamma");
  ASSERT_EQ(r.status(), ST_OK);
  memcpy(&got, r.bytes.data() + 4, sizeof got);
  EXPECT_EQ(memcmp(&got, &g, sizeof got), 0);
}

// When the file cannot be removed the delete fails and nothing changes.
TEST_F(Store, DeleteThatCannotRemoveTheFileFails) {
  ASSERT_EQ(save(profile("stay", LINK_ETHERNET, true)).status(), ST_OK);
  // A folder in place of the file: unlink() fails with EISDIR.
  std::string file = sb->path(std::string(kLoc) + "stay.loc");
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  EXPECT_EQ(call_name(CMD_DELPFILE, "stay").status(), ST_FAILED);
  EXPECT_EQ(call_name(CMD_GETPFILE, "stay").status(), ST_OK);
  EXPECT_EQ(call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>().Count, 1);
  rmdir(file.c_str());
}

TEST_F(Store, SwitchCfgLoadingAndSynchronising) {
  save(profile("a", LINK_ETHERNET, true));
  // A short switch.cfg: lists as far as read, no synchronisation.
  sb->write("/opt/orvex/lm/cfg/switch.cfg", std::string(10, '\0'), 0600);
  reload();
  EXPECT_EQ(p_switch.eth.Count, 0);
  // A complete but empty one: the DHCP profile is added.
  SwitchConfig zero{};
  sb->write("/opt/orvex/lm/cfg/switch.cfg", std::string(reinterpret_cast<char *>(&zero), sizeof zero),
            0600);
  reload();
  EXPECT_EQ(p_switch.eth.Count, 1);
  // Counts beyond the arrays are clamped.
  SwitchConfig bad{};
  bad.wl.Count = 200;
  bad.eth.Count = 250;
  sb->write("/opt/orvex/lm/cfg/switch.cfg", std::string(reinterpret_cast<char *>(&bad), sizeof bad),
            0600);
  reload();
  EXPECT_LE(p_switch.wl.Count, 64);
  EXPECT_LE(p_switch.eth.Count, 64);
  EXPECT_LE(call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>().Count, 64);
}

// A daemon killed between removing a profile's file and writing the lists
// leaves entries without a profile: start-up drops them, and keeps the
// order and marks of the others.
TEST_F(Store, StartUpDropsSwitchEntriesWithoutAProfile) {
  save(profile("keep", LINK_AUTO, true, "home"));
  save(profile("gone", LINK_AUTO, true, "cafe"));
  save(profile("wl", LINK_WIRELESS, true, "lab"));
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    p_switch.eth.entries[0].Included = 1;
    p_switch.wl.entries[2].Included = 1;
    ASSERT_EQ(lm_write_switch_cfg(), 0);
  }
  // The crash: the file is gone, the lists still name it.
  ASSERT_EQ(unlink(sb->path(std::string(kLoc) + "gone.loc").c_str()), 0);
  reload();

  auto wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
  auto eth = call(CMD_GETETH_PSWITCH).payload<EthernetSwitchList>();
  ASSERT_EQ(eth.Count, 1);
  EXPECT_STREQ(eth.entries[0].ProfileName, "keep");
  EXPECT_EQ(eth.entries[0].Included, 1);
  ASSERT_EQ(wl.Count, 2);
  EXPECT_STREQ(wl.entries[0].ProfileName, "keep");
  EXPECT_STREQ(wl.entries[1].ProfileName, "wl");
  EXPECT_EQ(wl.entries[1].Included, 1);
  EXPECT_EQ(wl.entries[2].ProfileName[0], 0) << "the freed slot is cleared";

  // switch.cfg holds the cleaned lists.
  std::string cfg = sb->read("/opt/orvex/lm/cfg/switch.cfg");
  ASSERT_EQ(cfg.size(), sizeof(SwitchConfig));
  std::lock_guard<std::mutex> l(mutex_pswitch);
  EXPECT_EQ(memcmp(cfg.data(), &p_switch, sizeof p_switch), 0);
  EXPECT_EQ(p_switch.wl.Count, 2);
}

TEST_F(Store, WirelessProfileListAndMacInfo) {
  save(profile("e", LINK_ETHERNET));
  LocationProfile w = profile("w", LINK_WIRELESS, true, "net");
  w.SecurityMode = SEC_WPA2_PSK;
  save(w);
  save(profile("a", LINK_AUTO, true, "auto-net"));
  auto wl = call(CMD_GETPLIST_WL).payload<WirelessProfileList>();
  EXPECT_EQ(call(CMD_GETPLIST_WL).size, 16651);
  ASSERT_EQ(wl.Count, 2);
  EXPECT_STREQ(wl.entries[0].ProfileName, "w");
  EXPECT_EQ(wl.entries[0].SecurityMode, SEC_WPA2_PSK);
  EXPECT_STREQ(wl.entries[1].Ssid, "auto-net");

  struct {
    char name[128];
    MacInfo info;
    char pad[3];
  } req{};
  lm_set_text(req.name, "e");
  req.info.MacCount = 255;
  lm_set_text(req.info.MacEntries[0].Mac, "02aabbccdd01");
  Reply r = call(CMD_SAVE_MAC_INFO, &req, sizeof req);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 8383);
  r = call_name(CMD_GET_MAC_INFO, "e");
  EXPECT_EQ(r.status(), ST_OK);
  auto info = r.payload<MacInfo>();
  EXPECT_EQ(info.MacCount, 32) << "clamped";
  EXPECT_STREQ(info.MacEntries[0].Mac, "02aabbccdd01");
  EXPECT_EQ(call_name(CMD_GET_MAC_INFO, "nope").status(), ST_FAILED);
  lm_set_text(req.name, "nope");
  EXPECT_EQ(call(CMD_SAVE_MAC_INFO, &req, sizeof req).status(), ST_FAILED);
}

TEST_F(Store, UnknownCodesAndNoopWriteNothing) {
  for (uint32_t code : {1u, 3u, 19u, 80u, 115u, 200u, 0xFFFFFFFFu}) {
    Reply r = call(code);
    EXPECT_EQ(r.size, 0) << code;
    EXPECT_EQ(r.bytes[0], 0x5A) << code;
  }
}

TEST_F(Store, RadioAndWirelessStatusCommands) {
  Reply r = call(CMD_GET_WL_STATUS);
  EXPECT_EQ(r.status(), ST_OK);
  EXPECT_EQ(r.size, 9);
  EXPECT_EQ(r.bytes[5], 1);
  clear_commands();
  strcpy(m_wl_id, "wlan0");
  EXPECT_EQ(call(CMD_ENABLE_WIRELESS).status(), ST_OK);
  EXPECT_EQ(call(CMD_DISABLE_WIRELESS).status(), ST_OK);
  m_wl_id[0] = 0;
  EXPECT_EQ(commands(), (std::vector<std::string>{"iwconfig  'wlan0'  txpower on &>/dev/null",
                                                  "iwconfig 'wlan0' txpower off &>/dev/null"}));
}

TEST_F(Store, TruncatedRequestsAreRefused) {
  const uint32_t codes[] = {2, 16, 17, 18, 21, 22, 33, 50, 52, 53, 54, 112};
  for (uint32_t code : codes) {
    for (size_t len : {size_t(0), size_t(1), size_t(60), size_t(127)}) {
      std::vector<char> payload(len, 'q');
      Reply r = call(code, payload.data(), payload.size());
      EXPECT_EQ(r.status(), ST_FAILED) << code << " len " << len;
      EXPECT_EQ(r.size, 8) << code << " len " << len;
    }
  }
  EXPECT_TRUE(list_dir(sb->path(kLoc)).empty());
  Reply r;
  r.bytes.assign(LM_REPLY_BUF, 0);
  PeerInfo peer{1, 0, 0, {}};
  ProcessCmd("\x00\x00", 2, r.bytes.data(), &r.size, peer);
  EXPECT_EQ(r.size, 8);
}

TEST_F(Store, NonRootMayReadButNotWrite) {
  save(profile("office"));
  const uid_t user = 1000;
  EXPECT_EQ(call(CMD_GETPLIST, nullptr, 0, user).status(), ST_OK);
  EXPECT_EQ(call_name(CMD_GETPFILE, "office", user).status(), ST_OK);
  EXPECT_EQ(save(profile("evil"), user).status(), ST_NOT_ALLOWED);
  EXPECT_FALSE(sb->exists(std::string(kLoc) + "evil.loc"));
  EXPECT_EQ(call_name(CMD_DELPFILE, "office", user).status(), ST_NOT_ALLOWED);
  EXPECT_TRUE(sb->exists(std::string(kLoc) + "office.loc"));
  WirelessSwitchList wl{};
  EXPECT_EQ(call(CMD_SAVEWL_PSWITCH, &wl, sizeof wl, user).status(), ST_NOT_ALLOWED);
  EXPECT_EQ(call(CMD_DISABLE_WIRELESS, nullptr, 0, user).status(), ST_NOT_ALLOWED);
  std::string log = sb->read("/opt/orvex/lm/errorlog.txt");
  EXPECT_NE(log.find("refused command 16 from uid 1000"), std::string::npos) << log;
  EXPECT_NE(log.find("refused command 18 from uid 1000"), std::string::npos) << log;

  // Apply and stop depend on "appleyWithoutRoot=".
  Reply r = call_name(CMD_STOPPFILE, "office", user);
  EXPECT_EQ(r.status(), ST_NOT_ALLOWED);
  EXPECT_EQ(r.size, 8);
  EXPECT_NE(sb->read("/opt/orvex/lm/errorlog.txt").find("refused command 22 from uid 1000"),
            std::string::npos);
  // A network or profile name that reads like a setting grants nothing:
  // the line root's apply writes for the open network
  // "appleyWithoutRoot=true" (and for one named "surf=1") is its name only.
  sb->write("/opt/orvex/lm/cfg/setting.conf", "rf=0\n", 0644);
  ASSERT_EQ(setting_write(lm_path(LM_SETTING_FILE), KEY_CUR_PROFILE, "appleyWithoutRoot=true",
                          false),
            0);
  EXPECT_NE(call_name(CMD_STOPPFILE, "office", user).status(), ST_OK);
  ASSERT_EQ(setting_write(lm_path(LM_SETTING_FILE), KEY_CUR_PROFILE, "surf=1", false), 0);
  EXPECT_EQ(lm_radio_setting(), 0) << sb->read("/opt/orvex/lm/cfg/setting.conf");
  EXPECT_NE(call_name(CMD_STOPPFILE, "office", user).status(), ST_OK);

  // (A file only root may change: see the Rights tests for the others.)
  sb->write("/opt/orvex/lm/cfg/setting.conf", "appleyWithoutRoot=true\n", 0644);
  size_t before = sb->read("/opt/orvex/lm/errorlog.txt").size();
  call_name(CMD_STOPPFILE, "office", user);
  EXPECT_EQ(sb->read("/opt/orvex/lm/errorlog.txt").find("refused command 22", before),
            std::string::npos);
}

TEST_F(Store, RandomRequestsNeverCrashOrEscapeTheLocationFolder) {
  std::mt19937 rng(1234);
  const uint32_t codes[] = {0, 2, 4, 16, 17, 18, 49, 50, 51, 52, 53, 54, 80, 113, 7, 99};
  for (int i = 0; i < 3000; ++i) {
    uint32_t code = codes[rng() % std::size(codes)];
    size_t len = rng() % 2 ? rng() % 200 : rng() % 20000;
    std::vector<char> payload(len);
    for (auto &c : payload) c = static_cast<char>(rng() % 4 ? rng() : "/.\n a"[rng() % 5]);
    Reply r = call(code, payload.data(), payload.size());
    ASSERT_GE(r.size, 0);
    ASSERT_LE(r.size, LM_REPLY_BUF);
  }
  for (const auto &f : list_dir(sb->path("/opt/orvex/lm"))) {
    EXPECT_TRUE(f == "cfg" || f == "location" || f == "errorlog.txt" || f == "errorlog.txt.1") << f;
  }
  EXPECT_LE(pcount, 64);
  for (const auto &f : list_dir(sb->path(kLoc))) {
    EXPECT_EQ(f.find('/'), std::string::npos);
    EXPECT_GT(f.size(), 4u);
  }
}

TEST_F(Store, KeysAreHiddenFromNonRootReaders) {
  LocationProfile p = profile("wl", LINK_WIRELESS, true, "net");
  p.SecurityMode = SEC_WPA2_PSK;
  lm_set_text(p.KeyMaterial, "secret-passphrase");
  save(p);
  auto root = call_name(CMD_GETPFILE, "wl").payload<LocationProfile>();
  EXPECT_STREQ(root.KeyMaterial, "secret-passphrase");
  auto user = call_name(CMD_GETPFILE, "wl", 1000).payload<LocationProfile>();
  EXPECT_EQ(user.KeyMaterial[0], 0);
  EXPECT_STREQ(user.Ssid, "net");
}

TEST_F(Store, LeftoverTemporaryFilesAreNotProfiles) {
  LocationProfile p = profile("office");
  std::string rec(reinterpret_cast<char *>(&p), sizeof p);
  sb->write(std::string(kLoc) + ".office.loc.Ab12Cd", rec.substr(0, 3000), 0600);
  LocationProfile hidden = profile(".hidden");
  sb->write(std::string(kLoc) + ".hidden.loc",
            std::string(reinterpret_cast<char *>(&hidden), sizeof hidden), 0600);
  reload();
  EXPECT_EQ(pcount, 1);
  EXPECT_EQ(lm_get_pfile(".hidden", nullptr, nullptr), 0) << "a dot name is still a profile";
}

TEST_F(Store, StartUpRemovesLeftoversOfInterruptedWrites) {
  const std::string cfg = "/opt/orvex/lm/cfg/";
  struct Case {
    std::string path;
    bool old_enough;
    bool removed;
  } cases[] = {
      {std::string(kLoc) + ".office.loc.Ab12Cd", true, true},
      {std::string(kLoc) + ".office.loc.Zz9xY0", false, true}, // only the daemon writes here
      {std::string(kLoc) + ".hidden.loc", true, false},        // a profile named ".hidden"
      {std::string(kLoc) + "office.loc", true, false},
      {cfg + ".switch.cfg.q1W2e3", false, true},
      {cfg + ".setting.conf.a1B2c3", true, true},
      {cfg + ".setting.conf.d4E5f6", false, false}, // a desktop program may be writing it
      {cfg + ".notes.txt.a1B2c3", true, false},     // not one of ours
      {cfg + ".switch.cfg.short", true, false},
      {"/etc/.wpa_supplicant.conf.Qq0Ww1", false, true},
  };
  for (const Case &c : cases) {
    sb->write(c.path, "x", 0600);
    if (c.old_enough) {
      struct timespec t[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (sb->root + c.path).c_str(), t, 0), 0) << c.path;
    }
  }
  EXPECT_EQ(lm_remove_leftovers(), 5);
  for (const Case &c : cases)
    EXPECT_EQ(sb->exists(c.path), !c.removed) << c.path;
  EXPECT_NE(sb->read("/opt/orvex/lm/errorlog.txt").find("removed 5 temporary files"),
            std::string::npos);
}

TEST_F(Store, RefusalFloodWritesOneLinePerUserAndCommand) {
  save(profile("office"));
  const std::string log = "/opt/orvex/lm/errorlog.txt";
  size_t before = sb->read(log).size();
  const auto start = LimitClock::now();
  for (int i = 0; i < 20000; ++i)
    ASSERT_NE(save(profile("evil"), 65534).status(), ST_OK);
  // A slow machine may spend more than one quiet period on the flood: one
  // line per period begun, however many refusals.
  const size_t periods = 1 + static_cast<size_t>((LimitClock::now() - start) /
                                                 LM_REFUSAL_LOG_PERIOD);
  call_name(CMD_DELPFILE, "office", 65534);
  std::string text = sb->read(log).substr(before);
  auto count = [&text](const std::string &what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  EXPECT_GE(count("refused command 16 from uid 65534"), 1u) << text;
  EXPECT_LE(count("refused command 16 from uid 65534"), periods) << text;
  EXPECT_EQ(count("refused command 18 from uid 65534"), 1u) << text;
  // After the quiet period the next line carries the count of those left out.
  auto t0 = LimitClock::now();
  lm_log_refusal(1000, 16, nullptr, t0);
  for (int i = 0; i < 999; ++i)
    lm_log_refusal(1000, 16, nullptr, t0 + std::chrono::seconds(1));
  lm_log_refusal(1000, 16, nullptr, t0 + LM_REFUSAL_LOG_PERIOD + std::chrono::seconds(1));
  EXPECT_NE(sb->read(log).find("refused command 16 from uid 1000 (and 999 more times since the "
                               "last line)"),
            std::string::npos);

  // A user who varies command and reason still writes at most a few lines
  // per period (one user cannot rotate the log away); what was held back is
  // counted in that line's next appearance. Root is never held back.
  const size_t at = sb->read(log).size();
  const auto t1 = LimitClock::now();
  for (uint32_t code = 0; code < 120; ++code)
    lm_log_refusal(2000, code, "too short:", t1);
  for (uint32_t code = 0; code < 20; ++code)
    lm_log_refusal(0, code, "too short:", t1);
  std::string added = sb->read(log).substr(at);
  text = added;
  EXPECT_EQ(count("from uid 2000"), static_cast<size_t>(LM_REFUSAL_LINES_PER_USER)) << added;
  EXPECT_EQ(count("from uid 0"), 20u) << added;
  lm_log_refusal(2000, 100, "too short:", t1 + LM_REFUSAL_LOG_PERIOD);
  EXPECT_NE(sb->read(log).find("too short: command 100 from uid 2000 (and 1 more times"),
            std::string::npos);
}

TEST_F(Store, ExpensiveCommandsAreRateLimitedPerUserButNeverForRoot) {
  sb->write("/opt/orvex/lm/cfg/setting.conf", "appleyWithoutRoot=true\n", 0644);
  // Held back by the limit is "busy" with the seconds to wait, never "not
  // allowed" (the caller may, only not now). The system capture, open to
  // everyone, counts as well.
  for (uint32_t code : {uint32_t(CMD_STOPPFILE), uint32_t(CMD_GETSYSPFILE)}) {
    SCOPED_TRACE(code);
    lm_limits_reset();
    int limited = 0;
    for (int i = 0; i < 10; ++i) {
      Reply r = call_name(code, code == CMD_STOPPFILE ? "nothing" : "eth", 65534);
      EXPECT_NE(r.status(), ST_NOT_ALLOWED);
      if (r.status() != ST_BUSY) continue;
      ++limited;
      ASSERT_GE(r.bytes.size(), 8u);
      uint32_t wait = 0;
      memcpy(&wait, r.bytes.data() + 4, 4);
      EXPECT_GE(wait, 1u);
      EXPECT_LE(wait, 10u);
    }
    EXPECT_EQ(limited, 10 - LM_EXPENSIVE_BURST);
  }
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(call_name(CMD_STOPPFILE, "nothing", 0).status(), ST_BUSY);
  EXPECT_NE(call_name(CMD_STOPPFILE, "nothing", 1000).status(), ST_BUSY) << "own share";
  // The wait named is the time until the next start is allowed.
  {
    auto t = LimitClock::now();
    uint32_t wait = 0;
    for (int i = 0; i < LM_EXPENSIVE_BURST; ++i)
      ASSERT_TRUE(lm_expensive_allowed(4343, t));
    EXPECT_FALSE(lm_expensive_allowed(4343, t, &wait));
    EXPECT_EQ(wait, 10u);
    EXPECT_FALSE(lm_expensive_allowed(4343, t + std::chrono::milliseconds(7500), &wait));
    EXPECT_EQ(wait, 3u);
  }
  // One more start per refill period.
  auto t = LimitClock::now();
  for (int i = 0; i < LM_EXPENSIVE_BURST; ++i)
    EXPECT_TRUE(lm_expensive_allowed(4242, t));
  EXPECT_FALSE(lm_expensive_allowed(4242, t));
  EXPECT_TRUE(lm_expensive_allowed(4242, t + LM_EXPENSIVE_REFILL));
  EXPECT_FALSE(lm_expensive_allowed(4242, t + LM_EXPENSIVE_REFILL));
  EXPECT_NE(sb->read("/opt/orvex/lm/errorlog.txt").find("too frequent: command 22 from uid 65534"),
            std::string::npos);
}

namespace {
// Replacements of switch.cfg (each atomic write is one rename onto it).
struct SwitchWrites {
  int fd, wd;
  explicit SwitchWrites(const std::string &cfg_dir) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wd = inotify_add_watch(fd, cfg_dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~SwitchWrites() { close(fd); }
  int take() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    ssize_t r;
    while ((r = read(fd, buf, sizeof buf)) > 0)
      for (char *p = buf; p < buf + r;) {
        auto *e = reinterpret_cast<inotify_event *>(p);
        if (e->len && std::string(e->name) == "switch.cfg") ++n;
        p += sizeof(inotify_event) + e->len;
      }
    return n;
  }
};
} // namespace

// switch.cfg is written at most once per save and only when its bytes
// change; start-up writes it once however many profiles it adds.
TEST_F(Store, SwitchCfgIsWrittenOncePerChangeAndNeverForNothing) {
  SwitchWrites w(sb->path("/opt/orvex/lm/cfg"));
  struct Step {
    const char *name;
    LocationProfile p;
    int writes;
  } steps[] = {
      {"new automatic profile: both lists", profile("both", LINK_AUTO, true, "home"), 1},
      {"the same again", profile("both", LINK_AUTO, true, "home"), 0},
      {"new SSID and no longer DHCP (edit and save rule)", profile("both", LINK_AUTO, false, "h2"),
       1},
      {"new static Ethernet profile: no list", profile("fixed", LINK_ETHERNET, false), 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    w.take();
    save(s.p);
    EXPECT_EQ(w.take(), s.writes);
  }
  // The list commands: the same list writes nothing, a change once.
  auto wl = call(CMD_GETWL_PSWITCH).payload<WirelessSwitchList>();
  w.take();
  EXPECT_EQ(call(CMD_SAVEWL_PSWITCH, &wl, sizeof wl).status(), 0u);
  EXPECT_EQ(w.take(), 0);
  wl.Enabled = 1;
  EXPECT_EQ(call(CMD_SAVEWL_PSWITCH, &wl, sizeof wl).status(), 0u);
  EXPECT_EQ(w.take(), 1);

  // Start-up with a switch.cfg that lists nobody: ten DHCP profiles are
  // added, the file is written once; a second start-up writes nothing.
  for (int i = 0; i < 10; ++i)
    save(profile("p" + std::to_string(i), i % 2 ? LINK_WIRELESS : LINK_AUTO, true, "n"));
  SwitchConfig zero{};
  sb->write("/opt/orvex/lm/cfg/switch.cfg",
            std::string(reinterpret_cast<char *>(&zero), sizeof zero), 0600);
  w.take();
  reload();
  EXPECT_EQ(p_switch.wl.Count, 10); // "both" is no longer DHCP: not synchronised
  EXPECT_EQ(w.take(), 1);
  reload();
  EXPECT_EQ(w.take(), 0);
  // Emptied behind the daemon's back: the next change writes it whole.
  sb->write("/opt/orvex/lm/cfg/switch.cfg", "", 0600);
  w.take();
  save(profile("p0", LINK_AUTO, true, "n"));
  EXPECT_EQ(w.take(), 1);
  EXPECT_EQ(sb->read("/opt/orvex/lm/cfg/switch.cfg").size(), sizeof(SwitchConfig));
}
