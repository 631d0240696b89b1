/*
 * Builds absolute paths under an optional root prefix taken from the environment, renders them as
 * shell words, and removes that prefix from text again.
 */
#include "paths.h"

#include <cstdlib>

#include "fileutil.h"

std::string lm_root() {
  const char *r = getenv("LUMETRA_ROOT");
  if (!r) return {};
  std::string s(r);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") s.clear();
  return s;
}

std::string lm_path(std::string_view abs_path) { return lm_root() + std::string(abs_path); }

std::string lm_path_word(std::string_view abs_path) { return shell_word(lm_path(abs_path)); }

std::string lm_strip_root(std::string text) {
  std::string root = lm_root();
  if (root.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(root, pos)) != std::string::npos) text.erase(pos, root.size());
  return text;
}
