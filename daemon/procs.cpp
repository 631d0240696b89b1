/*
 * Reads processes straight from <root>/proc and from pid files, and ends the DHCP clients, ifplugd
 * and wpa_supplicant of one interface or of the whole system. Each process is captured once as a
 * ProcInfo (pid, start time, state, real uid, arguments). Later checks and signals compare the pid
 * and start time with a fresh reading, so a pid the kernel has reused is left alone. Each ender
 * signals first, collects every process it signalled, and finishes with one lm_end_or_kill wait.
 * Two mutex-guarded globals are shared between threads: the replaceable signaller and the
 * per-interface list of the clients the daemon started.
 */
#include "procs.h"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"

namespace {

// Tag of the error-log lines that lm_end_or_kill writes.
const char *const kTag = "ventro_lm_daemon";

// Empty text is not a number. Callers rely on this to reject blank fields, ids and directory
// names.
bool all_digits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return isdigit(c); });
}

// Text before the first line break, or all of it when there is none. The comm file's trailing
// break is cut here.
std::string first_line(const std::string &s) {
  return s.substr(0, s.find('\n'));
}

std::string proc_dir(int pid) {
  return lm_path("/proc/" + std::to_string(pid));
}

std::mutex g_sig_m;
Signaller g_signaller;

// Copies the signaller under the lock and calls it after the lock is released, so a slow test
// signaller never holds g_sig_m. An empty function means kill(2).
int send_signal(int pid, int sig) {
  Signaller s;
  {
    std::lock_guard<std::mutex> l(g_sig_m);
    s = g_signaller;
  }
  return s ? s(pid, sig) : kill(pid, sig);
}

// Processes the daemon started, by interface.
std::mutex g_tracked_m;
// Keyed by interface name. lm_track_dhcp_client adds entries and lm_tracked_procs prunes them; a
// key, once made, stays, possibly with an empty list.
std::map<std::string, std::vector<ProcInfo>> g_tracked;

// The user id of dhcpcd's own account, or -1.
uid_t dhcpcd_account() {
  // Reads <root>/etc/passwd on each call, and the first line starting with "dhcpcd:" decides. For
  // "dhcpcd:x:101:101::/:/bin/false" the text between the second and third colons, "101", is the
  // id. A line without a second colon, a non-numeric id or one of more than 9 digits gives -1, as
  // does a file with no such line.
  std::string text;
  if (lm_read_file(lm_path("/etc/passwd"), text) != 0) return static_cast<uid_t>(-1);
  const std::string key = "dhcpcd:";
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t a = line.find(':', key.size()); // after the password field
    if (a == std::string::npos) break;
    size_t b = line.find(':', a + 1);
    std::string uid = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (!all_digits(uid) || uid.size() > 9) break;
    return static_cast<uid_t>(std::stoul(uid));
  }
  return static_cast<uid_t>(-1);
}

// Root's process (or dhcpcd under its account) running one of the named programs.
bool is_system_proc_of(const ProcInfo &p, const std::vector<std::string> &programs) {
  return lm_is_system_client(p) &&
         std::find(programs.begin(), programs.end(), p.comm) != programs.end();
}

// The same pid and start time mean the same process, so a process found by two routes is listed
// once.
void add_unique(std::vector<ProcInfo> &list, const ProcInfo &p) {
  for (const ProcInfo &q : list)
    if (q.pid == p.pid && q.start == p.start) return;
  list.push_back(p);
}

// The system's processes (lm_is_system_client) of these programs whose
// arguments name the interface (every one when ifname is empty).
std::vector<ProcInfo> system_procs_of(const std::vector<std::string> &programs,
                                    const std::string &ifname) {
  // Zombies are left out, as lm_proc_alive already counts them as gone.
  std::vector<ProcInfo> out;
  for (const ProcInfo &p : lm_list_procs(programs))
    if (lm_is_system_client(p) && p.state != 'Z' &&
        (ifname.empty() || lm_names_interface(p.cmdline, ifname)))
      out.push_back(p);
  return out;
}

} // namespace

