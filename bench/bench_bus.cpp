// Bus round trip and throughput: a server with a trivial handler in this
// process, clients sending 4-byte requests and reading 8-byte replies.
// The reference, in the same run: a raw echo over a Unix stream socket,
// one connection per request with the same frames (a blocking accept loop
// on one thread; the client connects, sends, reads, closes). For each, one
// client's round trip (min/median/max over several rounds), the process's
// CPU time and context switches per request, and eight clients' rate.
// Usage: bench_bus [requests per client, default 5000] [rounds, default 10]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "courier/courier.h"

namespace {

using Clock = std::chrono::steady_clock;

void trivial_handler(const char *req, int reqlen, char *reply, int *replysize, const PeerInfo &) {
  std::memset(reply, 0, 8);
  if (reqlen >= 4) std::memcpy(reply + 4, req, 4);
  *replysize = 8;
}

double us_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// ---------------------------------------------------------------- raw echo

std::string g_echo_path;

bool full(int fd, void *buf, size_t len, bool out) {
  auto *p = static_cast<char *>(buf);
  while (len > 0) {
    ssize_t n = out ? send(fd, p, len, MSG_NOSIGNAL) : recv(fd, p, len, 0);
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The same frames as the bus: {magic, kind, length} + request; the reply
// size word + reply.
void echo_server(int ls) {
  for (;;) {
    int c = accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return; // the listening socket was shut down
    uint32_t hdr[3];
    char body[64] = {};
    if (full(c, hdr, sizeof hdr, false) && hdr[2] <= sizeof body && full(c, body, hdr[2], false)) {
      int32_t out[3] = {8, 0, 0};
      std::memcpy(&out[2], body, 4);
      (void)full(c, out, sizeof out, true);
    }
    close(c);
  }
}

int echo_request(int32_t code, int32_t reply[2]) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::memcpy(sa.sun_path, g_echo_path.c_str(), g_echo_path.size() + 1);
  uint32_t frame[4] = {0x31424d4c, 1, 4, static_cast<uint32_t>(code)};
  int32_t size = 0;
  int n = -1;
  if (connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
      full(s, frame, sizeof frame, true) && full(s, &size, 4, false) && size == 8 &&
      full(s, reply, 8, false))
    n = 8;
  close(s);
  return n;
}

int bus_request(int32_t code, int32_t reply[2]) {
  return SendandRetriveMsg(0, 1, 4, &code, 8, reply);
}

// One client's run: per-request latencies in microseconds; false on any failure.
bool run_client(int (*request)(int32_t, int32_t *), int n, std::vector<double> &lat) {
  lat.clear();
  lat.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int32_t reply[2] = {0x70000000, -1};
    auto t0 = Clock::now();
    int r = request(i, reply);
    lat.push_back(us_between(t0, Clock::now()));
    if (r != 8 || reply[1] != i) return false;
  }
  return true;
}

struct Usage {
  double cpu_us;
  long switches;
};

Usage usage_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto us = [](const timeval &t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return {us(u.ru_utime) + us(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
}

struct Side {
  std::vector<double> medians, cpu, switches, rates;
  bool ok = true;
};

// One round of one client, then (in the last round) eight client threads.
void round_of(int (*request)(int32_t, int32_t *), int n, Side &side, bool threads) {
  std::vector<double> lat;
  const Usage u0 = usage_now();
  side.ok &= run_client(request, n, lat);
  const Usage u1 = usage_now();
  std::sort(lat.begin(), lat.end());
  side.medians.push_back(lat[lat.size() / 2]);
  side.cpu.push_back((u1.cpu_us - u0.cpu_us) / n);
  side.switches.push_back(static_cast<double>(u1.switches - u0.switches) / n);
  if (!threads) return;
  constexpr int kThreads = 8;
  std::vector<std::vector<double>> lats(kThreads);
  std::atomic<int> failed{0};
  std::vector<std::thread> th;
  auto t0 = Clock::now();
  for (int t = 0; t < kThreads; ++t)
    th.emplace_back([&, t] {
      if (!run_client(request, n, lats[static_cast<size_t>(t)])) ++failed;
    });
  for (auto &x : th)
    x.join();
  side.rates.push_back(kThreads * n / (us_between(t0, Clock::now()) / 1e6));
  side.ok &= failed == 0;
}

void print_side(const char *name, const Side &s) {
  auto mmm = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char buf[96];
    std::snprintf(buf, sizeof buf, "min %6.1f median %6.1f max %6.1f", v.front(),
                  v[v.size() / 2], v.back());
    return std::string(buf);
  };
  std::printf("%-9s round trip (median of a round) %s us%s\n", name, mmm(s.medians).c_str(),
              s.ok ? "" : "  FAILURES");
  std::printf("%-9s CPU per request                %s us\n", "", mmm(s.cpu).c_str());
  std::printf("%-9s context switches per request   %s\n", "", mmm(s.switches).c_str());
  if (!s.rates.empty()) std::printf("%-9s 8 clients: %.0f requests/s\n", "", s.rates.front());
}

} // namespace

int main(int argc, char **argv) {
  const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
  char dir[] = "/tmp/lmbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string lock = std::string(dir) + "/lock.lm";
  if (Com_Initialize(0, lock.c_str(), trivial_handler, 0) != 0) {
    std::perror("Com_Initialize");
    return 1;
  }
  g_echo_path = std::string(dir) + "/echo.sock";
  int ls = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::memcpy(sa.sun_path, g_echo_path.c_str(), g_echo_path.size() + 1);
  if (bind(ls, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(ls, SOMAXCONN) != 0) {
    std::perror("echo socket");
    return 1;
  }
  std::thread echo(echo_server, ls);

  // Warm-up, then the rounds, bus and echo taking turns.
  std::vector<double> lat;
  (void)run_client(bus_request, 200, lat);
  (void)run_client(echo_request, 200, lat);
  Side bus, raw;
  for (int r = 0; r < rounds; ++r) {
    round_of(bus_request, n, bus, r == rounds - 1);
    round_of(echo_request, n, raw, r == rounds - 1);
  }
  std::printf("%d rounds of %d requests from one client (CPU and switches: the whole process, "
              "client and server):\n",
              rounds, n);
  print_side("bus", bus);
  print_side("raw echo", raw);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ratio = median(bus.medians) / median(raw.medians);
  std::printf("round trip ratio bus/raw %.2fx, CPU ratio %.2fx (target <= 1.5x: %s)\n", ratio,
              median(bus.cpu) / median(raw.cpu), ratio <= 1.5 ? "met" : "missed");

  (void)shutdown(ls, SHUT_RDWR);
  echo.join();
  close(ls);
  Com_Finalize();
  (void)unlink(g_echo_path.c_str());
  (void)unlink(lock.c_str());
  (void)rmdir(dir);
  return bus.ok && raw.ok ? 0 : 2;
}
