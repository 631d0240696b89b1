// A temporary root tree for one test: LUMETRA_ROOT points at it while the
// object lives (unless asked not to), and it is removed afterwards.
#pragma once

#include <string>

struct Sandbox {
  std::string root;
  explicit Sandbox(bool set_env = true);
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  // root + abs
  std::string path(const std::string &abs) const { return root + abs; }
  // Write a file below the root (parents created); returns its full path.
  std::string write(const std::string &abs, const std::string &content, unsigned mode = 0644) const;
  std::string read(const std::string &abs) const;
  bool exists(const std::string &abs) const;

 private:
  unsigned tmp_mode_; // the host's /tmp when the sandbox was made
  bool set_env_;
  std::string old_env_;
  bool had_env_ = false;
};

// Remove a directory tree (no symlinks followed).
void remove_tree(const std::string &path);

// The host's /tmp must stay 1777: a test that opens its own folders to other
// users must stop below it. Mode bits of /tmp now (0 when it cannot be read).
unsigned host_tmp_mode();
// When /tmp's mode is no longer `before`: puts it back and fails the running
// test loudly, naming `who` (outside a test: says so on stderr and aborts).
void check_host_tmp(unsigned before, const char *who);
