// What the stop paths wait for: the DHCP clients of an interface and
// ifplugd, found in the process table (<root>/proc).
#pragma once

#include <string>
#include <vector>

struct ProcInfo {
  int pid;
  std::string comm;    // program name (/proc/<pid>/comm, without the line break)
  std::string cmdline; // arguments with NULs turned into blanks
};

// The processes whose program is one of `programs` (a thin reader of
// <root>/proc).
std::vector<ProcInfo> lm_list_procs(const std::vector<std::string> &programs);

// True for a DHCP client (dhcpcd, dhclient) of the interface: its
// arguments or its process title name it as a whole word. Every ifplugd
// counts (the stop paths end them all).
bool lm_is_client_of(const ProcInfo &p, const std::string &ifname);

// True while a DHCP client of the interface or an ifplugd runs.
bool lm_clients_running(const std::string &ifname);

// True while the process whose id a pid file holds runs (false when the
// file is missing or holds no process id).
bool lm_pidfile_running(const std::string &pidfile);
