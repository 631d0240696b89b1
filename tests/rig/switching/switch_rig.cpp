/*
 * Builds profile records and stores them as raw struct bytes in the rig's root, listens for
 * datagrams, and runs a daemon with a scripted radio. Listener and ScriptedDaemon each hand their
 * work to rig_.Call on a background thread and are steered by marker files. The listener's work
 * creates a ".ready" file once bound, and both loops end when a ".stop" file appears. Stop()
 * creates that file and joins the thread. Heard() re-reads the listener's output file on each
 * call, so messages can be inspected while listening goes on. The scripted scan re-reads the
 * networks file on every read, so SetNetworks can change what later scans show.
 */
#include "switch_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>

#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "daemon/monitor.h"
#include "daemon/startup.h"
#include "daemon/wl_apply.h"
#include "libnetq/scan_decode.h"
#include "unit/scan/event_stream.h"
#include "support/udp.h"

namespace swrig {

namespace {

bool exists(const std::string &path) {
  return access(path.c_str(), F_OK) == 0;
}

// The result of lm_replace_file is discarded, so a failed write goes unnoticed here.
void write_whole(const std::string &path, const std::string &content, unsigned mode) {
  (void)lm_replace_file(path, content.data(), content.size(), mode);
}

// Empty lines are dropped, so a trailing newline adds no empty entry.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

} // namespace

// ---------------------------------------------------------------- records

LocationProfile Profile(const std::string &name, int link, const std::string &ssid,
                        const std::vector<std::string> &macs) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = link;
  p.UseDhcp = 1;
  p.SecurityMode = SEC_NONE;
  lm_set_text(p.Ssid, ssid);
  // Each MAC is written at the current MacCount, which then grows by one.
  for (const auto &m : macs) {
    lm_set_text(p.MacEntries[p.MacCount].Mac, m);
    ++p.MacCount;
  }
  return p;
}

