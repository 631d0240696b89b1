// lmctl: a small command-line client of locd, for scripts and tests.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "lmctl_format.h"

namespace {

const char kUsage[] =
    "usage: lmctl [--json] [--lock PATH] COMMAND [ARGS]\n"
    "\n"
    "Talks to the location daemon locd over its message bus.\n"
    "\n"
    "commands:\n"
    "  list               profiles and the applied one (--json)\n"
    "  show NAME          the fields of a profile, keys masked\n"
    "  status [NAME]      status of a profile, default the applied one (--json)\n"
    "  save FILE.loc      store the profile record in FILE (8376 bytes)\n"
    "  get NAME           write the profile record to standard output\n"
    "  delete NAME        delete a profile\n"
    "  apply NAME         apply a profile (waits up to 45 s)\n"
    "  stop NAME          stop a profile\n"
    "  scan               visible wireless networks (--json)\n"
    "  switch-list        the automatic switching lists\n"
    "  switch-set ethernet|wireless on|off [NAME...]\n"
    "                     enable or disable a switching list; with names, only\n"
    "                     those entries are included, else every entry\n"
    "  make NAME [OPTS]   write a new profile record to standard output:\n"
    "                       --link ethernet|wireless|auto   (default ethernet)\n"
    "                       --static ADDR MASK GW           (default DHCP)\n"
    "                       --dns A[,B...]  --search D[,E...]\n"
    "                       --ssid NAME  --mac SERVER-MAC (repeatable)\n"
    "                       --firewall  --vpn COMMAND\n"
    "\n"
    "options:\n"
    "  --json             machine-readable output for list, status and scan\n"
    "  --lock PATH        the bus lock file (default: the installed one,\n"
    "                     under $LUMETRA_ROOT when that is set)\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status 0 when the daemon answered \"ok\"; otherwise 1 and one line on\n"
    "standard error naming the status (\"failed\", \"time out\", ...); 2 for a usage error.\n";

int usage_error(const char *msg) {
  fprintf(stderr, "lmctl: %s\n%s", msg, "Try 'lmctl --help'.\n");
  return 2;
}

// Send a request; the status word is pre-set to "time out".
uint32_t request(uint32_t code, const void *payload, size_t plen, void *reply, size_t rlen) {
  std::vector<char> req(4 + plen);
  memcpy(req.data(), &code, 4);
  if (plen) memcpy(req.data() + 4, payload, plen);
  uint32_t timeout = ST_TIMEOUT;
  memcpy(reply, &timeout, 4);
  SendandRetriveMsg(0, lm_wait_for(code), static_cast<int>(req.size()), req.data(),
                    static_cast<int>(rlen), reply);
  uint32_t status;
  memcpy(&status, reply, 4);
  return status;
}

uint32_t name_request(uint32_t code, const std::string &name, void *reply, size_t rlen) {
  char field[LM_NAME_LEN];
  lm_set_text(field, sizeof field, name);
  return request(code, field, sizeof field, reply, rlen);
}

int fail(const char *what, uint32_t status) {
  fprintf(stderr, "lmctl: %s: %s\n", what, lm_status_text(status));
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  bool json = false;
  std::string lock;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--lock") {
      if (++i >= argc) return usage_error("--lock needs a path");
      lock = argv[i];
    } else if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage_error("no command given");
  if (lock.empty()) lock = lm_path(LM_LOCK_FILE);
  Com_Initialize(5, lock.c_str(), static_cast<NotifyCallback>(nullptr), 0);

  const std::string &cmd = args[0];
  auto need = [&](size_t n) { return args.size() == n + 1; };

