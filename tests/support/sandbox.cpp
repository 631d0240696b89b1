/*
 * Gives a test a private root tree under /tmp and points LUMETRA_ROOT at it while the object
 * lives. The constructor records /tmp's mode and the previous LUMETRA_ROOT. The destructor
 * restores the variable, removes the tree and then compares /tmp's mode. Paths passed to write,
 * read and exists are absolute paths inside root.
 */
#include "sandbox.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/fileutil.h"

// A nonzero return from remove stops nftw, so the walk ends at the first entry that cannot be
// removed. FTW_DEPTH visits children first, so each folder is already empty when it is removed.
static int rm_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }

void remove_tree(const std::string &path) {
  if (!path.empty() && path != "/") nftw(path.c_str(), rm_entry, 16, FTW_DEPTH | FTW_PHYS);
}

unsigned host_tmp_mode() {
  struct stat st;
  // Only the permission, setuid, setgid and sticky bits are kept, so 041777 becomes 01777.
  return stat("/tmp", &st) == 0 ? st.st_mode & 07777 : 0;
}

void check_host_tmp(unsigned before, const char *who) {
  const unsigned now = host_tmp_mode();
  // A before of 0 means /tmp could not be read at the start, so nothing is checked.
  if (before == 0 || now == before) return;
  (void)chmod("/tmp", before);
  char msg[200];
  snprintf(msg, sizeof msg, "%s changed the host's /tmp from mode %o to %o (put back)", who, before,
           now);
  if (::testing::UnitTest::GetInstance()->current_test_info()) {
    ADD_FAILURE() << msg;
  } else {
    fprintf(stderr, "%s\n", msg);
    abort();
  }
}

Sandbox::Sandbox(bool set_env) : tmp_mode_(host_tmp_mode()), set_env_(set_env) {
  char tmpl[] = "/tmp/lumetra-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  root = tmpl;
  chmod(root.c_str(), 0755);
  lm_make_dirs(root + "/opt/orvex/lm/cfg", 0755);
  lm_make_dirs(root + "/opt/orvex/lm/location", 0700);
  if (set_env_) {
    const char *old = getenv("LUMETRA_ROOT");
    had_env_ = old != nullptr;
    if (old) old_env_ = old;
    setenv("LUMETRA_ROOT", root.c_str(), 1);
  }
}

Sandbox::~Sandbox() {
  if (set_env_) {
    if (had_env_)
      setenv("LUMETRA_ROOT", old_env_.c_str(), 1);
    else
      unsetenv("LUMETRA_ROOT");
  }
  // Setting LUMETRA_KEEP_SANDBOX to any value leaves the tree in place.
  if (!getenv("LUMETRA_KEEP_SANDBOX")) remove_tree(root);
  check_host_tmp(tmp_mode_, ("the test with the sandbox " + root).c_str());
}

std::string Sandbox::write(const std::string &abs, const std::string &content, unsigned mode) const {
  std::string full = root + abs;
  // abs must start with '/': everything before the last slash is the parent folder, created with
  // mode 0755.
  size_t slash = full.rfind('/');
  lm_make_dirs(full.substr(0, slash), 0755);
  if (lm_replace_file(full, content.data(), content.size(), mode) != 0)
    throw std::runtime_error("cannot write " + full);
  return full;
}

std::string Sandbox::read(const std::string &abs) const {
  std::string out;
  if (lm_read_file(root + abs, out) != 0) return {};
  return out;
}

bool Sandbox::exists(const std::string &abs) const {
  struct stat st;
  // This uses lstat, so a symlink counts as existing even when its target is missing.
  return lstat((root + abs).c_str(), &st) == 0;
}
