// Helpers shared by the benchmark drivers.
#pragma once

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The source tree's rig script (bench/ sits one level below the top).
inline std::string lmrig_script() {
  std::string s = __FILE__; // .../bench/bench_util.h
  s = s.substr(0, s.rfind('/'));
  return s.substr(0, s.rfind('/')) + "/rig/lmrig";
}

// Folder of the running benchmark executable (<build>/bench).
inline std::string exe_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string s = buf;
  return s.substr(0, s.rfind('/'));
}

// Run a shell command and collect its standard output; pclose's status.
inline int run_read(const std::string &cmd, std::string &out) {
  out.clear();
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  return pclose(p);
}

// Value of KEY=VALUE in "lmrig info" output: the key starts a line or
// follows a blank; the value runs to the next blank or line end.
inline std::string field(const std::string &info, const std::string &key) {
  const std::string k = key + "=";
  for (size_t p = info.find(k); p != std::string::npos; p = info.find(k, p + 1)) {
    if (p != 0 && info[p - 1] != '\n' && info[p - 1] != ' ') continue;
    p += k.size();
    return info.substr(p, info.find_first_of(" \n", p) - p);
  }
  return "";
}

inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall-clock milliseconds (comparable with times other processes print).
inline double now_real_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace bench