bool lm_proc_info(int pid, ProcInfo &out) {
  // stat, status and comm must all be readable. cmdline may be missing, and then it stays empty.
  if (pid <= 0) return false;
  const std::string dir = proc_dir(pid);
  std::string stat, status, comm;
  if (lm_read_file(dir + "/stat", stat) != 0 || lm_read_file(dir + "/status", status) != 0 ||
      lm_read_file(dir + "/comm", comm) != 0)
    return false;
  ProcInfo p;
  p.pid = pid;
  p.comm = first_line(comm);
  // stat: "pid (comm) S ppid ..."; the name may hold blanks and ')', so the
  // fields are counted from the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::vector<std::string> fields; // fields[0] is field 3 (the state)
  size_t at = close + 1;
  // Only the first 20 fields after the name are needed: fields[1] is the parent pid (field 4) and
  // fields[19] is the start time (field 22).
  while (at < stat.size() && fields.size() < 20) {
    while (at < stat.size() && isspace(static_cast<unsigned char>(stat[at])))
      ++at;
    size_t end = at;
    while (end < stat.size() && !isspace(static_cast<unsigned char>(stat[end])))
      ++end;
    if (end > at) fields.push_back(stat.substr(at, end - at));
    at = end;
  }
  // A reading with fewer fields, a state that is not a single letter, or a non-numeric start time
  // is refused as a whole.
  if (fields.size() < 20 || fields[0].size() != 1 || !all_digits(fields[19])) return false;
  p.state = fields[0][0];
  // At most 9 digits keeps the value within int, so stoi cannot throw.
  if (fields[1].size() > 9 || !all_digits(fields[1])) return false;
  p.ppid = std::stoi(fields[1]);
  p.start = std::stoull(fields[19]);
  // status: "Uid:\t<real>\t<effective>\t...".
  size_t u = status.find("\nUid:");
  if (u == std::string::npos) return false;
  // Searching with the line break in front matches "Uid:" only at the start of a line. The first
  // field after it is the real id.
  size_t b = status.find_first_not_of(" \t", u + 5);
  size_t e = b == std::string::npos ? b : status.find_first_of(" \t\n", b);
  std::string uid = b == std::string::npos ? "" : status.substr(b, e - b);
  if (!all_digits(uid) || uid.size() > 10) return false;
  p.uid = static_cast<uid_t>(std::stoul(uid));
  (void)lm_read_file(dir + "/cmdline", p.cmdline);
  std::replace(p.cmdline.begin(), p.cmdline.end(), '\0', ' ');
  while (!p.cmdline.empty() && p.cmdline.back() == ' ')
    p.cmdline.pop_back();
  out = p;
  return true;
}

std::vector<ProcInfo> lm_list_procs(const std::vector<std::string> &programs) {
  // Only directories named by digits are processes. The cheap comm read filters by program before
  // the full lm_proc_info reading, and a process that ends in between is dropped. The result is
  // sorted by pid.
  std::vector<ProcInfo> out;
  const std::string proc = lm_path("/proc");
  DIR *d = opendir(proc.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    std::string pid = e->d_name, comm;
    if (!all_digits(pid) || pid.size() > 9) continue;
    if (lm_read_file(proc + "/" + pid + "/comm", comm) != 0) continue;
    if (std::find(programs.begin(), programs.end(), first_line(comm)) == programs.end()) continue;
    ProcInfo p;
    if (lm_proc_info(std::stoi(pid), p)) out.push_back(p);
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const ProcInfo &a, const ProcInfo &b) { return a.pid < b.pid; });
  return out;
}

bool lm_is_system_client(const ProcInfo &p) {
  // Root's processes always qualify. A non-root process qualifies only when it is dhcpcd running
  // under the dhcpcd account, and never when that account is missing or has id 0.
  if (p.uid == 0) return true;
  if (p.comm != "dhcpcd") return false;
  uid_t own = dhcpcd_account();
  return own != static_cast<uid_t>(-1) && own != 0 && p.uid == own;
}

bool lm_names_interface(const std::string &cmdline, const std::string &ifname) {
  // Each occurrence is tried in turn. It must end the text or be followed by a blank, and it must
  // start the text, follow a blank, or follow a word-initial "-i" or "--interface=". For "dhcpcd
  // -ieth0" and eth0, the match at 9 follows "-i", which follows a blank, so the result is true.
  // Neither "veth0" nor "eth0.1" matches eth0.
  if (ifname.empty()) return false;
  const std::string &c = cmdline;
  for (size_t at = c.find(ifname); at != std::string::npos; at = c.find(ifname, at + 1)) {
    size_t end = at + ifname.size();
    if (end != c.size() && c[end] != ' ') continue;
    if (at == 0 || c[at - 1] == ' ') return true;
    auto preceded_by = [&](const std::string &w) {
      return at >= w.size() && c.compare(at - w.size(), w.size(), w) == 0 &&
             (at == w.size() || c[at - w.size() - 1] == ' ');
    };
    if (preceded_by("-i") || preceded_by("--interface=")) return true;
  }
  return false;
}

