/*
 * Runs the daemon in-process for wireless tests, with every outside effect replaced by recording
 * or scripted code. SetUp binds two loopback UDP receivers and replaces the link, quality, probe,
 * sleep, pipe, control-socket and WEP encode seams with lambdas. It then resets the daemon globals
 * and the sandbox files, and TearDown clears those seams again before the base teardown. The test
 * thread and the monitor thread both reach the recorded pipe lines, control commands and sleeps,
 * so each sits behind its own mutex. The scripted wpa_cli answers in tools are read under
 * tools_mutex, and the helpers read the recordings back, drain progress datagrams and build
 * profiles.
 */
#include "wl_fixture.h"

#include <arpa/inet.h>
#include <iwlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"
#include "daemon/wep_key.h"
#include "daemon/wl_apply.h"
#include "daemon/wpa_ctrl.h"
#include "libnetq/netq.h"
#include "libnetq/seams.h"
#include "support/udp.h"

namespace wpa_out {
const char *const kListHeader = "network id / ssid / bssid / flags\n";
// The pipe runner returns a status reply exactly as written when a test puts it in tools.status.
const char *const kCompleted = "bssid=f4:ec:38:5a:21:90\n"
                               "freq=2437\n"
                               "ssid=Office\n"
                               "id=0\n"
                               "mode=station\n"
                               "wifi_generation=4\n"
                               "pairwise_cipher=CCMP\n"
                               "group_cipher=CCMP\n"
                               "key_mgmt=WPA2-PSK\n"
                               "wpa_state=COMPLETED\n"
                               "address=00:1b:77:4e:52:a3\n"
                               "uuid=5d2c4b9e-1f0a-5b6c-8d7e-2a3b4c5d6e7f\n";
const char *const kScanning = "wpa_state=SCANNING\n"
                              "address=00:1b:77:4e:52:a3\n"
                              "uuid=5d2c4b9e-1f0a-5b6c-8d7e-2a3b4c5d6e7f\n";
const char *const kDisconnected = "wpa_state=DISCONNECTED\n"
                                  "address=00:1b:77:4e:52:a3\n"
                                  "uuid=5d2c4b9e-1f0a-5b6c-8d7e-2a3b4c5d6e7f\n";
const char *const kEapFailure = "bssid=f4:ec:38:5a:21:94\n"
                                "freq=5180\n"
                                "ssid=Corp\n"
                                "id=0\n"
                                "mode=station\n"
                                "pairwise_cipher=CCMP\n"
                                "group_cipher=CCMP\n"
                                "key_mgmt=WPA2/IEEE 802.1X/EAP\n"
                                "wpa_state=ASSOCIATED\n"
                                "address=00:1b:77:4e:52:a3\n"
                                "Supplicant PAE state=HELD\n"
                                "suppPortStatus=Unauthorized\n"
                                "EAP state=FAILURE\n"
                                "uuid=5d2c4b9e-1f0a-5b6c-8d7e-2a3b4c5d6e7f\n";
} // namespace wpa_out

// These are static because the wireless quality reader installed in SetUp is a lambda with no
// capture, so it can only reach statics. SetUp resets both for every test.
int WlTest::quality = 70;
int WlTest::quality_reads = 0;

namespace {

// Removes at most one trailing redirection, the first of the two that matches, so "x 2>/dev/null"
// becomes "x". A line with neither suffix is returned unchanged.
std::string strip_suffix(std::string l) {
  for (const char *s : {" &>/dev/null", " 2>/dev/null"}) {
    size_t n = strlen(s);
    if (l.size() >= n && l.compare(l.size() - n, n, s) == 0) return l.substr(0, l.size() - n);
  }
  return l;
}

} // namespace

