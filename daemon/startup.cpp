#include "startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "adapters.h"
#include "commands.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/rights.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "link_events.h"
#include "monitor.h"
#include "procs.h"
#include "state.h"
#include "store.h"
#include "switching.h"

namespace {
std::atomic<bool> g_quit{false};
int g_savelog = 0;
char wl_dev[256];

const char *const kRequiredTools[] = {"/sbin/SuSEfirewall2", "/sbin/dhcpcd",
                                      "/sbin/ifconfig",      "/sbin/route",
                                      "/usr/sbin/iwconfig",  "/sbin/modify_resolvconf"};

bool tools_present() {
  for (const char *t : kRequiredTools) {
    int fd = open(lm_path(t).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}
bool profile_base(std::string_view base) {
  return base.size() > 4 && base.substr(base.size() - 4) == ".loc";
}
bool daemon_cfg_base(std::string_view base) {
  return base == "switch.cfg" || base == "lminited";
}
bool setting_base(std::string_view base) {
  return base == "setting.conf";
}
bool wpa_base(std::string_view base) {
  return base == "wpa_supplicant.conf";
}
} // namespace

int lm_remove_leftovers() {
  // Files only this daemon writes (it holds the single-instance lock): any
  // age. setting.conf is also written by the desktop programs: only when a
  // minute old, so that a write in progress keeps its file.
  int n = lm_remove_temp_leftovers(lm_path(LM_LOCATION_DIR), profile_base, 0);
  n += lm_remove_temp_leftovers(lm_path(LM_CFG_DIR), daemon_cfg_base, 0);
  n += lm_remove_temp_leftovers(lm_path(LM_CFG_DIR), setting_base, 60);
  n += lm_remove_temp_leftovers(lm_path("/etc"), wpa_base, 0);
  if (n > 0) LogErr("ventro_lm_daemon", "removed %d temporary files of interrupted writes", n);
  return n;
}

int loadLog() {
  auto v = setting_read(lm_path(LM_SETTING_FILE), KEY_SAVELOG, SettingFlavour::Daemon);
  g_savelog = v && v->find("true") != std::string::npos;
  return g_savelog;
}

int lm_radio_setting() {
  auto v = setting_read(lm_path(LM_SETTING_FILE), KEY_RF, SettingFlavour::Daemon);
  if (!v || v->empty()) return 0;
  return atoi(v->c_str());
}

int lm_init_connection() {
  dprintf("init connection\n");
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    memset(arry_p, 0, sizeof arry_p);
  }
  {
    std::lock_guard<std::mutex> l(mutex_pswitch);
    memset(&pstatus, 0, sizeof pstatus);
  }
  {
    std::lock_guard<std::mutex> l(mutex_wl);
    memset(&wl_info, 0, sizeof wl_info);
  }
  memset(m_wl_id, 0, sizeof m_wl_id);

  setMsgMutex(1);
  struct Release {
    ~Release() { setMsgMutex(0); }
  } release;

  std::string wl = wl_id();
  dprintf("wl_id: %s\n", wl.c_str());
  char eth[32] = {};
  if (lm_get_eth(eth, wl.c_str()) != 0) eth[0] = 0;
  lm_eth_set(eth);
  dprintf("eth_id: %s\n", eth);

  // Nothing is run for an adapter the machine lacks.
  const auto eth_if = lm_adapter(ADAPTER_ETH), wl_if = lm_adapter(ADAPTER_WL);
  if (eth_if) execCmd(lm_path_word("/sbin/ifconfig") + " " + shell_quote(*eth_if) + " up");
  if (wl_if) execCmd(lm_path_word("/sbin/ifconfig") + " " + shell_quote(*wl_if) + " up");

  // No adapter yet is no reason to leave the tables empty: a dock or a USB
  // adapter plugged in later is found by the link monitor.
  if (!eth_if && !wl_if) LogErr("ventro_lm_daemon", "get eth error!\n");

  if (wl_if) (void)lm_get_wl_conf(wl_dev, wl_if->c_str());
  do_init_plist();
  do_init_pswitch();
  do_init_pstatus();

  lm_set_eth_mutex();
  lm_do_get_wifi();
  {
    std::lock_guard<std::mutex> l(mutex_event);
    eth_os = lm_get_eth_mutex();
    wl_os = lm_get_wl_flag();
  }

  int rf = lm_radio_setting();
  dprintf("txpower is: %d\n", rf);
  if (wl_if)
    execCmd(lm_path_word("/usr/sbin/iwconfig") + " " + shell_quote(*wl_if) + " txpower " +
            (rf ? "off" : "on"));
  set_flag_autoswitch(rf ? -1 : 0);

  // The tables are loaded and the links read: clients are served from here
  // on, while the radio comes up and the last profile is applied again.
  setMsgMutex(0);

  int cur = indexCurProfile;
  if (cur < 0) {
    dprintf("no autorun profile \n");
    return 0;
  }
  LocationProfile p;
  {
    std::lock_guard<std::mutex> l(mutex_arry_p);
    if (cur >= pcount) return 0;
    p = arry_p[cur];
  }
  if (rf && p.LinkType == LINK_WIRELESS) {
    dprintf("no autorun profile \n");
    return 0;
  }
  // The adapters were just brought up (and the radio switched on): the
  // profile is applied again once those it may use are ready, a wired link
  // and a radio the kernel reports on, or after three seconds. An adapter
  // the machine lacks, or a radio set off, is not waited for.
  const bool eth_needed = eth_if && p.LinkType != LINK_WIRELESS;
  const bool wl_needed = wl_if && !rf && p.LinkType != LINK_ETHERNET;
  (void)lm_wait_until(3000, [&] {
    return (!eth_needed || lm_get_eth_stauts() == 0) && (!wl_needed || lm_radio_is_on());
  });
  LogErr("ventro_lm_daemon", "current profile: %s", p.ProfileName);
  dprintf("cur profile:%s \n", p.ProfileName);
  lm_apply_by_name(p.ProfileName, nullptr, nullptr);
  return 0;
}

bool lm_radio_is_on() {
  // No rfkill entry for wireless: nothing blocks the radio.
  return lm_rfkill_state("wlan") <= 0;
}

void lm_main_loop_quit() {
  std::lock_guard<std::mutex> l(mutex_event);
  g_quit = true;
  cond_event.notify_all();
}

bool lm_main_loop_wait() {
  // The suspend flag is tested and changed under mutex_event, and link
  // events count under it: nothing falls between a test and the wait.
  std::unique_lock<std::mutex> l(mutex_event);
  if (g_quit) return false;
  if (get_flag_autoswitch() != 0) {
    // Suspended: wait (bounded) instead of re-testing in a tight loop.
    cond_event.wait_for(l, std::chrono::seconds(1),
                        [] { return g_quit || get_flag_autoswitch() == 0; });
    return false;
  }
  const unsigned long seen = main_wakeups;
  cond_event.wait(l, [&] { return g_quit || main_wakeups != seen || get_flag_autoswitch() != 0; });
  return !g_quit && main_wakeups != seen && get_flag_autoswitch() == 0;
}

void lm_main_loop() {
  while (!g_quit) {
    if (!lm_main_loop_wait()) continue;
    int we, ee;
    {
      std::lock_guard<std::mutex> l(mutex_event);
      we = wl_event;
      ee = eth_event;
    }
    dprintf("in main:wl_event:%d,eth_event:%d\n", we, ee);
    LongWork busy;
    stopStatusThread();
    lm_switch_logic();
    startStatusThread();
  }
}

namespace {
// Questions about the program are answered before anything is touched: no
// lock, no DHCP client killed, no file removed.
const char kUsage[] =
    "usage: locd [-d]\n"
    "Lumetra's location daemon: applies location profiles to the network adapters,\n"
    "watches both links and switches profiles. It runs as root in the foreground\n"
    "(as the systemd service locd) and takes over the network adapters: at start it\n"
    "ends every dhcpcd and dhclient that root runs.\n"
    "\n"
    "  -d         debug: trace every step and command on standard output\n"
    "  -v         print the version line, end with status 1 (after the start-up\n"
    "             commands, which end the DHCP clients)\n"
    "  --version  print the version line and end, touching nothing\n"
    "  --help     this text\n"
    "\n"
    "Files: " LM_DIR "/ (profiles, settings, error log " LM_DIR "/errorlog.txt).\n"
    "Error lines also go to the system log (journalctl -u locd).\n";
} // namespace

int locd_main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("%s\n", LM_VERSION_LINE);
      return 0;
    }
  }
  // Single instance before anything else: a second daemon must not kill
  // the first one's DHCP clients.
  std::string lock = lm_path(LM_LOCK_FILE);
  if (Com_LockServer(lock.c_str()) != 0) {
    if (errno == EWOULDBLOCK)
      fprintf(stderr, "locd: another locd is already running (lock %s held)\n", lock.c_str());
    else
      fprintf(stderr, "locd: cannot take the lock %s: %s\n", lock.c_str(), strerror(errno));
    return 2;
  }

  if (argc == 2 && strcmp(argv[1], "-d") == 0) lm_set_debug(1);

  execCmd("rm " + lm_path_word(LM_INITED_FILE));
  // The DHCP clients a previous daemon left (root's only; no killall).
  lm_end_root_dhcp_clients();

  dprintf("MAIN \n");
  m_init = 1;
  loadLog();
  pcount = 0;

  if (argc == 2 && strcmp(argv[1], "-v") == 0) {
    printf("%s\n", LM_VERSION_LINE);
    fflush(stdout);
    return 1;
  }

  if (!tools_present()) {
    dprintf("requrired tools check failed!\n");
    fprintf(stderr, "locd: requrired tools check failed!\n");
    return 255;
  }

  lm_remove_leftovers();

  // The settings file decides whether other users may apply profiles: only
  // root and the managers may change it.
  bool reset_apply = false;
  if (geteuid() == 0 && lm_secure_settings_file(lm_path(LM_SETTING_FILE), &reset_apply) != 0)
    LogErr("ventro_lm_daemon", "can not restrict the settings file to the managers: %s",
           strerror(errno));
  if (reset_apply)
    LogErr("ventro_lm_daemon", "appleyWithoutRoot set back to false: the settings file could "
                               "be changed by others than root and the managers");
  lm_set_wllink_provider(lm_get_wl_flag);

  // Hold requests from the moment the bus is joined until the tables are
  // loaded (initialisation raises and lowers the lock again itself).
  setMsgMutex(1);
  Com_SetQuickRequests(lm_quick_request);
  if (Com_Initialize(0, lock.c_str(), ProcessCmd, debug_mode) != 0) {
    fprintf(stderr, "locd: cannot join the message bus at %s\n", lock.c_str());
    return 3;
  }

  lm_init_connection();

  // Carrier changes announced by the kernel wake the monitor's sleep.
  if (lm_link_watch_start() != 0)
    LogErr("ventro_lm_daemon", "no link announcements: %s", strerror(errno));
  startStatusThread();
  const char one[] = "1\n";
  (void)lm_replace_file(lm_path(LM_INITED_FILE), one, 2, 0644);
  m_init = 0;

  lm_main_loop();
  Com_Finalize();
  return 0;
}
