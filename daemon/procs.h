// Process control the daemon does for itself: finding the DHCP clients,
// ifplugd and supplicant it ends, reading pid files, signalling and
// waiting. All of it in-process over <root>/proc: no "ps | grep", no
// killall, no "kill $(cat ...)". Only root's processes (and dhcpcd under
// its own account) are ever signalled,
// and each one by the pid and start time it was found with, so a pid the
// kernel gave to another process meanwhile is left alone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProcInfo {
  int pid = 0;
  std::string comm;    // program name (/proc/<pid>/comm, without the line break)
  std::string cmdline; // arguments with NULs turned into blanks
  int ppid = 0;                       // parent's pid
  uid_t uid = static_cast<uid_t>(-1); // real user id
  unsigned long long start = 0;       // start time (field 22 of stat)
  char state = 0;                     // state letter of stat ('Z': zombie)
};

// One process as /proc shows it now: false when there is none (or it can't
// be read).
bool lm_proc_info(int pid, ProcInfo &out);

// The processes whose program is one of `programs`.
std::vector<ProcInfo> lm_list_procs(const std::vector<std::string> &programs);

// True when the arguments name the interface: as a word of its own, or as
// the value of -i / --interface= (-i<if>, --interface=<if>).
bool lm_names_interface(const std::string &cmdline, const std::string &ifname);

// The process id a pid file holds: its first line must be digits only
// (trailing blanks allowed) and a positive number. false otherwise.
bool lm_read_pidfile(const std::string &path, int &pid);

// True for a process the daemon may end as a client of its own: root's,
// or a dhcpcd running as dhcpcd's own account (the "dhcpcd" line of
// <root>/etc/passwd: dhcpcd 9 drops to it after starting as root, so its
// manager process is not root's).
bool lm_is_system_client(const ProcInfo &p);

// The process of one of these programs that a pid file names, when
// lm_is_system_client, or false (no file, not digits, no such process,
// another program, another user's process).
bool lm_root_proc_from_pidfile(const std::string &pidfile, const std::vector<std::string> &programs,
                               ProcInfo &out);

// Still the same process (same pid and start time) and not a zombie.
bool lm_proc_alive(const ProcInfo &p);

// Send a signal to a process found earlier, if it is still that process.
// 0, or -1.
int lm_signal_proc(const ProcInfo &p, int sig);

// Wait at most ms for every process of the list to be gone; send SIGKILL
// to those left, with one error-log line each ("<what> <comm> (pid <n>)
// did not end within <ms> ms: killed"), and give them one more second.
// The number killed.
int lm_end_or_kill(const std::vector<ProcInfo> &procs, unsigned ms, const std::string &what);

// The processes the daemon started, per interface: the DHCP client an
// apply started is recorded after its command (from the client's pid file,
// as dhcpcd forks away from the command that started it).
void lm_track_dhcp_client(const std::string &ifname);
// The recorded processes of the interface that still run (forgotten once
// ended or gone).
std::vector<ProcInfo> lm_tracked_procs(const std::string &ifname);

// The process part of a stop on one interface: hang-up to the interface's
// dhclient (up to 2 s for it to end) and to a dhcpcd named by the old pid
// file; SIGTERM to the interface's dhcpcd (named by /run/dhcpcd/<if>.pid or
// recorded when the daemon started it); "dhcpcd -x <if>" through the runner
// only when some other dhcpcd runs (a manager of every interface) or that
// pid file names no process the daemon can see; SIGTERM
// to root's ifplugd of the interface; then up to 3 s for all of them to
// end, SIGKILL (logged) for the rest. Other users' processes are neither
// signalled nor waited for.
void lm_end_dhcp_clients(const std::string &ifname);

// Start-up: SIGTERM to every DHCP client (dhcpcd, dhclient) of root's
// (dhcpcd's helper processes end with their parent, so only the first of a
// family is signalled), up
// to 3 s for them to end, then SIGKILL (logged); a new daemon owns the
// adapters. Other users' processes are left alone.
void lm_end_root_dhcp_clients();

// SIGTERM to root's wpa_supplicant of the interface, up to 1 s for it to
// end, then SIGKILL (logged).
void lm_end_supplicant(const std::string &ifname);

// Replace how signals are sent (tests record them); an empty function
// restores kill(2).
using Signaller = std::function<int(int pid, int sig)>;
void lm_set_signaller(Signaller s);