  if (cmd == "list" && need(0)) {
    static char reply[4 + sizeof(ProfileList)];
    uint32_t st = request(CMD_GETPLIST, nullptr, 0, reply, sizeof reply);
    if (st != ST_OK) return fail("list", st);
    ProfileList list;
    memcpy(&list, reply + 4, sizeof list);
    fputs(json ? format_list_json(list).c_str() : format_list_text(list).c_str(), stdout);
    return 0;
  }
  if (cmd == "show" && need(1)) {
    static char reply[4 + sizeof(LocationProfile)];
    uint32_t st = name_request(CMD_GETPFILE, args[1], reply, sizeof reply);
    if (st != ST_OK) return fail("show", st);
    LocationProfile p;
    memcpy(&p, reply + 4, sizeof p);
    fputs(format_profile_text(p).c_str(), stdout);
    return 0;
  }
  if (cmd == "status" && (need(0) || need(1))) {
    static char reply[4 + sizeof(ProfileStatus)];
    uint32_t st = name_request(CMD_GETPSTATUS, args.size() > 1 ? args[1] : "", reply,
                               sizeof reply);
    if (st != ST_OK) return fail("status", st);
    static ProfileStatus ps;
    memcpy(&ps, reply + 4, sizeof ps);
    fputs(json ? format_status_json(ps).c_str() : format_status_text(ps).c_str(), stdout);
    return 0;
  }
  if (cmd == "save" && need(1)) {
    std::string data;
    if (lm_read_file(args[1], data) != 0) {
      fprintf(stderr, "lmctl: save: cannot read %s: %s\n", args[1].c_str(), strerror(errno));
      return 1;
    }
    if (data.size() != sizeof(LocationProfile)) {
      fprintf(stderr, "lmctl: save: %s is %zu bytes, a profile record is %zu\n",
              args[1].c_str(), data.size(), sizeof(LocationProfile));
      return 1;
    }
    char reply[4];
    uint32_t st = request(CMD_SAVEPFILE, data.data(), data.size(), reply, sizeof reply);
    if (st != ST_OK) return fail("save", st);
    return 0;
  }
  if (cmd == "get" && need(1)) {
    static char reply[4 + sizeof(LocationProfile)];
    uint32_t st = name_request(CMD_GETPFILE, args[1], reply, sizeof reply);
    if (st != ST_OK) return fail("get", st);
    if (isatty(1)) {
      fprintf(stderr, "lmctl: get: refusing to write a binary record to a terminal\n");
      return 1;
    }
    if (fwrite(reply + 4, sizeof(LocationProfile), 1, stdout) != 1 || fflush(stdout) != 0) {
      fprintf(stderr, "lmctl: get: write failed: %s\n", strerror(errno));
      return 1;
    }
    return 0;
  }
  if ((cmd == "delete" || cmd == "apply" || cmd == "stop") && need(1)) {
    uint32_t code = cmd == "delete" ? CMD_DELPFILE : cmd == "apply" ? CMD_APPLYPFILE : CMD_STOPPFILE;
    char reply[4];
    uint32_t st = name_request(code, args[1], reply, sizeof reply);
    if (st != ST_OK) return fail(cmd.c_str(), st);
    return 0;
  }
  if (cmd == "scan" && need(0)) {
    static char reply[4 + sizeof(AccessPointList)];
    uint32_t st = request(CMD_FINDWL, nullptr, 0, reply, sizeof reply);
    if (st != ST_OK) return fail("scan", st);
    static AccessPointList list;
    memcpy(&list, reply + 4, sizeof list);
    fputs(json ? format_scan_json(list).c_str() : format_scan_text(list).c_str(), stdout);
    return 0;
  }
  if (cmd == "switch-list" && need(0)) {
    static char wreply[4 + sizeof(WirelessSwitchList)];
    static char ereply[4 + sizeof(EthernetSwitchList)];
    uint32_t st = request(CMD_GETWL_PSWITCH, nullptr, 0, wreply, sizeof wreply);
    if (st != ST_OK) return fail("switch-list", st);
    st = request(CMD_GETETH_PSWITCH, nullptr, 0, ereply, sizeof ereply);
    if (st != ST_OK) return fail("switch-list", st);
    static WirelessSwitchList wl;
    static EthernetSwitchList eth;
    memcpy(&wl, wreply + 4, sizeof wl);
    memcpy(&eth, ereply + 4, sizeof eth);
    fputs(format_switch_text(wl, eth).c_str(), stdout);
    return 0;
  }
  if (cmd == "switch-set" && args.size() >= 3 && (args[1] == "ethernet" || args[1] == "wireless") &&
      (args[2] == "on" || args[2] == "off")) {
    bool wl = args[1] == "wireless";
    bool on = args[2] == "on";
    std::vector<std::string> names(args.begin() + 3, args.end());
    auto included = [&](const char *name) {
      if (names.empty()) return true;
      for (const auto &n : names)
        if (n == name) return true;
      return false;
    };
    // Fetch the list, set its flag and marks, store it back (the request
    // carries the list and two pad bytes).
    auto update = [&](auto list, uint32_t get, uint32_t save) {
      static char reply[4 + sizeof list];
      uint32_t st = request(get, nullptr, 0, reply, sizeof reply);
      if (st != ST_OK) return st;
      memcpy(&list, reply + 4, sizeof list);
      list.Enabled = on;
      for (int i = 0; i < list.Count && i < LM_MAX_PROFILES; ++i)
        list.entries[i].Included = included(list.entries[i].ProfileName);
      static char req[sizeof list + 2] = {};
      memcpy(req, &list, sizeof list);
      char sreply[4];
      return request(save, req, sizeof req, sreply, sizeof sreply);
    };
    uint32_t st = wl ? update(WirelessSwitchList{}, CMD_GETWL_PSWITCH, CMD_SAVEWL_PSWITCH)
                     : update(EthernetSwitchList{}, CMD_GETETH_PSWITCH, CMD_SAVEETH_PSWITCH);
    if (st != ST_OK) return fail("switch-set", st);
    return 0;
  }
  if (cmd == "make" && args.size() >= 2) {
    LocationProfile p;
    std::string err;
    if (!make_profile(args, p, err)) return usage_error(err.c_str());
    if (isatty(1)) {
      fprintf(stderr, "lmctl: make: refusing to write a binary record to a terminal\n");
      return 1;
    }
    if (fwrite(&p, sizeof p, 1, stdout) != 1 || fflush(stdout) != 0) return 1;
    return 0;
  }
  return usage_error(("unknown command or wrong arguments: " + cmd).c_str());
}
