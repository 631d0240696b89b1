// The Ethernet apply: a fixed sequence of system commands interleaved with
// progress notifications, and the stop path that takes the adapter down.
#include "eth_apply.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapters.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "firewall.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "notify.h"
#include "procs.h"
#include "proxy.h"
#include "state.h"
#include "store.h"

namespace {

// Tag given to every LogErr call in this file.
const char *const kTag = "ventro_lm_daemon";

std::string ifconfig() {
  return lm_path_word("/sbin/ifconfig");
}

// Records the name under KEY_CUR_PROFILE in the settings file, ignoring the write's result; the
// stop path writes an empty name.
void save_cur_profile(const std::string &name) {
  (void)setting_write(lm_path(LM_SETTING_FILE), KEY_CUR_PROFILE, name, false);
}

// Optional replacement for the address lookup in has_ipv4, set through lm_set_addr_reader; null
// means the real getifipaddr lookup. Atomic, so it can be swapped from another thread.
std::atomic<AddrReader> g_addr_reader{nullptr};

bool has_ipv4(const std::string &ifname) {
  if (AddrReader r = g_addr_reader.load()) return r(ifname.c_str());
  const char *a = getifipaddr(ifname.c_str());
  return a && *a && strcmp(a, "0.0.0.0") != 0;
}

std::atomic<UpReader> g_up_reader{nullptr};

// Reads the kernel's interface flags through SIOCGIFFLAGS on a short-lived datagram socket. Names
// that are empty or IFNAMSIZ long or longer count as down, because ifr_name needs room for its
// terminating zero. Any failure also counts as down, so the caller then runs ifconfig up.
bool is_up(const std::string &ifname) {
  if (UpReader r = g_up_reader.load()) return r(ifname.c_str());
  if (ifname.empty() || ifname.size() >= IFNAMSIZ) return false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  memcpy(ifr.ifr_name, ifname.data(), ifname.size());
  bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags & IFF_UP);
  close(fd);
  return up;
}

void post_eth(const ApplyProgress &ap, int target) {
  dprintf("apply eth, step: %d\n", ap.CurrentStep);
  post_apply_progress(ap, target);
}

} // namespace

// Lays out the four steps at the indexes do_eth_apply marks: 0 enable adapter, 1 settings, 2
// browser (proxy), 3 wait for an address. All start pending.
void init_eth_applyprogress(ApplyProgress &ap, const LocationProfile &p) {
  memset(&ap, 0, sizeof ap);
  lm_set_text(ap.ProfileName, lm_get_text(p.ProfileName));
  ap.StepCount = 4;
  ap.CurrentStep = 0;
  const uint8_t ids[4] = {STEP_ENABLE_ADAPTER, STEP_APPLY_SETTINGS, STEP_BROWSER, STEP_WAIT_IP};
  for (int i = 0; i < 4; ++i) {
    ap.Steps[i].id = ids[i];
    ap.Steps[i].state = STEP_PENDING;
  }
}

void lm_set_addr_reader(AddrReader r) { g_addr_reader = r; }
void lm_set_up_reader(UpReader r) { g_up_reader = r; }

// ---------------------------------------------------------------- apply

int lm_eth_apply(const LocationProfile *p) {
  // The apply runs under mutex_apply_profile; the status follow-up runs after the lock is
  // released. On failure the event is signalled unless get_cur_status, given the current wireless
  // profile if there is one, returns 2.
  int r;
  {
    std::lock_guard<std::mutex> l(mutex_apply_profile);
    r = do_eth_apply(p);
  }
  if (r != 0) {
    LocationProfile wl;
    bool has_wl = get_cur_profile(1, &wl);
    int at = 1;
    if (get_cur_status(has_wl ? &wl : nullptr, &at) != 2) lm_signal_event();
  } else {
    update_linkstatus(0, 0);
    do_status_change(0);
  }
  return r;
}

// With timeout 15 and AutoDns 1 this gives dhcpcd with -C -D -K --nodelay -t 15 and then the
// quoted interface word. With AutoDns 0 an extra "-C resolv.conf" comes before the interface word.
std::string lm_dhcpcd_line(int timeout, const std::string &ifword, const LocationProfile &p) {
  return lm_path_word("/sbin/dhcpcd") + " -C -D -K " + lm_dhcpcd_fast_options() + " -t " +
         std::to_string(timeout) +
         (p.AutoDns == 0 ? " -C resolv.conf " : " ") + ifword;
}

