/*
 * Holds the daemon's profile table, loaded from the .loc files of the location folder, with the
 * file each slot came from, and the switching lists in p_switch, which the save, delete and edit
 * rules keep in step with the profiles and which reach the switch file only when their bytes
 * change. It also builds the adapter status record, keeps the last applied profile per link, and
 * reads the running system's settings into a profile. The table is guarded by mutex_arry_p, the
 * lists and status by mutex_pswitch, and the applied references by g_cur_mutex. do_init_pswitch
 * reads the table, so do_init_plist must run before it.
 */
#include "store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "adapters.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/settings.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "state.h"

// Optional capture hooks: lm_get_syspfile skips a null browser or DNS reader, and falls back to
// the adapter's own configuration when the TCP/IP reader is null.
void (*lm_syspfile_browser_reader)(LocationProfile *p) = nullptr;
void (*lm_syspfile_dns_reader)(LocationProfile *p) = nullptr;
int (*lm_syspfile_tcpip_reader)(LocationProfile *p, int adapter) = nullptr;

// The name is appended as it stands, e.g. "Home" gives the location folder plus "Home.loc".
std::string lm_profile_path(const std::string &name) {
  return lm_path(LM_LOCATION_DIR) + name + ".loc";
}

// ---------------------------------------------------------------- profile table

namespace {
// The file each slot was loaded from or last written to (mutex_arry_p):
// a profile is deleted with its own file, whatever that is called.
std::string g_files[LM_MAX_PROFILES];
} // namespace

// Takes no lock itself. An index outside 0..LM_MAX_PROFILES-1 gives an empty string instead of
// reading past g_files.
std::string lm_pfile_file(int index) {
  return index >= 0 && index < LM_MAX_PROFILES ? g_files[index] : std::string();
}

void lm_set_pfile_file(int index, const std::string &path) {
  if (index >= 0 && index < LM_MAX_PROFILES) g_files[index] = path;
}

std::string lm_profile_file_for_save(const std::string &name, int self) {
  auto taken_by_other = [&](const std::string &path) {
    for (int i = 0; i < pcount && i < LM_MAX_PROFILES; ++i)
      if (i != self && g_files[i] == path) return true;
    return false;
  };
  std::string path = lm_profile_path(name);
  if (!taken_by_other(path)) return path;
  // A slot that already has a file keeps it when its new name's path belongs to another profile.
  if (self >= 0 && self < LM_MAX_PROFILES && !g_files[self].empty()) return g_files[self];
  for (int n = 2; n < 1000; ++n) {
    std::string alt = lm_path(LM_LOCATION_DIR) + name + "-" + std::to_string(n) + ".loc";
    if (!taken_by_other(alt) && access(alt.c_str(), F_OK) != 0) return alt;
  }
  return {};
}

