// Rig start-up and the 64-profile store shared by the benchmark drivers
// that run a real locd.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_util.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/fields.h"

namespace bench {

// Bring up a rig with the given networks (owned by this process) and read
// its info; false, with a line on stderr naming prog, when it does not
// come up.
inline bool rig_up(const char *prog, const std::string &lmrig, const std::string &networks,
                   std::string &id, std::string &info) {
  run_read("timeout 120 " + lmrig + " up --owner " + std::to_string(getpid()) + " " +
               networks + " 2>/dev/null | tail -1",
           id);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
    id.pop_back();
  if (id.empty() || run_read(lmrig + " info " + id, info) != 0) {
    fprintf(stderr, "%s: the rig did not come up\n", prog);
    return false;
  }
  return true;
}

// The largest store: "office" (the Ethernet DHCP profile the benchmarks
// apply) and 63 more of every link type.
inline void write_full_store(const std::string &root) {
  for (int i = 0; i < LM_MAX_PROFILES; ++i) {
    LocationProfile p;
    lm_new_profile(p);
    std::string name = i == 0 ? "office" : "profile-" + std::to_string(i);
    lm_set_text(p.ProfileName, name);
    p.LinkType = i % 3 == 0 ? LINK_ETHERNET : i % 3 == 1 ? LINK_WIRELESS : LINK_AUTO;
    lm_replace_file(root + LM_LOCATION_DIR + name + ".loc", &p, sizeof p, 0600);
  }
}

// Fork a child inside the laptop's namespaces (pid namespace: a grandchild).
// The parent gets the grandchild's host pid through *inner and a pipe for
// its output (out_fd, or -1 to keep this process's); quiet puts the
// child's standard input, output and error on /dev/null instead.
inline pid_t fork_in_laptop(pid_t holder, const std::string &root, int out_fd, pid_t *inner,
                            bool quiet = false) {
  int pidpipe[2];
  if (pipe2(pidpipe, O_CLOEXEC) != 0) return -1;
  fflush(nullptr);
  pid_t a = fork();
  if (a != 0) {
    close(pidpipe[1]);
    *inner = -1;
    if (a > 0 && read(pidpipe[0], inner, sizeof *inner) != sizeof *inner) *inner = -1;
    close(pidpipe[0]);
    return a;
  }
  close(pidpipe[0]);
  // All opened before entering any: /proc looks different afterwards.
  const char *names[4] = {"net", "uts", "pid", "mnt"};
  int nsfd[4];
  for (int i = 0; i < 4; ++i)
    nsfd[i] = open(("/proc/" + std::to_string(holder) + "/ns/" + names[i]).c_str(), O_RDONLY);
  for (int i = 0; i < 4; ++i) {
    if (nsfd[i] < 0 || setns(nsfd[i], 0) != 0) {
      perror(names[i]);
      _exit(120);
    }
    close(nsfd[i]);
  }
  if (chdir("/") != 0) _exit(121);
  setenv("LUMETRA_ROOT", root.c_str(), 1);
  setenv("PATH", (root + "/sbin:" + root + "/usr/sbin:/usr/sbin:/usr/bin:/sbin:/bin").c_str(), 1);
  pid_t b = fork();
  if (b == 0) {
    close(pidpipe[1]);
    // Only as standard output: daemons the apply starts (dhcpcd) must not
    // keep the pipe open.
    if (out_fd >= 0) {
      dup2(out_fd, 1);
      close(out_fd);
    } else if (quiet) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    return 0; // the caller's child code runs here
  }
  if (write(pidpipe[1], &b, sizeof b) != sizeof b) _exit(122);
  int st = 0;
  waitpid(b, &st, 0);
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
}

} // namespace bench
