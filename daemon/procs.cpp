#include "procs.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

#include "common/fileutil.h"
#include "common/paths.h"

namespace {

bool all_digits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return isdigit(c); });
}

std::string first_line(const std::string &s) {
  return s.substr(0, s.find('\n'));
}

} // namespace

std::vector<ProcInfo> lm_list_procs(const std::vector<std::string> &programs) {
  std::vector<ProcInfo> out;
  const std::string proc = lm_path("/proc");
  DIR *d = opendir(proc.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    std::string pid = e->d_name, comm;
    if (!all_digits(pid) || lm_read_file(proc + "/" + pid + "/comm", comm) != 0) continue;
    comm = first_line(comm);
    if (std::find(programs.begin(), programs.end(), comm) == programs.end()) continue;
    ProcInfo p{std::stoi(pid), comm, ""};
    (void)lm_read_file(proc + "/" + pid + "/cmdline", p.cmdline);
    std::replace(p.cmdline.begin(), p.cmdline.end(), '\0', ' ');
    out.push_back(p);
  }
  closedir(d);
  return out;
}

bool lm_is_client_of(const ProcInfo &p, const std::string &ifname) {
  if (p.comm == "ifplugd") return true;
  if (p.comm != "dhcpcd" && p.comm != "dhclient") return false;
  if (ifname.empty()) return false;
  const std::string &c = p.cmdline;
  for (size_t at = c.find(ifname); at != std::string::npos; at = c.find(ifname, at + 1)) {
    size_t end = at + ifname.size();
    if ((at == 0 || c[at - 1] == ' ') && (end == c.size() || c[end] == ' ')) return true;
  }
  return false;
}

bool lm_clients_running(const std::string &ifname) {
  for (const auto &p : lm_list_procs({"dhcpcd", "dhclient", "ifplugd"}))
    if (lm_is_client_of(p, ifname)) return true;
  return false;
}

bool lm_pidfile_running(const std::string &pidfile) {
  std::string text, st;
  if (lm_read_file(pidfile, text) != 0) return false;
  std::string pid = first_line(text);
  while (!pid.empty() && isspace(static_cast<unsigned char>(pid.back())))
    pid.pop_back();
  return all_digits(pid) && lm_read_file(lm_path("/proc/" + pid + "/comm"), st) == 0;
}