// Rebuilds the table from nothing. Each regular file's raw bytes fill one slot, which is then
// sanitised. Returns -1, with pcount 0 and indexCurProfile -1, only when the folder cannot be
// opened.
int do_init_plist() {
  std::lock_guard<std::mutex> l(mutex_arry_p);
  pcount = 0;
  indexCurProfile = -1;
  std::string dir = lm_path(LM_LOCATION_DIR);
  DIR *d = opendir(dir.c_str());
  if (!d) return -1;

  auto cur = setting_read(lm_path(LM_SETTING_FILE), KEY_CUR_PROFILE, SettingFlavour::Daemon);
  // The two link values are set to 7 only when no current profile is recorded; with a name they
  // keep their values.
  if (!cur || cur->empty()) {
    s_link_eth = 7;
    s_link_wl = 7;
  } else {
    dprintf("get cur profile: '%s'\n", cur->c_str());
  }

  while (struct dirent *e = readdir(d)) {
    // Files beyond LM_MAX_PROFILES, in readdir order, are not loaded.
    if (pcount >= LM_MAX_PROFILES) break;
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // A temporary file left by an interrupted atomic write (".<name>.XXXXXX")
    // is not a profile.
    size_t nlen = strlen(e->d_name);
    // A dot name ending in ".loc" still loads: ".home.loc" is read, but ".home.loc.Ab12Cd" is not.
    if (e->d_name[0] == '.' && (nlen < 4 || strcmp(e->d_name + nlen - 4, ".loc") != 0)) continue;
    std::string path = dir + e->d_name;
    // With O_NOFOLLOW a symbolic link fails to open and is skipped. The regular-file test uses the
    // opened descriptor, so the file that is checked is the one that is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      continue;
    }
    LocationProfile &slot = arry_p[pcount];
    memset(&slot, 0, sizeof slot);
    size_t got = 0;
    char *dst = reinterpret_cast<char *>(&slot);
    // read may return fewer bytes than asked, so it loops; it stops at end of file or on error. A
    // short file leaves the rest of the slot zero, and a longer file is cut at the record size.
    while (got < sizeof slot) {
      ssize_t n = read(fd, dst + got, sizeof slot - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
    lm_sanitize_profile(slot);
    // A profile with no name is wiped and not counted, so the next file reuses the slot.
    if (slot.ProfileName[0] == 0) {
      memset(&slot, 0, sizeof slot);
      continue;
    }
    g_files[pcount] = path;
    dprintf("array_p[%d].profile:'%s'\n", pcount, slot.ProfileName);
    // If several files carry the recorded name, the last one in readdir order becomes the current
    // slot.
    if (cur && !cur->empty() && *cur == slot.ProfileName) {
      indexCurProfile = pcount;
      dprintf("Get the cur profile,%d, %s\n", pcount, slot.ProfileName);
    }
    ++pcount;
  }
  closedir(d);
  dprintf("init profile list right, pcount: %d\n", pcount);
  return 0;
}

// Returns the first slot whose name matches. A name of LM_NAME_LEN characters or more never
// matches, so a long name cannot match a stored one on its first LM_NAME_LEN bytes. out, index and
// file are each optional.
int lm_get_pfile(const char *name, LocationProfile *out, int *index, std::string *file) {
  if (!name || !*name) {
    dprintf("lm get pfile err: some para is null\n");
    return -1;
  }
  std::lock_guard<std::mutex> l(mutex_arry_p);
  for (int i = 0; i < pcount; ++i) {
    if (strncmp(arry_p[i].ProfileName, name, LM_NAME_LEN) == 0 &&
        strlen(name) < LM_NAME_LEN) {
      if (out) *out = arry_p[i];
      if (index) *index = i;
      if (file) *file = g_files[i];
      return 0;
    }
  }
  return -1;
}

int lm_get_pfile_entry(const char *name, int *index) { return lm_get_pfile(name, nullptr, index); }

// Moves later slots and their file paths down one to keep the table packed, and zeroes the freed
// last slot. Removing the only profile also resets AdapterIndex and stops the status thread, after
// the table lock is released.
void lm_do_del_entry(int index) {
  dprintf("lm_do_del_entry: %d\n", index);
  bool empty = false;
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    if (index < 0 || index >= pcount) {
      LogErr("command", "lm_do_del_entry: bi is wrong");
      return;
    }
    for (int i = index; i < pcount - 1; ++i) {
      arry_p[i] = arry_p[i + 1];
      g_files[i] = g_files[i + 1];
    }
    memset(&arry_p[pcount - 1], 0, sizeof(LocationProfile));
    g_files[pcount - 1].clear();
    --pcount;
    empty = pcount == 0;
  }
  if (empty) {
    LogErr("command", "delete the last profile");
    {
      std::lock_guard<std::mutex> l(mutex_pswitch);
      pstatus.AdapterIndex = 0;
    }
    stopStatusThread();
  }
}

// ---------------------------------------------------------------- switching lists

