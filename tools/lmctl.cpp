// lmctl: the command-line client of locd, for scripts, administrators and
// people over ssh. Its verbs, options and exit statuses are described once,
// in lmctl_doc.cpp; the help texts, the manual page and the completion are
// made from there.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "lmctl_client.h"
#include "lmctl_doc.h"
#include "lmctl_fields.h"
#include "lmctl_format.h"

#ifndef LM_VERSION_TEXT
#define LM_VERSION_TEXT "unknown"
#endif

namespace {

// Reads such as list, show, status and the switching lists use this as their default wait, unless
// --wait overrides it.
constexpr int kWaitRead = 5;     // reads: the daemon answers at once unless busy
constexpr int kWaitApply = 120;  // apply, stop, connect: DHCP alone may take ~50 s
// Scans take their default wait from LM_WAIT_LONG; like every default here, it applies only when
// --wait was not given.
constexpr int kWaitScan = LM_WAIT_LONG;

// Settings that main fills from both the global options and the verb's options; the verbs,
// progress_view and wait_for read them through g_opt.
struct Options {
  OutMode out = OutMode::Text;
  int wait = -1; // -1: the verb's default
  bool quiet = false, progress = false;
  std::string lock;
};
Options g_opt;
// The verb's name, set by main only once the verb is known; while the global options are parsed it
// is still empty, and usage_error uses that to choose which help hint to print.
const char *g_verb = "";

// Writes the message to stderr and returns LMX_USAGE, so callers can return its value directly as
// the exit status.
int usage_error(const std::string &msg) {
  fprintf(stderr, "lmctl: %s\n", msg.c_str());
  if (*g_verb) fprintf(stderr, "Try 'lmctl %s --help'.\n", g_verb);
  else fprintf(stderr, "Try 'lmctl --help'.\n");
  return LMX_USAGE;
}

// Prefixes the message with the verb and passes the code through unchanged, so "return error(...)"
// both reports and ends a verb.
int error(int code, const std::string &msg) {
  fprintf(stderr, "lmctl: %s: %s\n", g_verb, msg.c_str());
  return code;
}

int g_last_wait = 0; // of the last request, for the time-out message
// Besides choosing the wait, this stores it in g_last_wait, which the time-out message in fail
// reads. For that text to be right, a request must get its wait through this call. For example,
// with --wait 30 every request waits 30 s; without it, apply waits kWaitApply and list waits
// kWaitRead.
int wait_for(int dflt) { return g_last_wait = g_opt.wait >= 0 ? g_opt.wait : dflt; }

// A status that is not "ok", told in words; `what` names the object.
int fail(uint32_t st, const std::string &what = "") {
  // A std::string copy, so the comparisons below compare text, not pointers.
  const std::string verb = g_verb;
  // Client-side statuses (CL_...) and the daemon's statuses each map to their own exit code here.
  // Anything unlisted, ST_FAILED included, falls through to LMX_FAILED and is reported with the
  // daemon's status text.
  switch (st) {
  case CL_NOT_RUNNING:
    return error(LMX_NOT_RUNNING, "locd is not running (nothing listens on " + client_socket() +
                                      "); start it with: systemctl start locd");
  case ST_TIMEOUT: {
    // g_last_wait holds the wait of the most recent request made through wait_for, which is the
    // one that timed out.
    std::string m = "locd did not answer within " + std::to_string(g_last_wait) + " s";
    // For these verbs the daemon may have started changing the network before the wait ran out, so
    // the message points to status rather than suggesting a plain retry.
    if (verb == "apply" || verb == "stop" || verb == "connect")
      m += "; it may still be working (see lmctl status), or wait longer with --wait";
    else
      m += " (it may be busy with an apply; try again, or wait longer with --wait)";
    return error(LMX_TIMEOUT, m);
  }
  case CL_NO_ACCESS:
    return error(LMX_FAILED, "cannot reach locd: permission denied on " + client_socket());
  case CL_NO_REPLY:
    return error(LMX_FAILED, "locd gave no answer to this request (is it an older locd?)");
  case ST_NOT_ALLOWED:
    if (verb == "apply" || verb == "stop" || verb == "connect")
      return error(LMX_NOT_ALLOWED, "not allowed: only root and members of the group lumetra may "
                                    "apply or stop profiles here");
    if (verb == "radio")
      return error(LMX_NOT_ALLOWED, "not allowed: only root and members of the group lumetra may "
                                    "switch the radio");
    return error(LMX_NOT_ALLOWED,
                 "not allowed: only root and members of the group lumetra may change location profiles");
  // The wording, including how long the daemon has been busy, comes from lm_busy_text and
  // client_busy_seconds.
  case ST_BUSY: return error(LMX_BUSY, lm_busy_text(client_busy_seconds()));
  case ST_NO_PROFILE: return error(LMX_NO_PROFILE, "no such profile: " + what);
  default: break;
  }
  // Example: with what set to "office", the message reads: locd reports "<status text>" for
  // office.
  return error(LMX_FAILED, std::string("locd reports \"") + lm_status_text(st) + "\"" +
                               (what.empty() ? "" : " for " + what));
}

// Names given on the command line: what the daemon can hold.
bool name_ok(const std::string &name, std::string &err, bool strict) {
  // The comma expression stores the message in err and makes the function return false in one
  // statement; the same pattern recurs below.
  if (lm_blank(name)) return err = "a profile name may not be empty", false;
  // Names of LM_NAME_LEN bytes or more are refused here, before any request is sent.
  if (name.size() >= LM_NAME_LEN) return err = "a profile name has at most 127 bytes", false;
  // main calls this non-strictly for names of existing profiles, so a stored profile with an odd
  // name can still be shown or deleted. make, capture and save pass strict, so a new record must
  // also pass lm_valid_profile_name.
  if (strict && !lm_valid_profile_name(name))
    return err = "invalid profile name '" + name + "' (no '/', no control characters, not . or ..)", false;
  return true;
}

// The profile list; 0 or a failure status.
uint32_t get_list(ProfileList &l) {
  // The reply is a four-byte status followed by the ProfileList. It is static, so it lives for the
  // whole run rather than on the stack.
  static char reply[4 + sizeof(ProfileList)];
  uint32_t st = client_request(CMD_GETPLIST, nullptr, 0, reply, sizeof reply, wait_for(kWaitRead));
  // l is written only on success; on any failure its old contents stay.
  if (st == ST_OK) memcpy(&l, reply + 4, sizeof l);
  return st;
}

// ST_OK when the profile exists, ST_NO_PROFILE when not, else the failure.
uint32_t exists(const std::string &name) {
  static ProfileList l;
  uint32_t st = get_list(l);
  if (st != ST_OK) return st;
  // The daemon's Count is clamped to LM_MAX_PROFILES, so a larger count cannot index past entries.
  // Names are compared with lm_name_eq.
  for (int i = 0; i < std::min<int>(l.Count, LM_MAX_PROFILES); ++i)
    if (lm_name_eq(l.entries[i].ProfileName, name)) return ST_OK;
  return ST_NO_PROFILE;
}

// Fetches one profile record by name, using the same status-plus-record reply layout as get_list.
uint32_t get_profile(const std::string &name, LocationProfile &p) {
  static char reply[4 + sizeof(LocationProfile)];
  uint32_t st = client_name_request(CMD_GETPFILE, name, reply, sizeof reply, wait_for(kWaitRead));
  if (st == ST_FAILED) return ST_NO_PROFILE; // getpfile fails only for an unknown name
  if (st == ST_OK) memcpy(&p, reply + 4, sizeof p);
  return st;
}

// Sends the whole record, and the reply carries only a status. do_make, do_modify, do_capture,
// do_save and do_forget all use it; callers that must not replace a record check with exists
// first.
uint32_t save_profile(const LocationProfile &p) {
  char reply[4];
  return client_request(CMD_SAVEPFILE, &p, sizeof p, reply, sizeof reply, wait_for(kWaitRead));
}

// Flushing here lets a write error, such as a closed pipe, surface as LMX_FAILED instead of being
// lost at exit.
int print(const std::string &s) {
  if (fputs(s.c_str(), stdout) < 0 || fflush(stdout) != 0)
    return error(LMX_FAILED, std::string("cannot write the output: ") + strerror(errno));
  return LMX_OK;
}

// The local date as YYYY-MM-DD, for example 2024-03-05. make stamps it as the saved date of each
// MAC given with --mac.
std::string today() {
  time_t t = time(nullptr);
  tm tmv{};
  localtime_r(&t, &tmv);
  char b[16];
  strftime(b, sizeof b, "%Y-%m-%d", &tmv);
  return b;
}

// ---------------------------------------------------------------- verbs

struct Args {
  // Positional arguments after the verb, with the verb itself excluded; main collects them after
  // getopt has moved them behind the options.
  std::vector<std::string> pos;
  // verb options
  bool save = false, wireless = false;
  std::string output, profile;
  // Options such as --link or --dns become "link=VALUE" strings in legacy. do_make places them
  // ahead of the positional FIELD=VALUE arguments before calling lm_apply_fields.
  std::vector<std::string> macs, legacy; // make's --mac and older options as fields
};

int do_list(const Args &) {
  static ProfileList l;
  uint32_t st = get_list(l);
  if (st != ST_OK) return fail(st);
  return print(format_list(l, g_opt.out));
}

int do_show(const Args &a) {
  static LocationProfile p;
  uint32_t st = get_profile(a.pos[0], p);
  if (st != ST_OK) return fail(st, a.pos[0]);
  return print(format_profile(p, g_opt.out));
}

// Without a name, the current profile is learned from the list first. An empty CurrentProfile
// means nothing is applied, and the answer depends on the output mode.
int do_status(const Args &a) {
  std::string name = a.pos.empty() ? "" : a.pos[0];
  if (name.empty()) {
    static ProfileList l;
    uint32_t st = get_list(l);
    if (st != ST_OK) return fail(st);
    name = lm_get_text(l.CurrentProfile);
    if (name.empty()) {
      if (g_opt.out == OutMode::Json) return print("{\"profile\":null}\n");
      if (g_opt.out == OutMode::Text) return print("no profile is applied\n");
      // Terse mode prints nothing in that case and still exits with LMX_OK.
      return LMX_OK;
    }
  }
  static char reply[4 + sizeof(ProfileStatus)];
  uint32_t st = client_name_request(CMD_GETPSTATUS, name, reply, sizeof reply, wait_for(kWaitRead));
  if (st != ST_OK) return fail(st, name);
  static ProfileStatus ps;
  memcpy(&ps, reply + 4, sizeof ps);
  // For an unknown name the daemon answers with another profile's status.
  if (!lm_name_eq(ps.profile.ProfileName, name)) return fail(ST_NO_PROFILE, name);
  return print(format_status(ps, g_opt.out));
}

// Why an apply failed, when its steps did not say.
std::string no_step_reason(const std::string &name) {
  static char reply[4 + sizeof(ProfileStatus)];
  if (client_name_request(CMD_GETPSTATUS, name, reply, sizeof reply, kWaitRead) != ST_OK) return "";
  static ProfileStatus ps;
  memcpy(&ps, reply + 4, sizeof ps);
  // An AdapterIndex of 16 or more falls back to adapter 0.
  int a = ps.AdapterIndex < 16 ? ps.AdapterIndex : 0;
  // A nonzero adapter Status gives no explanation; only Status 0 leads to the "no link" text
  // below.
  if (ps.adapters[a].Status != 0) return "";
  std::string ifname = lm_get_text(ps.adapters[a].Interface);
  // Index 1 is worded as the wireless adapter, and any other index as Ethernet.
  return a == 1 ? " (the wireless adapter " + ifname + " has no link, or its radio is off)"
                : " (the Ethernet adapter " + ifname + " has no link: is the cable plugged in?)";
}

// Progress shows unless --quiet is given, and then only with --progress or when stderr is a
// terminal. For example, with stderr redirected to a file, progress stays hidden unless --progress
// is also given.
ProgressView progress_view(const std::string &name) {
  ProgressView v;
  v.terminal = isatty(2);
  v.show = !g_opt.quiet && (g_opt.progress || v.terminal);
  v.name = name;
  return v;
}

// Report the end of an apply (or a connection through a profile).
int apply_result(uint32_t st, const std::string &name, const ApplyProgress &last) {
  // Only ST_FAILED counts as a failed apply. Statuses such as time-out or busy go through fail,
  // with its own exit codes.
  if (st == ST_OK) return LMX_OK;
  if (st != ST_FAILED) return fail(st, name);
  std::string failed_step;
  // At most the first six steps are examined, within StepCount. If several are marked failed, the
  // last one found names the failure.
  for (int i = 0; i < std::min<int>(last.StepCount, 6); ++i)
    if (last.Steps[i].state == STEP_FAILED) failed_step = lm_step_text(last.Steps[i].id);
  // An empty name means a connection where no profile was identified, so the message speaks of
  // "the connection".
  std::string label = name.empty() ? std::string("the connection") : "apply of " + name;
  if (!failed_step.empty()) return error(LMX_APPLY_FAILED, label + " failed at: " + failed_step);
  return error(LMX_APPLY_FAILED, label + " failed" + (name.empty() ? "" : no_step_reason(name)));
}

int do_apply(const Args &a) {
  const std::string &name = a.pos[0];
  // Checking existence first means an unknown name gets "no such profile" before any progress line
  // is printed.
  uint32_t st = exists(name);
  if (st != ST_OK) return fail(st, name);
  // progress_start and progress_finish bracket the blocking request. progress_finish returns the
  // last progress report, which apply_result reads for the failed step.
  progress_start(progress_view(name));
  char reply[4];
  st = client_name_request(CMD_APPLYPFILE, name, reply, sizeof reply, wait_for(kWaitApply));
  ApplyProgress last = progress_finish();
  return apply_result(st, name, last);
}

int do_stop(const Args &a) {
  const std::string &name = a.pos[0];
  // Stopping an unknown name would still suspend automatic switching.
  uint32_t st = exists(name);
  if (st != ST_OK) return fail(st, name);
  ProgressView v = progress_view(name);
  // On a terminal the line stays open, and " done" or " failed" is appended below; otherwise the
  // line ends at once.
  if (v.show) fprintf(stderr, "Stopping %s ...%s", name.c_str(), v.terminal ? "" : "\n");
  char reply[4];
  st = client_name_request(CMD_STOPPFILE, name, reply, sizeof reply, wait_for(kWaitApply));
  if (v.show && v.terminal) fprintf(stderr, " %s\n", st == ST_OK ? "done" : "failed");
  if (st == ST_OK) return LMX_OK;
  if (st == ST_FAILED) return error(LMX_APPLY_FAILED, "stop of " + name + " failed");
  return fail(st, name);
}

int do_connect(const Args &a) {
  // The flow is: scan, find the SSID among the access points in range, check --profile if given,
  // and send the scanned entry. If the daemon answers that several profiles know the network, the
  // chosen profile is applied by name.
  const std::string &ssid = a.pos[0];
  static char sreply[4 + sizeof(AccessPointList)];
  // The scan uses kWaitScan by default. A ST_FAILED answer is read as having nothing to scan with.
  uint32_t st = client_request(CMD_FINDWL, nullptr, 0, sreply, sizeof sreply, wait_for(kWaitScan));
  if (st == ST_FAILED) return error(LMX_APPLY_FAILED, "no wireless link to scan with (no adapter, or the radio is off)");
  if (st != ST_OK) return fail(st);
  static AccessPointList aps;
  memcpy(&aps, sreply + 4, sizeof aps);
  const AccessPointEntry *entry = nullptr;
  // Matching uses lm_name_eq, and the first entry with that ESSID is used.
  for (int i = 0; i < std::min<int>(aps.Count, LM_MAX_APS) && !entry; ++i)
    if (lm_name_eq(aps.entries[i].Essid, ssid)) entry = &aps.entries[i];
  if (!entry) return error(LMX_APPLY_FAILED, "no wireless network named '" + ssid + "' is in range (see lmctl scan)");
  if (!a.profile.empty()) {
    uint32_t e = exists(a.profile);
    if (e != ST_OK) return fail(e, a.profile);
  }
  // The request is the scanned entry followed by one zero byte.
  char req[sizeof(AccessPointEntry) + 1] = {};
  memcpy(req, entry, sizeof *entry);
  static char reply[4 + sizeof(MultiProfileList)];
  progress_start(progress_view(""));
  st = client_request(CMD_CONNECT_WIRELESS, req, sizeof req, reply, sizeof reply, wait_for(kWaitApply));
  std::string used;
  // ST_MULTI_PROFILES carries the names of the profiles that know this network. The client then
  // applies one itself with CMD_APPLYPFILE, and st becomes that apply's status.
  if (st == ST_MULTI_PROFILES) {
    static MultiProfileList ml;
    memcpy(&ml, reply + 4, sizeof ml);
    std::vector<std::string> names;
    for (int i = 0; i < std::min<int>(ml.Count, LM_MAX_PROFILES); ++i)
      names.push_back(lm_get_text(ml.names[i], sizeof ml.names[i]));
    bool known = false;
    for (const auto &n : names) known |= n == a.profile;
    // Example: if "home" and "office" both know the SSID, no --profile gives LMX_CHOOSE with both
    // names listed, and --profile work gives LMX_NO_PROFILE with the same list.
    if (a.profile.empty() || !known) {
      // progress_finish is called before the error so the progress display ends ahead of the
      // message.
      progress_finish();
      std::string list;
      for (const auto &n : names) list += "\n  " + n;
      if (!a.profile.empty())
        return error(LMX_NO_PROFILE, "profile " + a.profile + " does not know '" + ssid +
                                         "'; these do:" + list);
      return error(LMX_CHOOSE, "several profiles know '" + ssid + "'; choose one with --profile:" + list);
    }
    char areply[4];
    used = a.profile;
    st = client_name_request(CMD_APPLYPFILE, a.profile, areply, sizeof areply, wait_for(kWaitApply));
  }
  ApplyProgress last = progress_finish();
  if (st == ST_NO_AP)
    return error(LMX_APPLY_FAILED, "no profile knows '" + ssid +
                                       "' and it is encrypted: make one first, e.g. lmctl make NAME "
                                       "link=wireless ssid=... security=wpa2-psk --save");
  // Without an explicit profile, the name comes from the daemon's last progress report; it may be
  // empty.
  if (used.empty()) used = lm_get_text(last.ProfileName);
  return apply_result(st, used.empty() ? "" : used, last);
}

int do_scan(const Args &) {
  static char reply[4 + sizeof(AccessPointList)];
  uint32_t st = client_request(CMD_FINDWL, nullptr, 0, reply, sizeof reply, wait_for(kWaitScan));
  if (st == ST_FAILED) return error(LMX_FAILED, "no wireless link to scan with (no adapter, or the radio is off)");
  if (st != ST_OK) return fail(st);
  static AccessPointList l;
  memcpy(&l, reply + 4, sizeof l);
  return print(format_scan(l, g_opt.out));
}

int do_radio(const Args &a) {
  const std::string &v = a.pos[0];
  if (v != "on" && v != "off") return usage_error("radio takes on or off");
  // The action travels as a raw uint32_t in the request body.
  uint32_t action = v == "on" ? RA_WIRELESS_ON : RA_WIRELESS_OFF;
  char reply[4];
  uint32_t st = client_request(CMD_ROOT_ACTION, &action, sizeof action, reply, sizeof reply, wait_for(kWaitRead));
  if (st != ST_OK) return fail(st);
  return LMX_OK;
}

// Where a new record goes: locd, a file, or standard output.
int emit_record(const LocationProfile &p, const Args &a) {
  const std::string name = lm_get_text(p.ProfileName);
  if (a.save) {
    // --save only creates: an existing name is refused and left for modify. A lookup failure other
    // than "no such profile" is reported through fail.
    uint32_t st = exists(name);
    if (st == ST_OK) return error(LMX_FAILED, "a profile named " + name + " exists; change it with lmctl modify");
    if (st != ST_NO_PROFILE) return fail(st);
    st = save_profile(p);
    if (st == ST_FAILED)
      return error(LMX_FAILED, "locd could not store " + name + " (64 profiles already, or the file could not be written)");
    return st == ST_OK ? LMX_OK : fail(st, name);
  }
  if (!a.output.empty()) {
    // The file gets mode 0600.
    if (lm_replace_file(a.output, &p, sizeof p, 0600) != 0)
      return error(LMX_FAILED, "cannot write " + a.output + ": " + strerror(errno));
    return LMX_OK;
  }
  // On a terminal the record is shown as text, with a hint that nothing was stored; the exit
  // status is print's.
  if (isatty(1)) {
    int rc = print(format_profile(p, OutMode::Text));
    fprintf(stderr, "lmctl: %s: not stored: add --save to store it in locd, or --output FILE\n", g_verb);
    return rc;
  }
  // The raw bytes are those do_get writes, and do_save accepts exactly sizeof(LocationProfile)
  // bytes, so "lmctl make ... > f" followed by "lmctl save f" stores the record.
  if (fwrite(&p, sizeof p, 1, stdout) != 1 || fflush(stdout) != 0)
    return error(LMX_FAILED, std::string("write failed: ") + strerror(errno));
  return LMX_OK;
}

// Starts from lm_new_profile with Ethernet and no security. It adds each --mac with today's date,
// then applies the option fields followed by the positional fields.
int do_make(const Args &a) {
  std::string err;
  const std::string &name = a.pos[0];
  if (!name_ok(name, err, true)) return usage_error(err);
  static LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_ETHERNET;
  p.SecurityMode = SEC_NONE;
  for (const std::string &m : a.macs) {
    std::string mac;
    if (!lm_normalize_mac(m, mac))
      return usage_error("not a MAC address: '" + m + "' (twelve hex digits, e.g. 00:1a:2b:3c:4d:5e)");
    // The check runs before writing, so once MacCount reaches LM_MAX_MACS the next --mac is
    // refused and MacEntries is never overrun.
    if (p.MacCount >= LM_MAX_MACS) return usage_error("a profile knows at most 32 networks");
    lm_set_text(p.MacEntries[p.MacCount].Mac, mac);
    lm_set_text(p.MacEntries[p.MacCount].SavedDate, today());
    ++p.MacCount;
  }
  std::vector<std::string> fields = a.legacy;
  // pos[0] is the profile name; everything after it is FIELD=VALUE.
  fields.insert(fields.end(), a.pos.begin() + 1, a.pos.end());
  if (!lm_apply_fields(p, fields, true, err)) return usage_error(err);
  return emit_record(p, a);
}

int do_modify(const Args &a) {
  const std::string &name = a.pos[0];
  // Checked before contacting the daemon, so "modify NAME" alone fails as a usage error.
  if (a.pos.size() < 2) return usage_error("modify needs at least one FIELD=VALUE");
  static LocationProfile p;
  uint32_t st = get_profile(name, p);
  if (st != ST_OK) return fail(st, name);
  std::string err;
  if (!lm_apply_fields(p, std::vector<std::string>(a.pos.begin() + 1, a.pos.end()), false, err))
    return usage_error(err);
  st = save_profile(p);
  if (st == ST_FAILED) return error(LMX_FAILED, "locd could not store " + name);
  return st == ST_OK ? LMX_OK : fail(st, name);
}

// Asks the daemon for the system's current settings of the "wl" or "eth" adapter, chosen by
// --wireless. It copies the addressing, DNS and a block of further fields into a fresh profile,
// then hands it to emit_record like make does.
int do_capture(const Args &a) {
  std::string err;
  const std::string &name = a.pos[0];
  if (!name_ok(name, err, true)) return usage_error(err);
  static char reply[4 + sizeof(LocationProfile)];
  uint32_t st = client_name_request(CMD_GETSYSPFILE, a.wireless ? "wl" : "eth", reply, sizeof reply,
                                    wait_for(kWaitRead));
  if (st != ST_OK) return fail(st);
  static LocationProfile sys, p;
  memcpy(&sys, reply + 4, sizeof sys);
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = a.wireless ? LINK_WIRELESS : LINK_ETHERNET;
  p.SecurityMode = SEC_NONE;
  p.UseDhcp = sys.UseDhcp;
  p.IpAddress = sys.IpAddress;
  p.SubnetMask = sys.SubnetMask;
  p.Gateway = sys.Gateway;
  // The counts are clamped to LM_MAX_DNS, while the arrays are copied whole, so the counts cannot
  // exceed what the arrays hold.
  p.DnsCount = std::min<uint8_t>(sys.DnsCount, LM_MAX_DNS);
  memcpy(p.DnsServers, sys.DnsServers, sizeof p.DnsServers);
  p.DnsSuffixCount = std::min<uint8_t>(sys.DnsSuffixCount, LM_MAX_DNS);
  memcpy(p.DnsSuffixes, sys.DnsSuffixes, sizeof p.DnsSuffixes);
  // A static system keeps its own servers; with DHCP they come with the lease.
  p.AutoDns = p.UseDhcp ? 1 : 0;
  // Copies every byte from UseHomePage up to but not including FirewallEnabled. This depends on
  // the member order in LocationProfile: moving a member across either bound changes what capture
  // copies.
  const size_t b0 = offsetof(LocationProfile, UseHomePage), b1 = offsetof(LocationProfile, FirewallEnabled);
  memcpy(reinterpret_cast<char *>(&p) + b0, reinterpret_cast<const char *>(&sys) + b0, b1 - b0);
  // Runs after the raw byte copy, so the fields copied as bytes go through lm_sanitize_profile as
  // well.
  lm_sanitize_profile(p);
  // The hint is printed only when the record goes to a terminal, since otherwise it would not be
  // seen next to the record.
  if (p.LinkType == LINK_WIRELESS && !p.Ssid[0] && !a.save && a.output.empty() && isatty(1))
    fprintf(stderr, "lmctl: capture: note: give the network's name with lmctl modify %s ssid=...\n", name.c_str());
  return emit_record(p, a);
}

int do_networks(const Args &a) {
  static char reply[4 + sizeof(MacInfo)];
  uint32_t st = client_name_request(CMD_GET_MAC_INFO, a.pos[0], reply, sizeof reply, wait_for(kWaitRead));
  // As with delete, a failed lookup is reported as an unknown profile.
  if (st == ST_FAILED) st = ST_NO_PROFILE;
  if (st != ST_OK) return fail(st, a.pos[0]);
  static MacInfo mi;
  memcpy(&mi, reply + 4, sizeof mi);
  return print(format_networks(mi, g_opt.out));
}

int do_forget(const Args &a) {
  const std::string &name = a.pos[0];
  std::string mac;
  if (!lm_normalize_mac(a.pos[1], mac))
    return usage_error("not a MAC address: '" + a.pos[1] + "' (twelve hex digits, e.g. 00:1a:2b:3c:4d:5e)");
  static char reply[4 + sizeof(MacInfo)];
  uint32_t st = client_name_request(CMD_GET_MAC_INFO, name, reply, sizeof reply, wait_for(kWaitRead));
  if (st == ST_FAILED) st = ST_NO_PROFILE;
  if (st != ST_OK) return fail(st, name);
  static MacInfo mi;
  memcpy(&mi, reply + 4, sizeof mi);
  int n = std::min<int>(mi.MacCount, LM_MAX_MACS), at = -1;
  // Both the argument and each stored MAC are normalized before comparing. Any spelling that
  // lm_normalize_mac accepts therefore matches, and stored entries it cannot normalize never
  // match.
  for (int i = 0; i < n && at < 0; ++i) {
    std::string m;
    if (lm_normalize_mac(lm_get_text(mi.MacEntries[i].Mac), m) && m == mac) at = i;
  }
  if (at < 0) return error(LMX_FAILED, name + " does not know the network " + mac + " (see lmctl networks " + name + ")");
  // Later entries shift down one place. For example, with n = 3 and at = 0, entries 1 and 2 move
  // to 0 and 1, and the old slot 2 is zeroed.
  std::copy(mi.MacEntries + at + 1, mi.MacEntries + n, mi.MacEntries + at);
  memset(&mi.MacEntries[n - 1], 0, sizeof mi.MacEntries[n - 1]);
  mi.MacCount = static_cast<uint8_t>(n - 1);
  // Request layout: a name field of LM_NAME_LEN bytes, the MacInfo, then three zero bytes; memset
  // clears the static buffer left by any earlier use.
  static char req[LM_NAME_LEN + sizeof(MacInfo) + 3];
  memset(req, 0, sizeof req);
  lm_set_text(req, LM_NAME_LEN, name);
  memcpy(req + LM_NAME_LEN, &mi, sizeof mi);
  char sreply[4];
  st = client_request(CMD_SAVE_MAC_INFO, req, sizeof req, sreply, sizeof sreply, wait_for(kWaitRead));
  if (st == ST_FAILED) st = ST_NO_PROFILE;
  if (st != ST_OK) return fail(st, name);
  // The daemon keeps MAC information in memory only; storing the profile
  // makes the change survive a restart.
  static LocationProfile p;
  // Re-reading and re-saving the profile persists the in-memory MAC change. If either step fails,
  // the exit status reports it even though the MAC was already removed in the daemon.
  st = get_profile(name, p);
  if (st == ST_OK) st = save_profile(p);
  if (st != ST_OK) return fail(st, name);
  return LMX_OK;
}

int do_switch_list(const Args &) {
  static char wreply[4 + sizeof(WirelessSwitchList)], ereply[4 + sizeof(EthernetSwitchList)];
  // The Ethernet list is requested only after the wireless one succeeds, so st reports the first
  // failure.
  uint32_t st = client_request(CMD_GETWL_PSWITCH, nullptr, 0, wreply, sizeof wreply, wait_for(kWaitRead));
  if (st == ST_OK)
    st = client_request(CMD_GETETH_PSWITCH, nullptr, 0, ereply, sizeof ereply, wait_for(kWaitRead));
  if (st != ST_OK) return fail(st);
  static WirelessSwitchList wl;
  static EthernetSwitchList eth;
  memcpy(&wl, wreply + 4, sizeof wl);
  memcpy(&eth, ereply + 4, sizeof eth);
  return print(format_switch(wl, eth, g_opt.out));
}

int do_switch_set(const Args &a) {
  if (a.pos.size() < 2 || (a.pos[0] != "ethernet" && a.pos[0] != "wireless") ||
      (a.pos[1] != "on" && a.pos[1] != "off"))
    return usage_error("switch-set takes ethernet|wireless on|off [NAME...]");
  const bool wl = a.pos[0] == "wireless", on = a.pos[1] == "on";
  const std::vector<std::string> names(a.pos.begin() + 2, a.pos.end());
  // Fetch the list, check the names, set its flag and marks, store it back
  // (the request carries the list and two pad bytes).
  auto update = [&](auto list, uint32_t get, uint32_t save) -> int {
    // Being static inside a generic lambda, each list type gets its own buffer.
    static char reply[4 + sizeof list];
    uint32_t st = client_request(get, nullptr, 0, reply, sizeof reply, wait_for(kWaitRead));
    if (st != ST_OK) return fail(st);
    memcpy(&list, reply + 4, sizeof list);
    const int n = std::min<int>(list.Count, LM_MAX_PROFILES);
    for (const auto &want : names) {
      bool found = false;
      for (int i = 0; i < n; ++i) found |= lm_name_eq(list.entries[i].ProfileName, want);
      if (!found)
        return error(LMX_NO_PROFILE, "no entry named '" + want + "' in the " + a.pos[0] +
                                         " switching list (see lmctl switch-list); nothing changed");
    }
    list.Enabled = on;
    for (int i = 0; i < n; ++i) {
      // With no names, every entry is included; with names, only those are included and all others
      // are excluded. For example, "switch-set wireless on home" includes home and turns off every
      // other wireless entry.
      bool inc = names.empty();
      for (const auto &want : names) inc |= lm_name_eq(list.entries[i].ProfileName, want);
      list.entries[i].Included = inc;
    }
    static char req[sizeof list + 2];
    memset(req, 0, sizeof req);
    memcpy(req, &list, sizeof list);
    char sreply[4];
    st = client_request(save, req, sizeof req, sreply, sizeof sreply, wait_for(kWaitRead));
    return st == ST_OK ? LMX_OK : fail(st);
  };
  return wl ? update(WirelessSwitchList{}, CMD_GETWL_PSWITCH, CMD_SAVEWL_PSWITCH)
            : update(EthernetSwitchList{}, CMD_GETETH_PSWITCH, CMD_SAVEETH_PSWITCH);
}

// The record comes from a file, or from standard input when the argument is "-". It is stored
// without the existence check that make --save does.
int do_save(const Args &a) {
  const std::string &file = a.pos[0];
  std::string data;
  if (file == "-") {
    data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (lm_read_file(file, data) != 0) {
    return error(LMX_FAILED, "cannot read " + file + ": " + strerror(errno));
  }
  // Only an exact size is accepted. For example, a 10-byte file is rejected with both byte counts
  // in the message.
  if (data.size() != sizeof(LocationProfile))
    return error(LMX_FAILED, (file == "-" ? std::string("standard input") : file) + " holds " +
                                 std::to_string(data.size()) + " bytes; a profile record is " +
                                 std::to_string(sizeof(LocationProfile)));
  static LocationProfile p;
  memcpy(&p, data.data(), sizeof p);
  std::string err, name = lm_get_text(p.ProfileName);
  // A record read from a file passes the same strict name rule as make before being sent.
  if (!name_ok(name, err, true)) return error(LMX_FAILED, "the record's " + err);
  uint32_t st = save_profile(p);
  if (st == ST_FAILED)
    return error(LMX_FAILED, "locd could not store " + name + " (64 profiles already, or the file could not be written)");
  return st == ST_OK ? LMX_OK : fail(st, name);
}

int do_get(const Args &a) {
  static LocationProfile p;
  // The check comes before the request, so nothing is fetched when stdout is a terminal.
  if (isatty(1)) return error(LMX_FAILED, "refusing to write a binary record to a terminal");
  uint32_t st = get_profile(a.pos[0], p);
  if (st != ST_OK) return fail(st, a.pos[0]);
  if (fwrite(&p, sizeof p, 1, stdout) != 1 || fflush(stdout) != 0)
    return error(LMX_FAILED, std::string("write failed: ") + strerror(errno));
  return LMX_OK;
}

int do_delete(const Args &a) {
  char reply[4];
  uint32_t st = client_name_request(CMD_DELPFILE, a.pos[0], reply, sizeof reply, wait_for(kWaitRead));
  if (st == ST_FAILED) st = ST_NO_PROFILE; // delpfile fails only for an unknown name
  return st == ST_OK ? LMX_OK : fail(st, a.pos[0]);
}

// One entry per verb. main needs a match both here and in the documentation table from
// lmctl_find_verb before a verb runs.
struct VerbImpl {
  const char *name;
  int (*run)(const Args &);
  // SIZE_MAX means no upper limit on arguments.
  size_t min_args, max_args; // positional arguments
  bool name_arg;             // the first argument is a profile name
};

const VerbImpl kImpl[] = {
    {"list", do_list, 0, 0, false},          {"show", do_show, 1, 1, true},
    {"status", do_status, 0, 1, true},       {"apply", do_apply, 1, 1, true},
    {"stop", do_stop, 1, 1, true},           {"connect", do_connect, 1, 1, false},
    {"scan", do_scan, 0, 0, false},          {"radio", do_radio, 1, 1, false},
    {"make", do_make, 1, SIZE_MAX, false},   {"modify", do_modify, 1, SIZE_MAX, true},
    {"capture", do_capture, 1, 1, false},    {"networks", do_networks, 1, 1, true},
    {"forget", do_forget, 2, 2, true},       {"switch-list", do_switch_list, 0, 0, false},
    {"switch-set", do_switch_set, 2, SIZE_MAX, false},
    {"save", do_save, 1, 1, false},          {"get", do_get, 1, 1, true},
    {"delete", do_delete, 1, 1, true},
};

// getopt_long tables from option descriptions.
struct GetoptTable {
  // The optstring, starting with the prefix given by the caller.
  std::string shorts;
  std::vector<option> longs;
  // The global table uses the prefix "+:". '+' stops at the first non-option, the verb; ':' makes
  // a missing value return ':' instead of '?'. The verb table uses ":" alone, so its options may
  // come anywhere after the verb.
  GetoptTable(const std::vector<OptDoc> &opts, const char *prefix) : shorts(prefix) {
    for (const OptDoc &o : opts) {
      // Options without a short letter get 0x100 plus their index, outside the range of char
      // letters, so they never clash with one; long_name maps the value back.
      int val = o.shrt ? o.shrt : 0x100 + static_cast<int>(longs.size());
      longs.push_back({o.lng, o.arg ? required_argument : no_argument, nullptr, val});
      if (o.shrt) shorts += std::string(1, o.shrt) + (o.arg ? ":" : "");
    }
    // getopt_long needs an all-zero entry to end the array.
    longs.push_back({nullptr, 0, nullptr, 0});
  }
  // Returns "" for a value that is not in the table.
  const char *long_name(int val) const {
    for (const option &o : longs)
      if (o.name && o.val == val) return o.name;
    return "";
  }
};

// The whole string must be decimal, from 0 to 86400. For example, "30" gives 30, while "30s", "",
// "-1" and "99999" are refused.
bool parse_wait(const char *s, int &out) {
  char *end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || !*s || *end || v < 0 || v > 86400) return false;
  out = static_cast<int>(v);
  return true;
}

// An option that both the global and the verb tables may carry.
bool common_option(const std::string &lng, const char *arg, int &rc) {
  // The output mode set last wins, so "--json --terse" gives terse.
  if (lng == "json") g_opt.out = OutMode::Json;
  else if (lng == "terse") g_opt.out = OutMode::Terse;
  else if (lng == "quiet") g_opt.quiet = true;
  else if (lng == "progress") g_opt.progress = true;
  else if (lng == "wait") {
    if (!parse_wait(arg, g_opt.wait)) rc = usage_error(std::string("--wait takes a number of seconds, not '") + arg + "'");
  } else return false;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // opterr = 0 silences getopt's own messages; the error cases below print lmctl's wording
  // instead.
  opterr = 0;
  GetoptTable global(lmctl_global_options(), "+:");
  int c, idx = 0;
  while ((c = getopt_long(argc, argv, global.shorts.c_str(), global.longs.data(), &idx)) != -1) {
    if (c == '?') {
      // A nonzero optopt names an unknown short letter. Otherwise the unknown long option is taken
      // from argv[optind - 1].
      std::string bad = optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      return usage_error("unknown option " + bad);
    }
    if (c == ':') return usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
    // -h and -V are mapped to their long names directly; every other value is looked up in the
    // table.
    const std::string lng = c == 'h' ? "help" : c == 'V' ? "version" : global.long_name(c);
    int rc = -1;
    if (lng == "help") return fputs(lmctl_usage().c_str(), stdout) < 0 ? LMX_FAILED : LMX_OK;
    if (lng == "version") {
      printf("lmctl (Lumetra) %s\n", LM_VERSION_TEXT);
      return LMX_OK;
    }
    // The --lock value replaces the default lock path that client_init gets below.
    if (lng == "lock") g_opt.lock = optarg;
    else if (!common_option(lng, optarg, rc)) return usage_error("unknown option " + lng);
    if (rc >= 0) return rc;
  }
  if (optind >= argc) return usage_error("no verb given");
  const std::string verb = argv[optind];
  const VerbDoc *doc = lmctl_find_verb(verb);
  const VerbImpl *impl = nullptr;
  for (const VerbImpl &v : kImpl)
    if (verb == v.name) impl = &v;
  if (!doc || !impl) return usage_error("unknown verb '" + verb + "'");
  // From here on, messages name the verb as its documentation spells it.
  g_verb = doc->name;

  // The verb's own options, anywhere after it; "--" ends them.
  int vargc = argc - optind;
  // vargv[0] is the verb itself, which getopt_long skips as if it were the program name.
  char **vargv = argv + optind;
  GetoptTable vt(doc->options, ":");
  Args a;
  // Setting optind to 0 makes GNU getopt reset fully, including its permutation state. Otherwise
  // parsing would resume from the global pass's position.
  optind = 0; // start over (GNU getopt)
  while ((c = getopt_long(vargc, vargv, vt.shorts.c_str(), vt.longs.data(), &idx)) != -1) {
    if (c == '?') {
      std::string bad = optopt ? std::string("-") + static_cast<char>(optopt) : std::string(vargv[optind - 1]);
      return usage_error("unknown option " + bad + " for " + verb);
    }
    if (c == ':') return usage_error(std::string("option ") + vargv[optind - 1] + " needs a value");
    std::string lng;
    // A short letter is resolved to its long name through the verb's documentation; long-only
    // options are resolved through the table.
    for (const OptDoc &o : doc->options)
      if (o.shrt && o.shrt == c) lng = o.lng;
    if (lng.empty()) lng = vt.long_name(c);
    int rc = -1;
    if (lng == "help") return fputs(lmctl_verb_help(*doc).c_str(), stdout) < 0 ? LMX_FAILED : LMX_OK;
    if (common_option(lng, optarg, rc)) {
      if (rc >= 0) return rc;
    } else if (lng == "save") a.save = true;
    else if (lng == "output") a.output = optarg;
    else if (lng == "wireless") a.wireless = true;
    else if (lng == "profile") a.profile = optarg;
    else if (lng == "mac") a.macs.push_back(optarg);
    else if (lng == "firewall") a.legacy.push_back("firewall=on");
    else a.legacy.push_back(lng + "=" + optarg); // link, dns, search, ssid, vpn
  }
  // GNU getopt has moved the positional arguments behind the options, so they are vargv[optind]
  // onward, and anything after "--" stays positional.
  for (int i = optind; i < vargc; ++i) a.pos.push_back(vargv[i]);
  if (a.pos.size() < impl->min_args || a.pos.size() > impl->max_args)
    return usage_error(a.pos.size() < impl->min_args ? "missing argument: lmctl " + verb + " " + doc->args
                                                      : "too many arguments for " + verb);
  if (a.save && !a.output.empty()) return usage_error("--save and --output exclude each other");
  std::string err;
  // The non-strict check: length and emptiness only, for verbs whose first argument names a
  // profile.
  if (impl->name_arg && !a.pos.empty() && !name_ok(a.pos[0], err, false)) return usage_error(err);

  // No request can be sent before this call, so every option and argument check above runs without
  // contacting the daemon.
  client_init(g_opt.lock.empty() ? lm_path(LM_LOCK_FILE) : g_opt.lock);
  // The verb's return value is the process's exit status.
  return impl->run(a);
}