bool lm_read_pidfile(const std::string &path, int &pid) {
  // Only the first line counts, and trailing white space such as its line break is dropped. "0", a
  // sign, or more than 9 digits reject the file.
  std::string text;
  if (lm_read_file(path, text) != 0) return false;
  std::string id = first_line(text);
  while (!id.empty() && isspace(static_cast<unsigned char>(id.back())))
    id.pop_back();
  if (!all_digits(id) || id.size() > 9) return false;
  int n = std::stoi(id);
  if (n <= 0) return false;
  pid = n;
  return true;
}

bool lm_root_proc_from_pidfile(const std::string &pidfile, const std::vector<std::string> &programs,
                               ProcInfo &out) {
  int pid;
  ProcInfo p;
  // A zombie counts as no process, and both the program and the owner must match, so a stale pid
  // file that names an unrelated process gives false.
  if (!lm_read_pidfile(pidfile, pid) || !lm_proc_info(pid, p) || p.state == 'Z') return false;
  if (!is_system_proc_of(p, programs)) return false;
  out = p;
  return true;
}

bool lm_proc_alive(const ProcInfo &p) {
  ProcInfo now;
  // A pid reused by a later process has a different start time, so it counts as gone.
  return lm_proc_info(p.pid, now) && now.start == p.start && now.state != 'Z';
}

int lm_signal_proc(const ProcInfo &p, int sig) {
  // A process that is no longer the one found gives -1 without any signal.
  if (!lm_proc_alive(p)) return -1;
  return send_signal(p.pid, sig) == 0 ? 0 : -1;
}

int lm_end_or_kill(const std::vector<ProcInfo> &procs, unsigned ms, const std::string &what) {
  // An empty list returns 0 at once. Otherwise lm_wait_until is given up to ms for all_gone. Only
  // the processes still alive after that get SIGKILL, and after any kill there is one more second
  // of waiting, whose outcome is not checked.
  auto all_gone = [&] {
    return std::none_of(procs.begin(), procs.end(),
                        [](const ProcInfo &p) { return lm_proc_alive(p); });
  };
  if (procs.empty() || lm_wait_until(ms, all_gone)) return 0;
  int killed = 0;
  for (const ProcInfo &p : procs) {
    if (lm_signal_proc(p, SIGKILL) != 0) continue;
    ++killed;
    LogErr(kTag, "%s %s (pid %d) did not end within %u ms: killed", what.c_str(), p.comm.c_str(),
           p.pid, ms);
  }
  if (killed) (void)lm_wait_until(1000, all_gone);
  return killed;
}

void lm_track_dhcp_client(const std::string &ifname) {
  // Reads the pid file after the client has forked away. Nothing is recorded when the file names
  // no qualifying process, and a process already recorded is not added twice.
  ProcInfo p;
  if (!lm_root_proc_from_pidfile(lm_path("/run/dhcpcd/" + ifname + ".pid"), {"dhcpcd"}, p)) return;
  std::lock_guard<std::mutex> l(g_tracked_m);
  add_unique(g_tracked[ifname], p);
}

std::vector<ProcInfo> lm_tracked_procs(const std::string &ifname) {
  // The list is copied under the lock and checked against /proc without it. The lock is taken
  // again only to drop the entries that were not found alive.
  std::vector<ProcInfo> list;
  {
    std::lock_guard<std::mutex> l(g_tracked_m);
    auto it = g_tracked.find(ifname);
    if (it == g_tracked.end()) return list;
    list = it->second;
  }
  std::vector<ProcInfo> alive;
  for (const ProcInfo &p : list)
    if (lm_proc_alive(p)) alive.push_back(p);
  std::lock_guard<std::mutex> l(g_tracked_m);
  auto &cur = g_tracked[ifname];
  cur.erase(std::remove_if(cur.begin(), cur.end(),
                           [&](const ProcInfo &p) {
                             return std::none_of(alive.begin(), alive.end(),
                                                 [&](const ProcInfo &a) {
                                                   return a.pid == p.pid && a.start == p.start;
                                                 });
                           }),
            cur.end());
  return alive;
}

namespace {
// The first dhcpcd of each family (dhcpcd 9's helpers run under the same
// program name as children of their manager).
std::vector<ProcInfo> dhcpcd_family_heads() {
  // A dhcpcd counts as a head when no other dhcpcd in the list is its parent.
  const std::vector<ProcInfo> all = system_procs_of({"dhcpcd"}, "");
  std::vector<ProcInfo> heads;
  for (const ProcInfo &p : all)
    if (std::none_of(all.begin(), all.end(), [&](const ProcInfo &q) { return q.pid == p.ppid; }))
      heads.push_back(p);
  return heads;
}
} // namespace