int lm_write_switch_cfg() {
  // Only when the bytes change: the file is read back first (cheap next to
  // an fsync'ed replace), so a file changed or emptied behind our back is
  // still rewritten.
  const std::string path = lm_path(LM_SWITCH_FILE);
  std::string now;
  // The file is left alone only when it already holds exactly these bytes at exactly the record's
  // size. A missing, short or differing file is written.
  if (lm_read_file(path, now) == 0 && now.size() == sizeof p_switch &&
      memcmp(now.data(), &p_switch, sizeof p_switch) == 0)
    return 0;
  // Written with mode 0600. The result of writefile is returned.
  return writefile(path.c_str(), &p_switch, sizeof p_switch, 0600);
}

// Count comes from the switch file, so the loop is also bounded by the array size.
static int find_wl_entry(const char *name) {
  for (int i = 0; i < p_switch.wl.Count && i < LM_MAX_PROFILES; ++i)
    if (strncmp(p_switch.wl.entries[i].ProfileName, name, LM_NAME_LEN) == 0) return i;
  return -1;
}

static int find_eth_entry(const char *name) {
  for (int i = 0; i < p_switch.eth.Count && i < LM_MAX_PROFILES; ++i)
    if (strncmp(p_switch.eth.entries[i].ProfileName, name, LM_NAME_LEN) == 0) return i;
  return -1;
}

// Caps counts read from the file and terminates the text fields of every entry, counted or not, so
// name and SSID comparisons stay inside their fields.
static void clamp_switch_counts() {
  if (p_switch.wl.Count > LM_MAX_PROFILES) p_switch.wl.Count = LM_MAX_PROFILES;
  if (p_switch.eth.Count > LM_MAX_PROFILES) p_switch.eth.Count = LM_MAX_PROFILES;
  for (auto &e : p_switch.wl.entries) {
    lm_terminate(e.ProfileName);
    lm_terminate(e.Ssid);
    lm_terminate(e.Security);
  }
  for (auto &e : p_switch.eth.entries) lm_terminate(e.ProfileName);
}

// Expects 0 <= at < Count. Later entries move up one and the vacated last entry is zeroed.
template <typename List> static void remove_entry(List &list, int at) {
  for (int i = at; i < list.Count - 1; ++i) list.entries[i] = list.entries[i + 1];
  memset(&list.entries[list.Count - 1], 0, sizeof list.entries[0]);
  --list.Count;
}

// Membership rules: a DHCP profile for Ethernet (LinkType 1 or 0) belongs
// in the Ethernet list, a wireless one (LinkType 2 or 0) in the wireless
// list; a profile of any other kind in neither.
static bool belongs_in_eth(const LocationProfile &p) {
  // Only the Ethernet list needs DHCP. A static wireless profile goes in the wireless list only,
  // and a static Ethernet profile goes in neither list.
  return (p.LinkType == LINK_ETHERNET || p.LinkType == LINK_AUTO) && p.UseDhcp;
}
static bool belongs_in_wl(const LocationProfile &p) {
  return p.LinkType == LINK_WIRELESS || p.LinkType == LINK_AUTO;
}

// Bring one list in line with the rules for p (caller holds mutex_pswitch):
// a missing entry is appended (lowest priority, other fields cleared), an
// entry the profile no longer belongs in is removed; an entry that stays
// keeps its place and marks. true when the list changed.
static bool eth_follow(const LocationProfile &p) {
  int at = find_eth_entry(p.ProfileName);
  if (belongs_in_eth(p)) {
    // When the list is full, a profile that belongs is left out and false is returned.
    if (at >= 0 || p_switch.eth.Count >= LM_MAX_PROFILES) return false;
    EthernetSwitchEntry &e = p_switch.eth.entries[p_switch.eth.Count];
    memset(&e, 0, sizeof e);
    lm_set_text(e.ProfileName, lm_get_text(p.ProfileName));
    ++p_switch.eth.Count;
    return true;
  }
  if (at < 0) return false;
  remove_entry(p_switch.eth, at);
  return true;
}