void WlTest::SetUp() {
  DaemonTest::SetUp();
  // Tools goes back to its defaults and the recordings are cleared before any seam is installed,
  // so scripted answers and records never carry over from an earlier test.
  tools = Tools{};
  clear_lines();
  clear_sleeps();
  // A port offset of this test program's own.
  const std::vector<int> fds = bind_loopback_udp_offset({LM_PORT_LM, LM_PORT_LMBACK}, 23000);
  // Both sockets must be bound. Otherwise the assertion leaves SetUp early, lm_fd and back_fd keep
  // their -1 defaults, and TearDown's checks skip them.
  ASSERT_EQ(fds.size(), 2u) << "no free pair of loopback ports";
  lm_fd = fds[0];
  back_fd = fds[1];

  // Names no host interface has; the monitor's readers are scripted, so
  // nothing ever queries or probes a real interface.
  strcpy(eth_id, "lmteth0");
  strcpy(m_wl_id, "wlan0");
  // The link reader always reports 1, the generic quality reader 0 and the probe reader -1. Only
  // the wireless quality reader follows the test, through quality.
  lm_set_link_reader([](const char *) { return 1; });
  lm_set_quality_reader([](const char *) { return 0; });
  lm_set_probe_reader([](char *, const char *) { return -1; });
  quality = 70;
  quality_reads = 0;
  lm_wl_set_quality_reader([](const char *) {
    ++quality_reads;
    return quality;
  });
  lm_set_wllink_provider(lm_get_wl_flag);

  // On the monitor thread (lm_thread_stop is non-null) the sleep really waits on the stop
  // condition and returns false as soon as stop is set. On any other thread it only records the
  // milliseconds and returns true at once, so a 5000 ms poll in a test takes no time.
  lm_set_sleeper([this](unsigned ms) {
    if (StopSignal *s = lm_thread_stop()) { // the monitor thread: really wait
      std::unique_lock<std::mutex> l(s->m);
      return !s->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return s->stop; });
    }
    std::lock_guard<std::mutex> g(sleep_mutex);
    slept.push_back(ms);
    return true;
  });

  // Every piped command is recorded with the root stripped. "cat" commands run for real against
  // the sandbox, any other command that is not wpa_cli yields empty output and 0, and wpa_cli
  // requests are answered from tools by substring.
  lm_set_pipe_runner([this](const std::string &cmd, std::string &out) {
    out.clear();
    std::string line = lm_strip_root(cmd);
    std::lock_guard<std::mutex> g(tools_mutex);
    piped.push_back(line);
    if (line.rfind("cat ", 0) == 0) return lm_real_run_pipe(cmd, out); // files of the sandbox
    if (line.rfind("wpa_cli ", 0) != 0) return 0;
    // The pattern is anchored at the end, so "get_network 3 ssid" matches and captures 3. An id
    // with no ssid_of entry is answered with "FAIL\n".
    static const std::regex get(R"(get_network (\d+) ssid$)");
    std::smatch m;
    if (line.find(" list_network") != std::string::npos) {
      out = tools.list;
    } else if (std::regex_search(line, m, get)) {
      auto it = tools.ssid_of.find(std::stoi(m[1]));
      out = it == tools.ssid_of.end() ? "FAIL\n" : it->second;
    } else if (line.find(" add_network") != std::string::npos) {
      out = tools.add;
    } else if (line.find(" status") != std::string::npos) {
      if (!tools.status.empty()) {
        // Each status poll takes the next queued reply, and the last one repeats. With three
        // replies, calls 0, 1 and 2 get them in turn and call 5 gets index min(5, 2) = 2.
        // status_calls counts every poll, even when nothing is queued and out stays empty.
        size_t i = std::min(static_cast<size_t>(tools.status_calls), tools.status.size() - 1);
        out = tools.status[i];
      }
      ++tools.status_calls;
    }
    return 0;
  });

  // The supplicant's control socket: PING answers when it runs; every
  // other request joins the recorded lines as "ctrl <if>: <request>".
  lm_set_wpa_ctrl_call([this](const std::string &ifname, const std::string &req,
                              std::string &reply) {
    // PING is neither recorded nor refused. Returning -1 makes the supplicant look absent until a
    // test sets supplicant_running.
    if (req == "PING") {
      std::lock_guard<std::mutex> g(tools_mutex);
      if (!tools.supplicant_running) return -1;
      reply = "PONG\n";
      return 0;
    }
    {
      // cmd_mutex is released before tools_mutex is taken, so the two locks are never held
      // together.
      std::lock_guard<std::mutex> g(cmd_mutex);
      cmds.push_back("ctrl " + ifname + ": " + req);
    }
    std::lock_guard<std::mutex> g(tools_mutex);
    // A request containing the refuse text gets "FAIL\n". An empty refuse never refuses anything.
    reply =
        !tools.refuse.empty() && req.find(tools.refuse) != std::string::npos ? "FAIL\n" : "OK\n";
    return 0;
  });
  // The WEP key request as the driver would get it, recorded the same way.
  lm_set_encode_call([this](const struct iwreq &wrq) {
    // The key bytes are hex-encoded so that binary keys stay printable in the record: bytes 0x12
    // 0xab give "12ab". The flags print as four hex digits, so flags 5 become "0x0005".
    std::string key(static_cast<const char *>(wrq.u.data.pointer), wrq.u.data.length);
    std::string hex;
    for (unsigned char c : key) {
      char b[3];
      snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    char flags[16];
    snprintf(flags, sizeof flags, "0x%04x", wrq.u.data.flags);
    std::lock_guard<std::mutex> g(cmd_mutex);
    cmds.push_back(std::string("SIOCSIWENCODE ") + wrq.ifr_name + " flags " + flags + " key " +
                   hex);
    return 0;
  });

  // m_iWaitResult 45 and m_bApplyprofile 0 are the values the apply tests check are restored after
  // an apply.
  m_init = 0;
  m_iWaitResult = 45;
  m_bApplyprofile = 0;
  s_link_eth = s_link_wl = s_link = 7;
  set_flag(0);
  set_aps({});
  set_flag_autoswitch(0);
  // Every test starts with an empty curProfile in setting.conf.
  sb->write("/opt/orvex/lm/cfg/setting.conf", "curProfile=\nrf=0\n", 0666);
  sb->write("/etc/.keep", "");
}

