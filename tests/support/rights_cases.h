// Who may do what, as one table of cases that the handler-level rights test
// (tests/unit/daemon) and the rights test against the real locd over the
// real bus (tests/rig/daemon) both run.
//
// Every command code for every kind of sender, with and without
// "appleyWithoutRoot=true" in the managers' settings file, and what the
// sender is answered. Both places keep the same daemon state before the
// table: a stored profile "office" (with key material) and no "nosuch";
// no wireless adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/accounts.h"

namespace lmtest {

// The answer of a code the daemon does not serve: nothing is written back.
constexpr uint32_t kNothingWritten = 0xFFFFFFFFu;

struct RightsCase {
  uint32_t code;
  const char *command; // for messages
  std::vector<char> payload;
  Sender sender;
  bool apply_without_root; // the settings file's "appleyWithoutRoot=" value
  // ST_NOT_ALLOWED when refused (with an error-log line naming uid and
  // code); kNothingWritten for unknown codes; else the command's status.
  uint32_t expected;

  bool refused() const;
  std::string Label() const; // "savepfile as other user with appleyWithoutRoot"
};

// The whole table: first every case without the setting, then every case
// with it.
std::vector<RightsCase> RightsCases();

// Request payload helpers.
std::vector<char> NameField(const std::string &name);
std::vector<char> BytesOf(const void *data, size_t size, size_t extra = 0);
template <typename T> std::vector<char> BytesOf(const T &t, size_t extra = 0) {
  return BytesOf(&t, sizeof t, extra);
}

} // namespace lmtest