static bool wl_follow(const LocationProfile &p) {
  int at = find_wl_entry(p.ProfileName);
  if (belongs_in_wl(p)) {
    if (at >= 0 || p_switch.wl.Count >= LM_MAX_PROFILES) return false;
    WirelessSwitchEntry &e = p_switch.wl.entries[p_switch.wl.Count];
    memset(&e, 0, sizeof e);
    lm_set_text(e.ProfileName, lm_get_text(p.ProfileName));
    // The entry starts with the profile's name and SSID; every other field stays zero.
    lm_set_text(e.Ssid, lm_get_text(p.Ssid));
    ++p_switch.wl.Count;
    return true;
  }
  if (at < 0) return false;
  remove_entry(p_switch.wl, at);
  return true;
}

// The save rule on the image alone (caller holds mutex_pswitch).
static bool save_rule_locked(const LocationProfile &p) {
  clamp_switch_counts();
  bool changed = eth_follow(p);
  // wl_follow sits left of || so it runs even when the Ethernet list already changed.
  return wl_follow(p) || changed;
}

bool do_update_save_switch(const LocationProfile &p) {
  dprintf("do update save switch\n");
  std::lock_guard<std::mutex> l(mutex_pswitch);
  bool changed = save_rule_locked(p);
  // The write's result is not returned; the return value only reports whether the lists changed in
  // memory.
  lm_write_switch_cfg(); // once for the whole save, and only if its bytes changed
  return changed;
}

static void eth_remove(const LocationProfile &p) {
  std::lock_guard<std::mutex> l(mutex_pswitch);
  clamp_switch_counts();
  int at = find_eth_entry(p.ProfileName);
  if (at >= 0) remove_entry(p_switch.eth, at);
  lm_write_switch_cfg();
}

static void wl_remove(const LocationProfile &p) {
  std::lock_guard<std::mutex> l(mutex_pswitch);
  clamp_switch_counts();
  int at = find_wl_entry(p.ProfileName);
  if (at >= 0) remove_entry(p_switch.wl, at);
  lm_write_switch_cfg();
}

void do_update_del_switch(const LocationProfile &p) {
  dprintf("do_update_del_switch: %s\n", p.ProfileName);
  int count;
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    count = pcount;
  }
  // With one profile left, the file is emptied first. The removals below then find its bytes
  // differ and write the lists again.
  if (count == 1) execCmd("echo -n > " + lm_path_word(LM_SWITCH_FILE));
  switch (p.LinkType) {
  case LINK_ETHERNET: eth_remove(p); break;
  case LINK_WIRELESS: wl_remove(p); break;
  case LINK_AUTO:
    eth_remove(p);
    wl_remove(p);
    break;
  // A LinkType outside the three kinds removes nothing.
  default: break;
  }
}

// Changes only the wireless entry's SSID, and only in memory. A profile without a wireless entry
// changes nothing.
void do_update_edit_switch(const LocationProfile &p) {
  std::lock_guard<std::mutex> l(mutex_pswitch);
  clamp_switch_counts();
  int at = find_wl_entry(p.ProfileName);
  if (at < 0) return;
  dprintf("in upate edit switch,profilename =%s,swichname=%s\n", p.ProfileName,
          p_switch.wl.entries[at].ProfileName);
  // The save rule that follows every save writes the file (once).
  lm_set_text(p_switch.wl.entries[at].Ssid, lm_get_text(p.Ssid));
}