static void stop_eth(bool then_up);

std::string lm_dhcpcd_fast_options() {
  return "--nodelay";
}

// Expects the caller to hold mutex_apply_profile, as lm_eth_apply does. Every failure after the
// first check restarts the status thread and returns -1.
int do_eth_apply(const LocationProfile *p) {
  if (!p) return -1;
  const std::string eth = lm_eth();
  ApplyProgress ap;
  init_eth_applyprogress(ap, *p);

  // An inactive Ethernet status fails before anything is stopped or changed. Two notices go only
  // to TARGET_LMBACK: one with every step pending, then one with step 0 failed.
  if (lm_get_eth_stauts() == 1) {
    post_eth(ap, TARGET_LMBACK);
    ap.Steps[0].state = STEP_FAILED;
    LogErr(kTag, "eth status no active");
    post_eth(ap, TARGET_LMBACK);
    LogErr(kTag, "apply wired profile err");
    startStatusThread();
    return -1;
  }

  // The stop leaves the adapter to the "up" of step 5 below.
  stop_eth(false);
  // Must follow stop_eth, which clears these slots; both slots then name p.
  set_cur_profile(0, p);
  set_cur_profile(-1, p);

  ap.CurrentStep = 0;
  post_eth(ap, TARGET_ALL);
  // An adapter that is up already has nothing to gain from the command.
  if (!is_up(eth)) execCmd(ifconfig() + " " + shell_quote(eth) + " up");
  ap.CurrentStep = 1;
  ap.Steps[0].state = STEP_DONE;
  post_eth(ap, TARGET_ALL);

  // DNS is written here only for manual DNS. The VPN program text is run as a command. Only a
  // firewall start failure can fail step 1.
  if (p->AutoDns == 0) lm_set_dns_config(p);
  if (p->VpnEnabled) execCmd(lm_get_text(p->VpnProgram));
  if (p->FirewallEnabled && lm_firewall_start() != 0) {
    ap.Steps[1].state = STEP_FAILED;
    post_eth(ap, TARGET_ALL);
    LogErr(kTag, "apply wired profile err");
    startStatusThread();
    return -1;
  }
  ap.CurrentStep = 2;
  ap.Steps[1].state = STEP_DONE;
  post_eth(ap, TARGET_ALL);

  (void)lm_proxy_set_config(p);
  ap.CurrentStep = 3;
  ap.Steps[2].state = STEP_DONE;
  post_eth(ap, TARGET_ALL);

  // With a static address, lm_ip_config's result is ignored and status stays 0. With DHCP,
  // m_iWaitResult is 250 for the tries and restored afterwards. There are two dhcpcd runs with
  // timeouts of 15 and then 30 seconds.
  int status = 0;
  if (p->UseDhcp == 0) {
    (void)lm_ip_config(eth.c_str(), p);
  } else {
    int saved_wait = m_iWaitResult;
    m_iWaitResult = 250;
    int timeout = 15;
    bool got = false;
    for (int i = 0; i < 2; ++i) {
      dprintf("get ip times: %d\n", i);
      status = execCmd(lm_dhcpcd_line(timeout, shell_quote(eth), *p));
      lm_track_dhcp_client(eth); // dhcpcd went to the background: its pid file names it
      // have_right_ip takes a non-const profile, so its lookup works on a copy and the caller's
      // profile stays unchanged.
      LocationProfile probe = *p;
      if (have_right_ip(&probe, 0) == 0) {
        got = true;
        break;
      }
      lm_sleep_s(1);
      timeout *= 2;
    }
    m_iWaitResult = saved_wait;
    // The loop can also end with got true but status holding a non-zero dhcpcd result from that
    // try; that too fails step 3.
    if (!got) status = 7777;
  }
  // On failure the adapter is brought up again, because stop_eth(false) left that to step 0.
  if (status != 0) {
    execCmd(ifconfig() + " " + shell_quote(eth) + " up");
    ap.CurrentStep = 3;
    ap.Steps[3].state = STEP_FAILED;
    LogErr(kTag, "get ip err");
    post_eth(ap, TARGET_ALL);
    LogErr(kTag, "apply wired profile err");
    startStatusThread();
    return -1;
  }

  ap.CurrentStep = 3;
  ap.Steps[3].state = STEP_DONE;
  post_eth(ap, TARGET_ALL);
  save_cur_profile(lm_get_text(p->ProfileName));
  startStatusThread();
  dprintf("apply eth ok!\n\n");
  return 0;
}