// Colons are removed and hex letters are lowercased, e.g. "AA:0B" becomes "aa0b".
std::string MacText(const std::string &colons) {
  std::string out;
  for (char c : colons)
    if (c != ':') out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

// The code is the first four bytes in host byte order; a datagram shorter than four bytes gives 0.
uint32_t Msg::code() const {
  uint32_t c = 0;
  if (bytes.size() >= 4) memcpy(&c, bytes.data(), 4);
  return c;
}

std::string Msg::profile() const {
  if (code() == MSG_APPLY_PROGRESS) return lm_get_text(as<MsgApplyProgress>().progress.ProfileName);
  if (code() == MSG_FULL_STATUS) {
    auto m = std::make_unique<MsgFullStatus>(as<MsgFullStatus>());
    return lm_get_text(m->status.profile.ProfileName);
  }
  return "";
}

// ---------------------------------------------------------------- listener

bool Listener::Start() {
  static int n = 0;
  // The static counter gives each Start in this process a fresh file, so messages of an earlier
  // listener are not read back.
  file_ = rig_.dir() + "/heard-" + std::to_string(++n);
  stop_ = file_ + ".stop";
  std::string ready = file_ + ".ready";
  unlink(file_.c_str());
  unlink(stop_.c_str());
  unlink(ready.c_str());
  // Copies of the paths are captured so that the callable given to rig_.Call does not refer to
  // this object.
  std::string file = file_, stop = stop_;
  th_ = std::thread([this, file, stop, ready] {
    rig_.Call(
        [file, stop, ready] {
          int fds[2] = {bind_loopback_udp(LM_PORT_LM), bind_loopback_udp(LM_PORT_LMBACK)};
          // On a bind failure the ready file is never made, so Start's wait runs out after 10 s
          // and returns false.
          if (fds[0] < 0 || fds[1] < 0) return std::string("cannot bind");
          // The ready file appears only after both ports are bound, so anything sent after Start
          // returns true is caught.
          close(open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
          while (!exists(stop)) {
            pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            // The 100 ms poll timeout sets how often the stop file is checked.
            if (poll(p, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
              if (!(p[i].revents & POLLIN)) continue;
              std::string buf(LM_UDP_MAX, '\0');
              ssize_t got = recv(fds[i], buf.data(), buf.size(), 0);
              if (got < 0) continue;
              // One line per datagram: "1" for the lm port or "2" for lmback, a space, then the
              // bytes in hex.
              std::string line = std::to_string(i + 1) + " " + to_hex(buf.data(), got) + "\n";
              // The file is opened and appended per datagram, so a reader sees each line complete
              // as soon as it is written.
              int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
              if (fd >= 0) {
                (void)!write(fd, line.data(), line.size());
                close(fd);
              }
            }
          }
          return std::string();
        },
        900);
  });
  return lmrig::WaitUntil([&] { return exists(ready); }, 10000);
}

void Listener::Stop() {
  // Does nothing when never started or already stopped; the destructor relies on this.
  if (!th_.joinable()) return;
  close(open(stop_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  th_.join();
}

std::vector<Msg> Listener::Heard() const {
  std::vector<Msg> out;
  for (const auto &l : lines_of(lmrig::ReadFile(file_))) {
    if (l.size() < 3) continue;
    // The first character gives the port, and the hex after "N " gives the bytes back.
    out.push_back({l[0] - '0', from_hex(l.substr(2))});
  }
  return out;
}

size_t Listener::Count(uint32_t code) const {
  size_t n = 0;
  for (const auto &m : Heard())
    if (m.port == 1 && m.code() == code) ++n;
  return n;
}

std::vector<uint32_t> LmCodes(const std::vector<Msg> &msgs, size_t from) {
  std::vector<uint32_t> out;
  for (size_t i = from; i < msgs.size(); ++i)
    if (msgs[i].port == 1) out.push_back(msgs[i].code());
  return out;
}

// Greedy subsequence match: for have {1,5,2,3}, want {1,2,3} advances k to 3 and gives true, while
// want {2,1} stops at k=1 and gives false. An empty want is always true.
bool InOrder(const std::vector<uint32_t> &have, const std::vector<uint32_t> &want) {
  size_t k = 0;
  for (uint32_t c : have)
    if (k < want.size() && c == want[k]) ++k;
  return k == want.size();
}

// ---------------------------------------------------------------- root files

void Store(lmrig::Rig &rig, const LocationProfile &p) {
  // The bytes of the struct are written as they are, so the file holds LocationProfile's in-memory
  // layout.
  std::string rec(reinterpret_cast<const char *>(&p), sizeof p);
  write_whole(rig.Path(std::string(LM_LOCATION_DIR) + lm_get_text(p.ProfileName) + ".loc"), rec,
              0600);
}

void StoreSwitch(lmrig::Rig &rig, const SwitchConfig &cfg) {
  std::string rec(reinterpret_cast<const char *>(&cfg), sizeof cfg);
  write_whole(rig.Path(LM_SWITCH_FILE), rec, 0600);
}

void StoreSettings(lmrig::Rig &rig, const std::string &cur, int rf) {
  // For cur "office" and rf 0 this writes "curProfile=office\nrf=0\n".
  write_whole(rig.Path(LM_SETTING_FILE), "curProfile=" + cur + "\nrf=" + std::to_string(rf) + "\n",
              0666);
}

std::string Setting(lmrig::Rig &rig) {
  return lmrig::ReadFile(rig.Path(LM_SETTING_FILE));
}

// ---------------------------------------------------------------- wireless adapter

bool AddWirelessAdapter(lmrig::Rig &rig, const std::string &net) {
  const std::string laptop = rig.laptop_ns(), other = rig.net(net).ns;
  auto ip = [](std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    return lmrig::RunHost(args).ok();
  };
  // The first failing ip call ends setup with false and leaves earlier steps in place.
  if (!ip({"-n", laptop, "link", "add", kWlIf, "address", kWlMac, "type", "veth", "peer", "name",
           "wjack", "netns", other}) ||
      !ip({"-n", other, "link", "set", "wjack", "master", "br0", "up"}) ||
      !ip({"-n", laptop, "link", "set", kWlIf, "up"}))
    return false;
  // The root's /proc: the laptop's own network tables, and a wireless
  // table that names wlan0.
  const std::string proc = rig.Path("/proc");
  // unlink fails on a directory, so setup continues only when the root's /proc is not one.
  if (unlink(proc.c_str()) != 0 || mkdir(proc.c_str(), 0755) != 0 ||
      mkdir((proc + "/net").c_str(), 0755) != 0)
    return false;
  // dev and route point to the /proc/net of whichever process reads them.
  for (const char *t : {"dev", "route"})
    if (symlink((std::string("/proc/net/") + t).c_str(), (proc + "/net/" + t).c_str()) != 0)
      return false;
  write_whole(proc + "/net/wireless",
              "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
              " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
              " wlan0: 0000   70.  -40.  -256        0      0      0      0      0        0\n",
              0644);
  return true;
}

std::string AddressOf(lmrig::Rig &rig, const std::string &ifname) {
  lmrig::Result r = rig.Run("ip -4 -o addr show dev " + ifname + " | awk '{print $4}' | head -1");
  std::string a = r.out;
  while (!a.empty() && isspace(static_cast<unsigned char>(a.back())))
    a.pop_back();
  return a.substr(0, a.find('/'));
}

bool AddressIn(lmrig::Rig &rig, const std::string &ifname, const std::string &net) {
  const std::string &server = rig.net(net).server; // 10.231.<k>.1
  std::string prefix = server.substr(0, server.rfind('.') + 1);
  return AddressOf(rig, ifname).rfind(prefix, 0) == 0;
}

// ---------------------------------------------------------------- scripted daemon

void ScriptedDaemon::Start() {
  static int n = 0;
  log_ = rig_.dir() + "/scripted-locd-" + std::to_string(++n) + ".log";
  stop_ = log_ + ".stop";
  unlink(stop_.c_str());
  std::string log = log_, stop = stop_, networks = Networks();
  th_ = std::thread([this, log, stop, networks] {
    rig_.Call(
        [log, stop, networks] {
          // The child's stdout and stderr go to the log file that Log() reads.
          int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
          if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
          }
          // The radio: the networks of the file, or no answer at all.
          ScanIoctls io;
          io.get_range = [networks](int, const char *, struct iw_range *r) {
            if (!exists(networks)) {
              errno = ENODEV;
              return -1;
            }
            *r = range_24ghz();
            return 0;
          };
          io.trigger = [](int, const char *) { return 0; };
          io.read = [networks](int, const char *, char *buf, uint16_t *len) {
            EventStream s;
            // BSSIDs are 02:5c:00:00:00:k, with k counting from 1 in file order, so the third line
            // gets ...:03.
            uint8_t k = 0;
            for (const auto &ssid : lines_of(lmrig::ReadFile(networks))) {
              if (ssid == kHidden)
                s.ap({0x02, 0x5c, 0x00, 0x00, 0x00, ++k}).essid("", 0).qual(60);
              else
                s.cell({0x02, 0x5c, 0x00, 0x00, 0x00, ++k}, ssid, false, 70);
            }
            // When the buffer is too small, the needed size is reported in *len together with
            // E2BIG, as the wireless-extensions scan call does.
            if (s.size() > *len) {
              *len = static_cast<uint16_t>(s.size());
              errno = E2BIG;
              return -1;
            }
            memcpy(buf, s.bytes().data(), s.size());
            *len = static_cast<uint16_t>(s.size());
            return 0;
          };
          lm_set_scan_ioctls(io);
          lm_set_quality_reader([](const char *) { return 70; });
          lm_wl_set_quality_reader([](const char *) { return 70; });
          // The watcher flushes stdio so the log is complete, then _exit ends the child without
          // waiting for locd_main to return.
          std::thread([stop] {
            while (!exists(stop))
              usleep(50 * 1000);
            fflush(nullptr);
            _exit(0);
          }).detach();
          // Writable arrays are used because locd_main takes char** arguments.
          char prog[] = "locd", debug[] = "-d";
          char *argv[] = {prog, debug, nullptr};
          locd_main(2, argv);
          return std::string();
        },
        900);
  });
}

void ScriptedDaemon::Stop() {
  if (!th_.joinable()) return;
  close(open(stop_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  th_.join();
}

void ScriptedDaemon::SetNetworks(const std::vector<std::string> &ssids) {
  std::string text;
  for (const auto &s : ssids)
    text += s + "\n";
  // One SSID per line, in the format the scripted read parses.
  write_whole(Networks(), text, 0644);
}

std::string ScriptedDaemon::Log() const {
  return lmrig::ReadFile(log_);
}

// ---------------------------------------------------------------- helpers

std::string LocdCommand() {
  return std::string("exec ") + LM_BINARY_DIR + "/daemon/locd -d";
}

bool WaitStarted(lmrig::Rig &rig, int ms) {
  // Waits until LM_INITED_FILE holds a '1' anywhere, or until ms runs out.
  return lmrig::WaitUntil(
      [&] { return lmrig::ReadFile(rig.Path(LM_INITED_FILE)).find('1') != std::string::npos; }, ms);
}

lmrig::Result Lmctl(lmrig::Rig &rig, const std::string &args, int timeout_s) {
  return rig.Run(std::string(LM_BINARY_DIR) + "/tools/lmctl " + args, timeout_s);
}

size_t Occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  // Counts non-overlapping matches: "aa" occurs once in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
    ++n;
  return n;
}

} // namespace swrig
