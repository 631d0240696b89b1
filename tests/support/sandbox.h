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
  bool set_env_;
  std::string old_env_;
  bool had_env_ = false;
};

// Remove a directory tree (no symlinks followed).
void remove_tree(const std::string &path);