// ---------------------------------------------------------------- stop

namespace {
void stop_eth_adapter(const std::string &eth, bool then_up);
} // namespace

// The stop requested from outside leaves the adapter up afterwards.
void do_stop_eth() { stop_eth(true); }

// The order is: clear the saved name, stop the status thread, mark the link down, notify, clear
// the adapter, then empty the slots. Slot -1 is emptied only when it names the same profile as
// slot 0.
static void stop_eth(bool then_up) {
  dprintf("do stop eth\n");
  save_cur_profile("");
  stopStatusThread();
  update_linkstatus(-1, 0);
  do_status_changed_quick(0);

  // Nothing to stop on an adapter the machine lacks.
  if (const auto eth = lm_adapter(ADAPTER_ETH)) stop_eth_adapter(*eth, then_up);

  if (get_cur_name(0) == get_cur_name(-1)) set_cur_profile(-1, nullptr);
  set_cur_profile(0, nullptr);
}

namespace {
// The adapter is brought up only when then_up is set; the apply path passes false and brings it up
// itself.
void stop_eth_adapter(const std::string &eth, bool then_up) {
  // The interface's DHCP clients and ifplugd, ended in-process by the
  // pids found for them (root's only), SIGKILL after 3 s.
  lm_end_dhcp_clients(eth);
  // An adapter without an address has nothing to clear (the command would
  // change nothing); an apply brings the adapter up itself right after.
  if (has_ipv4(eth)) execCmd(ifconfig() + " " + shell_quote(eth) + " " + "0.0.0.0");
  if (then_up) execCmd(ifconfig() + " " + shell_quote(eth) + " up");
}
} // namespace

// ---------------------------------------------------------------- addresses

int lm_ip_config(const char *ifname, const LocationProfile *p) {
  // Runs three commands: address, netmask, default route. The first two results are ignored, and
  // the route command's result is returned.
  if (!ifname || !p) return -1;
  const std::string quoted = shell_quote(ifname);
  std::string c1 = ifconfig() + " " + quoted + " " + shell_quote(lm_ip_to_text(p->IpAddress));
  dprintf("%s\n", c1.c_str());
  execCmd(c1);
  std::string c2 =
      ifconfig() + " " + quoted + " netmask " + shell_quote(lm_ip_to_text(p->SubnetMask));
  dprintf("%s\n", c2.c_str());
  execCmd(c2);
  std::string c3 =
      "route add default gw " + shell_quote(lm_ip_to_text(p->Gateway)) + " " + quoted + "\n";
  dprintf("%s\n", c3.c_str());
  return execCmd(c3);
}

// A static profile is accepted at once. With DHCP there are up to three lookups, 1 s apart, cut
// short when lm_sleep_s returns false. Returns 0 when an address is found, 2 otherwise, and -1 for
// null.
int have_right_ip(LocationProfile *p, int adapter) {
  if (!p) return -1;
  if (p->UseDhcp != 1) {
    dprintf("get a static ip\n");
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (lm_get_ip(p, adapter) == 0) return 0;
    if (!lm_sleep_s(1)) break;
  }
  LogErr(kTag, "can not get the right ip");
  return 2;
}

// Same answer as have_right_ip, from a single lookup with no wait.
int have_ip_now(LocationProfile *p, int adapter) {
  if (!p) return -1;
  if (p->UseDhcp != 1) return 0;
  return lm_get_ip(p, adapter) == 0 ? 0 : 2;
}

int lm_get_gateway(LocationProfile *p, int adapter) {
  if (!p) return -1;
  if (p->UseDhcp != 1) return 0;
  std::string ifname = adapter ? lm_eth() : std::string(wl_id());
  const char *gw = getifgateway(ifname.c_str());
  if (!gw || !*gw || !lm_text_to_ip(gw, p->Gateway)) lm_text_to_ip("0.0.0.0", p->Gateway);
  return 0;
}

