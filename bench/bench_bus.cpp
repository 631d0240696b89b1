// Bus round trip and throughput: a server with a trivial handler in this
// process, clients sending 4-byte requests and reading 8-byte replies.
// Usage: bench_bus [requests per client, default 5000]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// One client's run: per-request latencies in microseconds; false on any failure.
bool run_client(int n, std::vector<double> &lat) {
  lat.clear();
  lat.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int32_t code = i, reply[2] = {0x70000000, -1};
    auto t0 = Clock::now();
    int r = SendandRetriveMsg(0, 1, 4, &code, 8, reply);
    lat.push_back(us_between(t0, Clock::now()));
    if (r != 8 || reply[1] != i) return false;
  }
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[k];
}

} // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
  char dir[] = "/tmp/lmbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string lock = std::string(dir) + "/lock.lm";
  if (Com_Initialize(0, lock.c_str(), trivial_handler, 0) != 0) {
    std::perror("Com_Initialize");
    return 1;
  }
  int rc = 0;

  // Warm-up, then one client.
  std::vector<double> lat;
  (void)run_client(200, lat);
  auto t0 = Clock::now();
  bool ok = run_client(n, lat);
  double secs = us_between(t0, Clock::now()) / 1e6;
  std::printf("1 client, %d requests:%s\n", n, ok ? "" : " FAILURES");
  std::printf("  round trip median %.1f us, p99 %.1f us, max %.1f us\n", percentile(lat, 0.5),
              percentile(lat, 0.99), percentile(lat, 1.0));
  std::printf("  %.0f requests/s\n", n / secs);
  rc |= ok ? 0 : 2;

  // Eight client threads.
  constexpr int kThreads = 8;
  std::vector<std::vector<double>> lats(kThreads);
  std::atomic<int> failed{0};
  std::vector<std::thread> th;
  t0 = Clock::now();
  for (int t = 0; t < kThreads; ++t)
    th.emplace_back([&, t] {
      if (!run_client(n, lats[static_cast<size_t>(t)])) ++failed;
    });
  for (auto &x : th)
    x.join();
  secs = us_between(t0, Clock::now()) / 1e6;
  std::vector<double> all;
  for (auto &l : lats)
    all.insert(all.end(), l.begin(), l.end());
  std::printf("%d clients, %d requests each:%s\n", kThreads, n, failed ? " FAILURES" : "");
  std::printf("  round trip median %.1f us, p99 %.1f us, max %.1f us\n", percentile(all, 0.5),
              percentile(all, 0.99), percentile(all, 1.0));
  std::printf("  %.0f requests/s\n", static_cast<double>(kThreads) * n / secs);
  rc |= failed ? 2 : 0;

  Com_Finalize();
  (void)unlink(lock.c_str());
  (void)rmdir(dir);
  return rc;
}