void do_init_pswitch() {
  dprintf("do init pswitch\n");
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    memset(&p_switch, 0, sizeof p_switch);
    std::string content;
    // Missing file: the lists stay empty and nothing is synchronised.
    if (lm_read_file(lm_path(LM_SWITCH_FILE), content) != 0) return;
    memcpy(&p_switch, content.data(), std::min(content.size(), sizeof p_switch));
    clamp_switch_counts();
    // A file shorter than the record is used as far as it goes. There is no synchronisation and no
    // write.
    if (content.size() < sizeof p_switch) return;
  }
  // Synchronise: every DHCP profile must be in one of the lists.
  LocationProfile copy[LM_MAX_PROFILES];
  int n;
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    n = pcount;
    for (int i = 0; i < n; ++i) copy[i] = arry_p[i];
  }
  // The lists change in memory; the file is written once at the end (and
  // only if that changed it).
  std::lock_guard<std::mutex> l(mutex_pswitch);
  // Entries whose profile is gone (a crash between removing the file and
  // writing the lists) are dropped.
  auto known = [&](const char *name) {
    for (int i = 0; i < n; ++i)
      if (strncmp(copy[i].ProfileName, name, LM_NAME_LEN) == 0) return true;
    return false;
  };
  // Runs backwards so that each removal's shift cannot skip the next entry.
  for (int i = p_switch.eth.Count - 1; i >= 0; --i)
    if (!known(p_switch.eth.entries[i].ProfileName)) remove_entry(p_switch.eth, i);
  for (int i = p_switch.wl.Count - 1; i >= 0; --i)
    if (!known(p_switch.wl.entries[i].ProfileName)) remove_entry(p_switch.wl, i);
  for (int i = 0; i < n; ++i) {
    // Only DHCP profiles found in neither list are added. A static wireless profile missing from
    // its list is not added here.
    if (!copy[i].UseDhcp) continue;
    bool has = find_wl_entry(copy[i].ProfileName) >= 0 || find_eth_entry(copy[i].ProfileName) >= 0;
    dprintf("syn swithlist and profilelist profilename:%s, has the profile:%d\n",
            copy[i].ProfileName, has ? 1 : 0);
    if (!has) {
      dprintf("do update save switch\n");
      (void)save_rule_locked(copy[i]);
    }
  }
  lm_write_switch_cfg();
  dprintf("init profile switch right!\n");
}

// ---------------------------------------------------------------- status record

static std::string adapter_description(const AdapterInfo &info, const char *ifname) {
  // Values[4] first; when it is empty, the description comes from the interface name through
  // GetDescFromID.
  std::string desc = lm_get_text(info.Values[4]); // NAME=
  if (desc.empty() && ifname && *ifname) {
    const char *d = GetDescFromID(ifname);
    if (d) desc = d;
  }
  return desc;
}

// Refreshes only adapter 0's name and description. Information about a different interface than
// the current Ethernet name is discarded, so the description falls back to the lookup by name.
void lm_status_set_eth() {
  char name[32];
  lm_eth_copy(name);
  AdapterInfo eth{};
  if (name[0]) (void)lm_getEthInfo(&eth);
  // lm_getEthInfo names the adapter it describes: only that one's values.
  if (strcmp(eth.Interface, name) != 0) memset(&eth, 0, sizeof eth);
  std::string desc = adapter_description(eth, name);
  std::lock_guard<std::mutex> l(mutex_pswitch);
  lm_set_text(pstatus.adapters[0].Interface, name);
  lm_set_text(pstatus.adapters[0].Description, desc);
}

// Rebuilds the whole record as two fixed entries, 0 for Ethernet and 1 for wireless. Adapter data
// is read before mutex_pswitch is taken.
void do_init_pstatus() {
  AdapterInfo eth{}, wl{};
  (void)lm_getEthInfo(&eth);
  (void)lm_getWlInfo(&wl);
  std::string wlname = wl_id();
  const std::string ethname = lm_eth();
  std::string eth_desc = adapter_description(eth, ethname.c_str());
  std::string wl_desc = adapter_description(wl, wlname.c_str());

  std::lock_guard<std::mutex> l(mutex_pswitch);
  memset(&pstatus, 0, sizeof pstatus);
  pstatus.AdapterCount = 2;
  AdapterStatus &a0 = pstatus.adapters[0];
  a0.Kind = 0;
  // Speed is one byte: 1000 & 0xff = 0x3E8 & 0xFF = 0xE8 = 232.
  a0.Speed = static_cast<uint8_t>(1000 & 0xff);
  a0.Quality = 100;
  lm_set_text(a0.Interface, ethname);
  lm_set_text(a0.Description, eth_desc);
  AdapterStatus &a1 = pstatus.adapters[1];
  a1.Kind = 1;
  a1.Speed = 11;
  a1.Quality = 100;
  lm_set_text(a1.Interface, wlname);
  lm_set_text(a1.Description, wl_desc);
  dprintf("eth: %s,DESC for eth: %s\n", ethname.c_str(), eth_desc.c_str());
  dprintf("wl: %s,DESC for wl: %s\n", wlname.c_str(), wl_desc.c_str());
  dprintf("init profile status right!\n");
}

