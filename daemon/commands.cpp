/*
 * Decodes each client request and checks its length, the caller's rights and a rate limit against
 * one command table. It then passes a zero-padded copy of the payload to the matching handler.
 * Handlers write a 4-byte status and a reported size into the reply. They read and change the
 * profile table arry_p/pcount under mutex_arry_p and the switching lists p_switch under
 * mutex_pswitch, and they write or remove profile files. The caller's uid and manager flag live in
 * thread-local variables that ProcessCmd sets only around the handler call.
 */
#include "commands.h"

#include "adapters.h"
#include "limits.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/rights.h"
#include "common/settings.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "notify.h"
#include "state.h"
#include "store.h"

// ---------------------------------------------------------------- reply helpers

void lm_answer(char *reply, int *size, uint32_t status, int reported_size) {
  // A null reply or size writes nothing. The status fills the first four bytes in host byte order,
  // and *size gets reported_size as given.
  if (!reply || !size) return;
  memcpy(reply, &status, 4);
  *size = reported_size;
}

void lm_answer_payload(char *reply, int *size, uint32_t status, const void *data, int len,
                       int reported_size) {
  if (!reply || !size) return;
  memcpy(reply, &status, 4);
  // Data is cut to fit after the status word: a len above LM_REPLY_BUF - 4 copies only
  // LM_REPLY_BUF - 4 bytes. *size is still reported_size, whatever was copied.
  if (len > LM_REPLY_BUF - 4) len = LM_REPLY_BUF - 4;
  memcpy(reply + 4, data, static_cast<size_t>(len));
  *size = reported_size;
}

namespace {
// Outside a handler these read uid 0 and manager true. ProcessCmd sets them before each handler
// and restores these values after it.
thread_local uid_t t_request_uid = 0;
thread_local bool t_request_manager = true;
} // namespace

uid_t lm_request_uid() { return t_request_uid; }
bool lm_caller_is_manager() { return t_request_manager; }

void lm_hide_secrets(LocationProfile &p) {
  // Only KeyMaterial is cleared; every other field stays as it is.
  memset(p.KeyMaterial, 0, sizeof p.KeyMaterial);
}

// Name field of a request, cut at its terminator or at 127 characters.
static std::string request_name(const char *payload) {
  char name[LM_NAME_LEN];
  memcpy(name, payload, LM_NAME_LEN);
  name[LM_NAME_LEN - 1] = 0;
  return name;
}

// ---------------------------------------------------------------- lists

LM_HANDLER(do_process_getplist) {
  (void)payload;
  (void)len;
  dprintf("process get plist\n");
  // Each thread has its own buffer, kept off the stack. The memset clears entries left from the
  // previous call on that thread.
  thread_local ProfileList list;
  memset(&list, 0, sizeof list);
  LocationProfile cur;
  bool has_cur = get_cur_profile(-1, &cur);
  if (has_cur) lm_set_text(list.CurrentProfile, lm_get_text(cur.ProfileName));
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    list.Count = static_cast<uint8_t>(pcount);
    for (int i = 0; i < pcount; ++i) {
      lm_set_text(list.entries[i].ProfileName, lm_get_text(arry_p[i].ProfileName));
      list.entries[i].LinkType = arry_p[i].LinkType;
      list.entries[i].Valid = 1;
      dprintf("name:%s\n", arry_p[i].ProfileName);
    }
  }
  // A read never waits for an address: the status as it is now.
  int adapter = -1;
  // With no current profile the status is reported as 1 and get_cur_status is not called.
  list.CurrentStatus = has_cur ? get_cur_status(&cur, &adapter, IpCheck::Now) : 1;
  dprintf("count:%d\n", list.Count);
  lm_answer_payload(reply, size, ST_OK, &list, sizeof list, RS_GETPLIST);
}