void lm_end_dhcp_clients(const std::string &ifname) {
  std::vector<ProcInfo> ending;
  ProcInfo p;
  // Hang-up to the dhclient of the interface; up to 2 s for it to end.
  if (lm_root_proc_from_pidfile(lm_path("/var/run/dhclient-" + ifname + ".pid"), {"dhclient"}, p) &&
      lm_signal_proc(p, SIGHUP) == 0) {
    // The dhclient has its own 2 s wait here, and it stays in the list so that the final wait
    // covers it too.
    ending.push_back(p);
    (void)lm_wait_until(2000, [&] { return !lm_proc_alive(p); });
  }
  // Hang-up to the dhcpcd the old pid file names.
  if (lm_root_proc_from_pidfile(lm_path("/var/run/dhcpcd-" + ifname + ".pid"), {"dhcpcd"}, p) &&
      lm_signal_proc(p, SIGHUP) == 0)
    add_unique(ending, p);
  // dhcpcd 9: the interface's client (its pid file under /run/dhcpcd/, and
  // the one the daemon started) is asked to exit with SIGTERM, which is what
  // "dhcpcd -x <if>" asks of it.
  std::vector<ProcInfo> own;
  const std::string run_pid = lm_path("/run/dhcpcd/" + ifname + ".pid");
  // Set only when the /run/dhcpcd file exists but names no process that lm_root_proc_from_pidfile
  // accepts.
  bool unconfirmed = false; // a pid file whose process the daemon cannot find
  if (lm_root_proc_from_pidfile(run_pid, {"dhcpcd"}, p))
    add_unique(own, p);
  else
    unconfirmed = access(run_pid.c_str(), F_OK) == 0;
  // add_unique keeps one entry when the pid file and the record name the same process.
  for (const ProcInfo &t : lm_tracked_procs(ifname))
    add_unique(own, t);
  // Any other dhcpcd (a manager serving every interface, found by no pid
  // file of this interface), or a pid file whose process /proc does not
  // show (another pid namespace's view), is asked through the control
  // socket; with no pid file and no other dhcpcd there is nobody to ask.
  bool others = unconfirmed;
  auto among = [](const std::vector<ProcInfo> &list, const ProcInfo &h) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ProcInfo &o) { return o.pid == h.pid && o.start == h.start; });
  };
  // Example: a manager serving every interface has no pid file for this interface and is no child
  // of another dhcpcd. It is therefore a head found in neither list, and the control command goes
  // out.
  for (const ProcInfo &h : dhcpcd_family_heads())
    others = others || (!among(own, h) && !among(ending, h));
  // Only the clients that are still the processes found get SIGTERM, and those signalled are
  // waited for below.
  for (const ProcInfo &o : own)
    if (lm_signal_proc(o, SIGTERM) == 0) add_unique(ending, o);
  // shell_quote keeps the interface name a single word of the command line.
  if (others) execCmd(lm_path_word("/sbin/dhcpcd") + " -x " + shell_quote(ifname));
  // ifplugd would bring the interface up and down behind the daemon's back.
  for (const ProcInfo &q : system_procs_of({"ifplugd"}, ifname))
    if (lm_signal_proc(q, SIGTERM) == 0) add_unique(ending, q);
  (void)lm_end_or_kill(ending, 3000, ifname + ":");
}

void lm_end_root_dhcp_clients() {
  std::vector<ProcInfo> ending;
  // Both programs are listed together, so the parent test also compares program names. A dhcpcd
  // whose parent is a dhcpcd is a helper and is left to end with its parent, while a dhclient
  // under a dhcpcd is still signalled.
  const std::vector<ProcInfo> found = system_procs_of({"dhcpcd", "dhclient"}, "");
  for (const ProcInfo &p : found) {
    bool helper = std::any_of(found.begin(), found.end(), [&](const ProcInfo &q) {
      return q.pid == p.ppid && q.comm == p.comm;
    });
    if (!helper && lm_signal_proc(p, SIGTERM) == 0) ending.push_back(p);
  }
  // The adapters are the daemon's once the old clients are gone.
  (void)lm_end_or_kill(ending, 3000, "start-up:");
}

void lm_end_supplicant(const std::string &ifname) {
  // Each of root's wpa_supplicant processes whose arguments name the interface, including as
  // -i<if>, is asked to end.
  std::vector<ProcInfo> ending;
  for (const ProcInfo &p : system_procs_of({"wpa_supplicant"}, ifname))
    if (lm_signal_proc(p, SIGTERM) == 0) ending.push_back(p);
  (void)lm_end_or_kill(ending, 1000, ifname + ":");
}

void lm_set_signaller(Signaller s) {
  // A send already under way keeps the function it copied.
  std::lock_guard<std::mutex> l(g_sig_m);
  g_signaller = std::move(s);
}