// ---------------------------------------------------------------- applied references

namespace {
// set false means no profile is recorded for that slot; rec is then zero.
struct AppliedRef {
  bool set = false;
  LocationProfile rec;
};
std::mutex g_cur_mutex;
AppliedRef g_cur[3]; // 0 Ethernet, 1 wireless, 2 current

// Any which other than 0 or 1, e.g. -1 or 5, maps to slot 2.
int ref_index(int which) { return which == 0 ? 0 : which == 1 ? 1 : 2; }
} // namespace

bool get_cur_profile(int which, LocationProfile *out) {
  dprintf("get_cur_profile, at:%d\n", which);
  std::lock_guard<std::mutex> l(g_cur_mutex);
  const AppliedRef &r = g_cur[ref_index(which)];
  if (!r.set) return false;
  if (out) *out = r.rec;
  return true;
}

std::string get_cur_name(int which) {
  std::lock_guard<std::mutex> l(g_cur_mutex);
  const AppliedRef &r = g_cur[ref_index(which)];
  return r.set ? lm_get_text(r.rec.ProfileName) : std::string();
}

void set_cur_profile(int which, const LocationProfile *p) {
  std::lock_guard<std::mutex> l(g_cur_mutex);
  AppliedRef &r = g_cur[ref_index(which)];
  r.set = p != nullptr;
  // A null p clears the slot and zeroes its record.
  if (p)
    r.rec = *p;
  else
    memset(&r.rec, 0, sizeof r.rec);
}

// Every slot whose record has the saved profile's name takes the new copy, so applied references
// follow edits.
void refresh_cur_profiles(const LocationProfile &saved) {
  std::lock_guard<std::mutex> l(g_cur_mutex);
  for (auto &r : g_cur)
    if (r.set && strncmp(r.rec.ProfileName, saved.ProfileName, LM_NAME_LEN) == 0) r.rec = saved;
}

// ---------------------------------------------------------------- system capture

int lm_get_syspfile(LocationProfile *p, int eth) {
  // Only a null p fails. The result is 0 even when the adapter could not be read, and then p keeps
  // its earlier values.
  if (!p) return -1;
  if (lm_syspfile_browser_reader) lm_syspfile_browser_reader(p);
  if (lm_syspfile_tcpip_reader) {
    (void)lm_syspfile_tcpip_reader(p, eth);
  } else {
    // Without the apply code: the adapter's configuration alone.
    AdapterInfo info{};
    int rc = eth ? lm_getEthInfo(&info) : lm_getWlInfo(&info);
    if (rc == 0) {
      std::string proto = lm_get_text(info.Values[0]);
      // Any protocol text containing "dhcp" counts as DHCP. Otherwise the address and mask come
      // from Values[2] and Values[5], and a missing gateway leaves p->Gateway unchanged.
      if (proto.find("dhcp") != std::string::npos) {
        p->UseDhcp = 1;
      } else {
        p->UseDhcp = 0;
        lm_text_to_ip(lm_get_text(info.Values[2]), p->IpAddress);
        lm_text_to_ip(lm_get_text(info.Values[5]), p->SubnetMask);
        const char *gw = getifgateway(info.Interface);
        if (gw && *gw) lm_text_to_ip(gw, p->Gateway);
      }
    }
  }
  if (lm_syspfile_dns_reader) lm_syspfile_dns_reader(p);
  return 0;
}