void WlTest::TearDown() {
  // The status thread is stopped first, while the seams it may call are still installed.
  stopStatusThread();
  lm_set_wpa_ctrl_call(nullptr);
  lm_set_encode_call(nullptr);
  lm_set_link_reader(nullptr);
  lm_set_quality_reader(nullptr);
  lm_set_probe_reader(nullptr);
  lm_wl_set_quality_reader(nullptr);
  lm_set_wllink_provider(nullptr);
  // Only sockets that SetUp actually bound are closed.
  if (lm_fd >= 0) close(lm_fd);
  if (back_fd >= 0) close(back_fd);
  m_init = 1;
  m_wl_id[0] = 0;
  eth_id[0] = 0;
  DaemonTest::TearDown();
}

// Strips one trailing redirection from each recorded command, so expectations can be written
// without it.
std::vector<std::string> WlTest::lines() {
  std::vector<std::string> out;
  for (auto &l : commands())
    out.push_back(strip_suffix(l));
  return out;
}

std::vector<std::string> WlTest::pipe_lines() {
  std::lock_guard<std::mutex> g(tools_mutex);
  return piped;
}

void WlTest::clear_lines() {
  clear_commands();
  std::lock_guard<std::mutex> g(tools_mutex);
  piped.clear();
}

std::vector<unsigned> WlTest::sleeps() {
  std::lock_guard<std::mutex> g(sleep_mutex);
  return slept;
}

void WlTest::clear_sleeps() {
  std::lock_guard<std::mutex> g(sleep_mutex);
  slept.clear();
}

// Reads back_fd first, then lm_fd, and reads each socket until a 100 ms poll finds nothing. Only
// datagrams exactly the size of MsgApplyProgress with code MSG_APPLY_PROGRESS count. Records from
// back_fd are returned, while those on lm_fd are only counted into *to_all, which may be null.
std::vector<ApplyProgress> WlTest::progress(int *to_all) {
  std::vector<ApplyProgress> out;
  int all = 0;
  for (int fd : {back_fd, lm_fd}) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      std::vector<char> b(LM_UDP_MAX);
      ssize_t n = recv(fd, b.data(), b.size(), 0);
      // A datagram of any other size is skipped, and so is a failed recv, whose -1 never equals
      // the size.
      if (n != static_cast<ssize_t>(sizeof(MsgApplyProgress))) continue;
      MsgApplyProgress m;
      memcpy(&m, b.data(), sizeof m);
      if (m.code != MSG_APPLY_PROGRESS) continue;
      if (fd == back_fd)
        out.push_back(m.progress);
      else
        ++all;
    }
  }
  if (to_all) *to_all = all;
  return out;
}

// Empties both sockets, so the next progress() call sees only records sent after this point.
void WlTest::drain() {
  (void)progress();
}

// Counts matches that do not overlap, because the search resumes after each match: "aa" in "aaa"
// counts once.
int WlTest::count_in_log(const std::string &text) {
  std::string log = errorlog();
  int n = 0;
  for (size_t pos = 0; (pos = log.find(text, pos)) != std::string::npos; pos += text.size())
    ++n;
  return n;
}

void WlTest::set_flag(int flag) {
  std::lock_guard<std::mutex> l(mutex_wl);
  wl_info.flag = flag;
}

// Zeroes the whole scan table, then appends one entry per name with a fixed address, quality 60
// and channel 6, so entries differ only by ESSID. An empty list leaves Count at 0.
void WlTest::set_aps(const std::vector<std::string> &essids) {
  std::lock_guard<std::mutex> l(mutex_wl);
  memset(&wl_info.aps, 0, sizeof wl_info.aps);
  for (const auto &e : essids) {
    AccessPointEntry &a = wl_info.aps.entries[wl_info.aps.Count++];
    lm_set_text(a.Essid, e);
    lm_set_text(a.Address, "F4:EC:38:5A:21:90");
    a.Quality = 60;
    a.Channel = 6;
  }
}

LocationProfile wl_profile(const std::string &name, const std::string &ssid, uint32_t mode) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = LINK_WIRELESS;
  p.UseDhcp = 0;
  lm_text_to_ip("10.0.0.5", p.IpAddress);
  lm_text_to_ip("255.255.255.0", p.SubnetMask);
  lm_text_to_ip("10.0.0.1", p.Gateway);
  lm_set_text(p.Ssid, ssid);
  p.SecurityMode = mode;
  return p;
}

// Scans in order and returns at the first match, so with duplicates the lowest index is reported.
int index_of(const std::vector<std::string> &v, const std::string &s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return static_cast<int>(i);
  return -1;
}

int count_of(const std::vector<std::string> &v, const std::string &s) {
  return static_cast<int>(std::count(v.begin(), v.end(), s));
}
