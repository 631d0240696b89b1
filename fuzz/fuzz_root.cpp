/*
 * Builds, once per process, a temporary sandbox root for the fuzz targets and points LUMETRA_ROOT
 * at it. It creates the daemon's folders below that root and replaces the command runner, pipe
 * runner and sleeper with functions that return at once. An atexit handler removes the whole tree
 * when the process ends.
 */
#include "fuzz_root.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "common/fileutil.h"
#include "common/paths.h"
#include "libnetq/seams.h"

namespace {
std::string g_root;
int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}
void remove_root() {
  // FTW_DEPTH visits the children before their folder, so each folder is already empty when it is
  // removed; FTW_PHYS removes symlinks themselves rather than their targets.
  if (!g_root.empty()) (void)nftw(g_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}
} // namespace

const std::string &fuzz_root() {
  static const std::string root = [] {
    char tmpl[] = "/tmp/lumetra-fuzz-XXXXXX";
    // If mkdtemp fails, a fixed path is used instead and is still registered for removal.
    std::string r = mkdtemp(tmpl) ? tmpl : "/tmp/lumetra-fuzz";
    setenv("LUMETRA_ROOT", r.c_str(), 1);
    g_root = r;
    atexit(remove_root);
    (void)lm_make_dirs(r + LM_LOCATION_DIR, 0700);
    (void)lm_make_dirs(r + LM_CFG_DIR, 0755);
    (void)lm_make_dirs(r + "/etc", 0755);
    // Every command "succeeds" with exit code 0, pipe commands produce no output, and sleeps
    // report completion at once.
    lm_set_cmd_runner([](const std::string &) { return 0; });
    lm_set_pipe_runner([](const std::string &, std::string &out) {
      out.clear();
      return 0;
    });
    lm_set_sleeper([](unsigned) { return true; });
    return r;
  }();
  return root;
}

void fuzz_write(const std::string &path, const void *data, size_t len) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    (void)fwrite(data, 1, len, f);
    (void)fclose(f);
  }
}
