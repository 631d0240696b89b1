// Rig start-up and the 64-profile store shared by the benchmark drivers
// that run a real locd.
#pragma once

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

} // namespace bench
