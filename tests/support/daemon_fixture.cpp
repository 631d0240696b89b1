/*
 * Prepares each daemon test and cleans up after it: a fresh sandbox, and seams replaced so that
 * commands are recorded, pipe commands return nothing, sleeps return at once and signals are
 * logged instead of sent, after which the daemon's tables are reloaded from the sandbox. Fake
 * processes are files under the sandbox's /proc, and the signaller deletes them according to their
 * deaf lists. call packs a code and payload the way ProcessCmd reads them and hands back the reply
 * buffer. cmd_mutex guards cmds, sent and fakes, and the seams take it as well as the readers.
 */
#include "daemon_fixture.h"

#include <algorithm>
#include <signal.h>
#include <string.h>

#include "daemon/limits.h"

#include "common/fields.h"
#include "common/paths.h"
#include "daemon/commands.h"
#include "daemon/monitor.h"
#include "daemon/procs.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "libnetq/seams.h"

void DaemonTest::SetUp() {
  setenv("LUMETRA_PORT_OFFSET", "20000", 1);
  sb = new Sandbox();
  lm_limits_reset();
  lm_set_cmd_runner([this](const std::string &l) {
    std::lock_guard<std::mutex> g(cmd_mutex);
    // Stored as commands() returns it, with the sandbox root stripped.
    cmds.push_back(lm_strip_root(l));
    return 0;
  });
  // Every piped command succeeds with empty output.
  lm_set_pipe_runner([](const std::string &, std::string &out) {
    out.clear();
    return 0;
  });
  lm_set_sleeper([](unsigned) { return true; });
  {
    std::lock_guard<std::mutex> g(cmd_mutex);
    sent.clear();
    fakes.clear();
  }
  lm_set_signaller([this](int pid, int sig) {
    std::lock_guard<std::mutex> g(cmd_mutex);
    const char *name = sigabbrev_np(sig);
    sent.push_back(std::string("SIG") + (name ? name : "?") + " " + std::to_string(pid));
    // Logs first, so every signal is recorded even for a pid with no fake. A fake goes away on
    // SIGKILL or on any signal not in its deaf list: with deaf {SIGTERM}, SIGTERM leaves
    // /proc/<pid> and SIGHUP removes it.
    for (const FakeProc &f : fakes)
      if (f.pid == pid &&
          (sig == SIGKILL || std::find(f.deaf.begin(), f.deaf.end(), sig) == f.deaf.end()))
        remove_tree(sb->path("/proc/" + std::to_string(pid)));
    // Every signal reports success to the daemon.
    return 0;
  });
  reload();
}

void DaemonTest::fake_proc(const FakeProc &p) {
  const std::string dir = "/proc/" + std::to_string(p.pid);
  // Clears a previous fake with the same pid so no stale files remain.
  remove_tree(sb->path(dir));
  std::string cmdline;
  for (const std::string &a : p.args)
    cmdline += a + std::string(1, '\0');
  sb->write(dir + "/comm", p.comm + "\n");
  sb->write(dir + "/cmdline", cmdline);
  // The fields of stat up to the start time (22); the name in parentheses
  // may hold blanks.
  sb->write(dir + "/stat", std::to_string(p.pid) + " (" + p.comm +
                               ") S " + std::to_string(p.ppid) + " 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " +
                               std::to_string(p.start) + " 1000 100\n");
  // The Uid line repeats the uid four times, once for each of the kernel's real, effective, saved
  // and filesystem uids.
  const std::string u = std::to_string(p.uid);
  sb->write(dir + "/status", "Name:\t" + p.comm + "\nState:\tS (sleeping)\nPid:\t" +
                                 std::to_string(p.pid) + "\nUid:\t" + u + "\t" + u + "\t" + u +
                                 "\t" + u + "\n");
  std::lock_guard<std::mutex> g(cmd_mutex);
  // Kept so the signaller can consult the deaf list; end_fake_proc only removes the files.
  fakes.push_back(p);
}

void DaemonTest::end_fake_proc(int pid) {
  remove_tree(sb->path("/proc/" + std::to_string(pid)));
}

bool DaemonTest::fake_proc_runs(int pid) const {
  // A fake counts as running as long as its stat file exists.
  return sb->exists("/proc/" + std::to_string(pid) + "/stat");
}

std::vector<std::string> DaemonTest::signals() {
  std::lock_guard<std::mutex> g(cmd_mutex);
  return sent;
}

void DaemonTest::TearDown() {
  stopStatusThread(); // a status request restarts the link monitor
  lm_set_cmd_runner(nullptr);
  lm_set_pipe_runner(nullptr);
  lm_set_sleeper(nullptr);
  // Never a real kill(2) from a unit test, also after the fixture ended.
  lm_set_signaller([](int, int) { return -1; });
  for (int w : {-1, 0, 1}) set_cur_profile(w, nullptr);
  // Deleted only after the seams have been reset.
  delete sb;
  sb = nullptr;
}

void DaemonTest::reload() {
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    // Each table is zeroed under its own lock before do_init_plist and do_init_pswitch fill it
    // again from the sandbox.
    memset(arry_p, 0, sizeof arry_p);
    pcount = 0;
  }
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    memset(&p_switch, 0, sizeof p_switch);
  }
  do_init_plist();
  do_init_pswitch();
}

Reply DaemonTest::call(uint32_t code, const void *payload, size_t len, uid_t uid,
                       const std::vector<gid_t> &groups) {
  std::vector<char> req(4 + len);
  // The request is the 4-byte code in host byte order, followed by the payload.
  memcpy(req.data(), &code, 4);
  if (len) memcpy(req.data() + 4, payload, len);
  Reply r;
  // Filling with 0x5A keeps bytes the handler did not write apart from bytes it set to zero.
  r.bytes.assign(LM_REPLY_BUF, 0x5A);
  // The caller's gid is set equal to its uid.
  PeerInfo peer{1, uid, uid, groups};
  ProcessCmd(req.data(), static_cast<int>(req.size()), r.bytes.data(), &r.size, peer);
  return r;
}

Reply DaemonTest::call_name(uint32_t code, const std::string &name, uid_t uid,
                            const std::vector<gid_t> &groups) {
  char field[LM_NAME_LEN];
  // The fixed-size name field is sent whole, padding included.
  lm_set_text(field, sizeof field, name);
  return call(code, field, sizeof field, uid, groups);
}

LocationProfile DaemonTest::profile(const std::string &name, int link, bool dhcp,
                                    const std::string &ssid) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = link;
  p.UseDhcp = dhcp ? 1 : 0;
  // Static addresses are set only when DHCP is off.
  if (!dhcp) {
    lm_text_to_ip("10.0.0.5", p.IpAddress);
    lm_text_to_ip("255.255.255.0", p.SubnetMask);
    lm_text_to_ip("10.0.0.1", p.Gateway);
  }
  lm_set_text(p.Ssid, ssid);
  return p;
}

std::vector<std::string> DaemonTest::commands() {
  std::lock_guard<std::mutex> g(cmd_mutex);
  return cmds;
}

void DaemonTest::clear_commands() {
  std::lock_guard<std::mutex> g(cmd_mutex);
  cmds.clear();
}