LM_HANDLER(do_process_getplist_wl) {
  (void)payload;
  (void)len;
  dprintf("get wl plist\n");
  thread_local WirelessProfileList list;
  memset(&list, 0, sizeof list);
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    for (int i = 0; i < pcount; ++i) {
      if (arry_p[i].LinkType == LINK_ETHERNET) continue;
      // Count grows only for profiles that are not Ethernet-only, so the entries are packed
      // without gaps.
      WirelessProfileEntry &e = list.entries[list.Count++];
      lm_set_text(e.ProfileName, lm_get_text(arry_p[i].ProfileName));
      lm_set_text(e.Ssid, lm_get_text(arry_p[i].Ssid));
      e.SecurityMode = arry_p[i].SecurityMode;
      dprintf("the wl profile name: %s, encrypt: %d\n", arry_p[i].ProfileName,
              arry_p[i].SecurityMode);
    }
  }
  lm_answer_payload(reply, size, ST_OK, &list, sizeof list, RS_GETPLIST_WL);
}

// ---------------------------------------------------------------- profiles

LM_HANDLER(do_process_savepfile) {
  (void)len;
  LocationProfile p;
  memcpy(&p, payload, sizeof p);
  // The payload is copied whole and passed through lm_sanitize_profile before any field is read.
  lm_sanitize_profile(p);
  std::string name = lm_get_text(p.ProfileName);
  dprintf("process save file profilename: %s\n", name.c_str());
  dprintf("vpn->name::%s\n", p.VpnProgram);
  dprintf("essid:%s\n", p.Ssid);
  dprintf("iDHCP:%d\n", p.AutoDns);
  if (lm_blank(name)) return; // ignored: nothing written, no reply
  if (!lm_valid_profile_name(name)) {
    LogErr("command", "refused to save a profile with an invalid name");
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  // mutex_arry_p is held from the name search through the table update, so two saves of one new
  // name cannot both add an entry.
  std::unique_lock<std::mutex> l(mutex_arry_p);
  int index = -1;
  // Names compare over at most LM_NAME_LEN bytes, the size of the fixed field.
  for (int i = 0; i < pcount; ++i)
    if (strncmp(arry_p[i].ProfileName, p.ProfileName, LM_NAME_LEN) == 0) {
      index = i;
      break;
    }
  // Never the file another profile was loaded from.
  std::string path = lm_profile_file_for_save(name, index);
  // An empty path refuses the save before anything is written.
  if (path.empty()) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  if (index >= 0) {
    dprintf("profile exist,count=%d,name=%s\n", pcount, name.c_str());
    // The file is written, with mode 0600, before the table changes. A failed write therefore
    // leaves both the file set and arry_p as they were.
    if (writefile(path.c_str(), &p, sizeof p, 0600) != 0) {
      lm_answer(reply, size, ST_FAILED, RS_STATUS);
      return;
    }
    // Loaded from a file of another name: that one goes, or the profile
    // would come back twice at the next start.
    std::string old_file = lm_pfile_file(index);
    if (!old_file.empty() && old_file != path && unlink(old_file.c_str()) != 0 && errno != ENOENT)
      LogErr("command", "can not remove the old file of profile '%s'", name.c_str());
    // The table now records the file just written, so a later delete removes that file.
    lm_set_pfile_file(index, path);
    arry_p[index] = p;
    lm_answer(reply, size, ST_OK, RS_STATUS);
    // The wireless switch-list edit runs while the lock is still held. The profile refresh,
    // save-switch update and status notice run after the unlock.
    if (p.LinkType != LINK_ETHERNET) do_update_edit_switch(p);
    l.unlock();
    refresh_cur_profiles(p);
    do_update_save_switch(p);
    do_status_changed_quick(-1);
    return;
  }
  // A new name is refused once the table holds LM_MAX_PROFILES entries.
  if (pcount >= LM_MAX_PROFILES) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  if (writefile(path.c_str(), &p, sizeof p, 0600) != 0) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  // The slot and its file path are filled before pcount grows, all under the lock, so a slot below
  // pcount is always complete.
  arry_p[pcount] = p;
  lm_set_pfile_file(pcount, path);
  ++pcount;
  // A new profile is answered with RS_SAVE_NEW instead of RS_STATUS. Its list notice is sent after
  // the lock is released.
  lm_answer(reply, size, ST_OK, RS_SAVE_NEW);
  dprintf("size of new_p:%d\n", static_cast<int>(sizeof p));
  dprintf("pfile num:%d\n", pcount);
  l.unlock();
  do_update_save_switch(p);
  update_list();
}

LM_HANDLER(do_process_getpfile) {
  (void)len;
  std::string name = request_name(payload);
  dprintf("do process getpfile: %s\n", name.c_str());
  LocationProfile p;
  if (lm_get_pfile(name.c_str(), &p, nullptr) != 0) {
    dprintf("get pfile is null\n");
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  dprintf("process get profile: %s\n", name.c_str());
  if (!lm_caller_is_manager()) lm_hide_secrets(p); // keys are the managers' business
  lm_answer_payload(reply, size, ST_OK, &p, sizeof p, RS_PROFILE);
}

LM_HANDLER(do_process_delpfile) {
  (void)len;
  std::string name = request_name(payload);
  dprintf("do process delprofile: '%s'\n", name.c_str());
  LocationProfile p;
  int index = -1;
  std::string file;
  // The index and file path found here are used below: the file is removed first and the table
  // entry second.
  if (lm_get_pfile(name.c_str(), &p, &index, &file) != 0) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  // The file the profile came from goes first: a profile whose file stays
  // would come back at the next start, so that is a failure.
  if (!file.empty() && unlink(file.c_str()) != 0 && errno != ENOENT) {
    LogErr("command", "can not delete the file of profile '%s'", name.c_str());
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  // The switch lists drop the profile before its table entry goes, and the list notice follows the
  // reply.
  do_update_del_switch(p);
  lm_do_del_entry(index);
  lm_answer(reply, size, ST_OK, RS_STATUS);
  update_list();
}

// ---------------------------------------------------------------- switching lists

LM_HANDLER(do_process_getwl_pswitch) {
  (void)payload;
  (void)len;
  thread_local WirelessSwitchList list;
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    // The list is copied under mutex_pswitch, so the reply is one snapshot even while a save
    // replaces p_switch.
    list = p_switch.wl;
  }
  lm_answer_payload(reply, size, ST_OK, &list, sizeof list, RS_GETWL_PSWITCH);
}

LM_HANDLER(do_process_geteth_pswitch) {
  (void)payload;
  (void)len;
  thread_local EthernetSwitchList list;
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    list = p_switch.eth;
  }
  // The list does not keep the entries' network counts up to date (a new
  // entry gets only its name): each entry shows its profile's MacCount.
  LocationProfile p;
  // The loop is bounded by both Count and LM_MAX_PROFILES. A MacCount above LM_MAX_MACS shows as
  // LM_MAX_MACS, and an entry whose profile is missing shows 0.
  for (int i = 0; i < list.Count && i < LM_MAX_PROFILES; ++i) {
    EthernetSwitchEntry &e = list.entries[i];
    e.MacCount = lm_get_pfile(lm_get_text(e.ProfileName).c_str(), &p, nullptr) == 0
                     ? std::min<uint8_t>(p.MacCount, LM_MAX_MACS)
                     : 0;
  }
  dprintf("do process geteth pswitch, count:%d\n", list.Count);
  lm_answer_payload(reply, size, ST_OK, &list, sizeof list, RS_GETETH_PSWITCH);
}

LM_HANDLER(do_process_savewl_pswitch) {
  (void)len;
  std::lock_guard<std::mutex> l(mutex_pswitch);
  // The whole wireless list is replaced from the payload. Count is clamped and every text field
  // terminated before the config is written, all under mutex_pswitch.
  memcpy(&p_switch.wl, payload, sizeof p_switch.wl);
  if (p_switch.wl.Count > LM_MAX_PROFILES) p_switch.wl.Count = LM_MAX_PROFILES;
  for (auto &e : p_switch.wl.entries) {
    lm_terminate(e.ProfileName);
    lm_terminate(e.Ssid);
    lm_terminate(e.Security);
  }
  lm_write_switch_cfg();
  lm_answer(reply, size, ST_OK, RS_STATUS);
}

LM_HANDLER(do_process_saveeth_pswitch) {
  (void)len;
  std::lock_guard<std::mutex> l(mutex_pswitch);
  memcpy(&p_switch.eth, payload, sizeof p_switch.eth);
  // The payload's Count may exceed the table; it is clamped before the list is written out.
  if (p_switch.eth.Count > LM_MAX_PROFILES) p_switch.eth.Count = LM_MAX_PROFILES;
  for (auto &e : p_switch.eth.entries) lm_terminate(e.ProfileName);
  lm_write_switch_cfg();
  lm_answer(reply, size, ST_OK, RS_STATUS);
}

// ---------------------------------------------------------------- MAC info

LM_HANDLER(do_process_get_mac_info) {
  (void)len;
  std::string name = request_name(payload);
  dprintf("do process get mac info\n");
  LocationProfile p;
  if (lm_get_pfile(name.c_str(), &p, nullptr) != 0) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  dprintf("mac count: %d\n", p.MacCount);
  // The reply carries only the MAC block: LM_MACINFO_LEN bytes starting LM_MACINFO_OFF bytes into
  // the profile.
  lm_answer_payload(reply, size, ST_OK, reinterpret_cast<const char *>(&p) + LM_MACINFO_OFF,
                    LM_MACINFO_LEN, RS_PROFILE);
}

LM_HANDLER(do_process_save_mac_info) {
  (void)len;
  std::string name = request_name(payload);
  dprintf("do process save mac info\n");
  MacInfo info;
  // The MacInfo block follows the LM_NAME_LEN name field. ProcessCmd requires REQ_NAME plus its
  // size, so the copy stays inside the request.
  memcpy(&info, payload + LM_NAME_LEN, sizeof info);
  if (info.MacCount > LM_MAX_MACS) info.MacCount = LM_MAX_MACS;
  for (auto &m : info.MacEntries) {
    lm_terminate(m.Mac);
    lm_terminate(m.SavedDate);
    lm_terminate(m.Comment);
  }
  std::unique_lock<std::mutex> l(mutex_arry_p);
  int index = -1;
  // The name must match exactly here, unlike the length-bounded compare in the save handler.
  for (int i = 0; i < pcount; ++i)
    if (name == arry_p[i].ProfileName) {
      index = i;
      break;
    }
  if (index < 0) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  // Only the in-memory profile changes, and no file is written here. A copy is taken under the
  // lock so the refresh can run on it after unlock.
  memcpy(reinterpret_cast<char *>(&arry_p[index]) + LM_MACINFO_OFF, &info, sizeof info);
  LocationProfile copy = arry_p[index];
  dprintf("mac count: %d\n", info.MacCount);
  lm_answer(reply, size, ST_OK, RS_PROFILE);
  l.unlock();
  refresh_cur_profiles(copy);
}

// ---------------------------------------------------------------- radio

LM_HANDLER(do_process_enable_wireless) {
  (void)payload;
  (void)len;
  // With no wireless adapter the handler answers failure and runs nothing.
  const auto wl = lm_adapter(ADAPTER_WL);
  if (!wl) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  execCmd(std::string("iwconfig ") + " " + shell_quote(*wl) + " " + " txpower on");
  lm_answer(reply, size, ST_OK, RS_STATUS);
}

LM_HANDLER(do_process_disable_wireless) {
  (void)payload;
  (void)len;
  const auto wl = lm_adapter(ADAPTER_WL);
  if (!wl) {
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  execCmd(std::string("iwconfig") + " " + shell_quote(*wl) + " " + "txpower off");
  lm_answer(reply, size, ST_OK, RS_STATUS);
}

LM_HANDLER(do_process_get_wl_status) {
  (void)payload;
  (void)len;
  const char *wl = wl_id(); // looks the name up again while it is empty
  // Byte 0 is 1 when a wireless name is known and 0 otherwise; byte 1 is always 1.
  uint8_t st[2] = {static_cast<uint8_t>(wl && *wl ? 1 : 0), 1};
  dprintf("wl name: %s, wl status: %d\n", wl ? wl : "", st[0]);
  lm_answer_payload(reply, size, ST_OK, st, 2, RS_WL_STATUS);
}

// ---------------------------------------------------------------- dispatch

namespace {

// Read: everyone. Apply: managers, and everyone when "appleyWithoutRoot=true"
// in a settings file only managers can change. Write: managers only.
enum class Right { Read, Apply, Write, None };

struct CommandInfo {
  uint32_t code;
  int min_len; // request bytes needed, code included
  Right right;
  void (*handler)(const char *, int, char *, int *);
  bool onscreen_stop; // run "onscreen_lm.sh stop" first
};

// min_len counts the four code bytes, so 4 means a bare code. CMD_NOOP has no handler: it passes
// every check and nothing is written to the reply.
const CommandInfo kCommands[] = {
    {CMD_GETPLIST, 4, Right::Read, do_process_getplist, false},
    {CMD_GETPSTATUS, REQ_NAME, Right::Read, do_process_getpstatus, false},
    {CMD_GETPLIST_WL, 4, Right::Read, do_process_getplist_wl, false},
    {CMD_SAVEPFILE, REQ_SAVEPFILE, Right::Write, do_process_savepfile, false},
    {CMD_GETPFILE, REQ_NAME, Right::Read, do_process_getpfile, false},
    {CMD_DELPFILE, REQ_NAME, Right::Write, do_process_delpfile, false},
    {CMD_APPLYPFILE, REQ_NAME, Right::Apply, do_process_applypfile, true},
    {CMD_STOPPFILE, REQ_NAME, Right::Apply, do_process_stoppfile, true},
    {CMD_FINDWL, 4, Right::Read, do_process_findwl, false},
    {CMD_CONNECT_WIRELESS, 4 + static_cast<int>(sizeof(AccessPointEntry)), Right::Apply,
     do_process_connect_wireless, false},
    {CMD_GETWL_PSWITCH, 4, Right::Read, do_process_getwl_pswitch, false},
    {CMD_SAVEWL_PSWITCH, 4 + static_cast<int>(sizeof(WirelessSwitchList)), Right::Write,
     do_process_savewl_pswitch, false},
    {CMD_GETETH_PSWITCH, 4, Right::Read, do_process_geteth_pswitch, false},
    {CMD_SAVEETH_PSWITCH, 4 + static_cast<int>(sizeof(EthernetSwitchList)), Right::Write,
     do_process_saveeth_pswitch, false},
    {CMD_GET_MAC_INFO, REQ_NAME, Right::Read, do_process_get_mac_info, false},
    {CMD_SAVE_MAC_INFO, REQ_NAME + static_cast<int>(sizeof(MacInfo)), Right::Write,
     do_process_save_mac_info, false},
    {CMD_ENABLE_WIRELESS, 4, Right::Write, do_process_enable_wireless, false},
    {CMD_DISABLE_WIRELESS, 4, Right::Write, do_process_disable_wireless, false},
    {CMD_NOOP, 4, Right::None, nullptr, false},
    {CMD_GETSYSPFILE, REQ_NAME, Right::Read, do_process_getsyspfile, false},
    {CMD_GET_WL_STATUS, 4, Right::Read, do_process_get_wl_status, false},
    {CMD_ROOT_ACTION, REQ_ROOT_ACTION, Right::Write, do_process_root_action, false},
};

// May a caller who is not a manager do this? why: the reason for the log
// line when the setting was there but could not be trusted.
bool allowed_to_others(Right right, std::string &why) {
  // Read and None pass for anyone, and Write never passes. Apply passes only when the setting
  // reads exactly "true" and the file is trusted. why is set only in that last refusal.
  if (right == Right::Read || right == Right::None) return true;
  if (right != Right::Apply) return false;
  const std::string path = lm_path(LM_SETTING_FILE);
  auto v = setting_read(path, KEY_APPLY_WITHOUT_ROOT, SettingFlavour::Daemon);
  if (!v || *v != "true") return false;
  if (lm_settings_file_trusted(path)) return true;
  why = "refused (appleyWithoutRoot=true ignored: the settings file can be changed by others "
        "than root and the managers):";
  return false;
}

} // namespace

// Codes whose handlers only read state give true. Any other code, or a request shorter than four
// bytes, gives false.
bool lm_quick_request(const char *req, int reqlen) {
  if (!req || reqlen < 4) return false;
  uint32_t code;
  memcpy(&code, req, 4);
  switch (code) {
  case CMD_GETPLIST:
  case CMD_GETPSTATUS:
  case CMD_GETPLIST_WL:
  case CMD_GETPFILE:
  case CMD_GETWL_PSWITCH:
  case CMD_GETETH_PSWITCH:
  case CMD_GET_MAC_INFO:
    return true;
  default:
    return false;
  }
}

void ProcessCmd(const char *req, int reqlen, char *reply, int *replysize, const PeerInfo &peer) {
  // Without replysize no answer can be given, so the request is dropped.
  if (!replysize) return;
  if (!req || reqlen < 4) {
    lm_answer(reply, replysize, ST_FAILED, RS_STATUS);
    return;
  }
  uint32_t code;
  memcpy(&code, req, 4);
  dprintf("cmd:%x\n", code);
  const CommandInfo *info = nullptr;
  // manager is set only when the rights check is reached, and it is then handed to the handler
  // through t_request_manager.
  bool manager = false;
  uint32_t retry_s = 0;
  std::string why;
  // A code with no entry gets a reply size of 0 and no status word.
  for (const auto &c : kCommands)
    if (c.code == code) info = &c;
  if (!info) {
    *replysize = 0;
  } else if (reqlen < info->min_len) {
    lm_log_refusal(peer.uid, code, "too short:");
    lm_answer(reply, replysize, ST_FAILED, RS_STATUS);
  } else if (!(manager = lm_is_manager(peer.uid, peer.gid, peer.groups)) &&
             !allowed_to_others(info->right, why)) {
    lm_log_refusal(peer.uid, code, why.empty() ? nullptr : why.c_str());
    lm_answer(reply, replysize, ST_NOT_ALLOWED, RS_STATUS);
  } else if (lm_is_expensive(code) &&
             !lm_expensive_allowed(peer.uid, LimitClock::now(), &retry_s)) {
    // A user's loop of scans or applies must not keep everyone else out.
    // Told apart from a refusal of rights: the caller may, but later.
    lm_log_refusal(peer.uid, code, "too frequent:");
    // Managers pass through this limit too. The reply carries retry_s right after the status word.
    lm_answer_payload(reply, replysize, ST_BUSY, &retry_s, sizeof retry_s, RS_STATUS);
  } else if (info->handler) {
    // The on-screen display script: nothing here depends on what it does,
    // so the command does not wait for it.
    if (info->onscreen_stop) (void)execCmdDetached(lm_path_word(LM_ONSCREEN_SCRIPT) + " stop");
    // Copy the payload into a buffer of the command's full size so that a
    // request without its trailing pad bytes is read safely.
    thread_local char payload[LM_REPLY_BUF];
    int plen = reqlen - 4;
    // plen is capped at the buffer size. Bytes past the request stay zero, so a short request
    // reads as zero-padded.
    if (plen > static_cast<int>(sizeof payload)) plen = sizeof payload;
    memset(payload, 0, sizeof payload);
    memcpy(payload, req + 4, static_cast<size_t>(plen));
    // The caller's identity is set only for the handler call and is reset to uid 0 and manager
    // true afterwards.
    t_request_uid = peer.uid;
    t_request_manager = manager;
    info->handler(payload, plen, reply, replysize);
    t_request_uid = 0;
    t_request_manager = true;
  }
  dprintf("returned from process CMD, total size: %d, package size:%d\n", LM_REPLY_BUF,
          *replysize);
}