// When the protocol text (Values[0]) contains "dhcp", only UseDhcp changes. Otherwise address and
// mask come from Values[2] and Values[5]. The gateway is written only when one is found, else the
// old value stays.
int lm_get_tcpip(LocationProfile *p, int adapter) {
  if (!p) return -1;
  AdapterInfo info;
  memset(&info, 0, sizeof info);
  int rc = adapter ? lm_getEthInfo(&info) : lm_getWlInfo(&info);
  if (rc != 0) return -1;
  std::string proto = lm_get_text(info.Values[0]);
  if (proto.find("dhcp") != std::string::npos) {
    p->UseDhcp = 1;
    return 0;
  }
  p->UseDhcp = 0;
  lm_text_to_ip(lm_get_text(info.Values[2]), p->IpAddress);
  lm_text_to_ip(lm_get_text(info.Values[5]), p->SubnetMask);
  std::string ifname = lm_get_text(info.Interface);
  const char *gw = getifgateway(ifname.c_str());
  if (gw && *gw) lm_text_to_ip(gw, p->Gateway);
  return 0;
}

// ---------------------------------------------------------------- DNS

// A search list is written in double quotes as given when every domain is
// made of plain host-name characters; anything else goes through
// shell_quote, so that no profile text can change the command.
static bool plain_domain(const std::string &d) {
  // An empty domain counts as plain.
  for (unsigned char c : d)
    if (!(isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

void lm_set_dns_config(const LocationProfile *p) {
  if (!p) return;
  const std::string base = "modify_resolvconf modify -s dhcpcd -p ventro_lm_daemon -t lm_tarquil ";
  int n = p->DnsCount > LM_MAX_DNS ? LM_MAX_DNS : p->DnsCount;
  if (n > 0) {
    std::string list = "\"";
    for (int i = 0; i < n; ++i) {
      const uint8_t *b = p->DnsServers[i].b;
      char buf[32];
      snprintf(buf, sizeof buf, "%d%s%d%s%d%s%d%s", b[0], ".", b[1], ".", b[2], ".", b[3], " ");
      list += buf;
    }
    list += "\"";
    execCmd(base + "-n " + list);
  }
  int m = p->DnsSuffixCount > LM_MAX_DNS ? LM_MAX_DNS : p->DnsSuffixCount;
  if (m > 0) {
    std::string joined;
    bool plain = true;
    for (int i = 0; i < m; ++i) {
      std::string d = lm_get_text(p->DnsSuffixes[i]);
      if (i > 0) joined += " ";
      joined += d;
      plain = plain && plain_domain(d);
    }
    execCmd(base + "-l " + (plain ? "\"" + joined + "\"" : shell_quote(joined)));
  }
}

// Split the text after a keyword at blanks and line breaks; the first empty
// piece ends the list.
static std::vector<std::string> resolv_tokens(const std::string &line, size_t after) {
  // Only blanks and newlines separate tokens, not tabs. For " a b\n" after the keyword's blank
  // this gives "a" and "b", then the empty rest ends the list. "a  b" stops after "a", because the
  // second blank yields an empty piece.
  std::vector<std::string> out;
  if (after >= line.size()) return out;
  std::string rest = line.substr(after);
  size_t pos = 0;
  for (;;) {
    size_t end = rest.find_first_of(" \n", pos);
    std::string tok = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (tok.empty()) break;
    out.push_back(tok);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

// When resolv.conf can't be read, p is left untouched. Each line is taken with its newline. A line
// is matched by the text anywhere in it, and "nameserver" is checked before "search". Tokens that
// don't parse as IPv4 are skipped without using a slot.
void lm_get_dns_config(LocationProfile *p) {
  if (!p) return;
  std::string content;
  if (lm_read_file(lm_path("/etc/resolv.conf"), content) != 0) return;
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    std::string line =
        content.substr(start, nl == std::string::npos ? std::string::npos : nl - start + 1);
    start = nl == std::string::npos ? content.size() : nl + 1;
    size_t k;
    if ((k = line.find("nameserver")) != std::string::npos) {
      int count = 0;
      for (const auto &tok : resolv_tokens(line, k + strlen("nameserver") + 1)) {
        if (count >= LM_MAX_DNS) break;
        Ipv4Slot slot;
        if (!lm_text_to_ip(tok, slot)) continue; // not IPv4 (an IPv6 server)
        p->DnsServers[count++] = slot;
      }
      p->DnsCount = static_cast<uint8_t>(count);
    } else if ((k = line.find("search")) != std::string::npos) {
      int count = 0;
      for (const auto &tok : resolv_tokens(line, k + strlen("search") + 1)) {
        if (count >= LM_MAX_DNS) break;
        lm_set_text(p->DnsSuffixes[count++], tok);
      }
      p->DnsSuffixCount = static_cast<uint8_t>(count);
    }
  }
}
