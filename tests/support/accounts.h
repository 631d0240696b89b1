// The callers of the rights tests and the group database they live in.
//
// Every test that needs users or groups takes them from here: three kinds of
// callers that are not root, each with fixed ids, and a group file written
// from scratch (never copied from the host, whose own "lumetra" group, if it
// has one, must not decide who a test's caller is).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lmtest {

// Who sends a request.
enum class Sender {
  Root,    // uid 0
  Manager, // a member of the managers' group "lumetra"
  Other,   // a user outside it
  Unknown, // a uid no account file names, with no groups besides its own id
};
constexpr Sender kSenders[] = {Sender::Root, Sender::Manager, Sender::Other, Sender::Unknown};

constexpr gid_t kManagersGid = 4242;
constexpr uid_t kManagerUid = 4001, kOtherUid = 4002, kUnknownUid = 4003;

const char *NameOf(Sender s);

// The credentials the bus reads from such a sender's socket.
struct Credentials {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups; // supplementary groups
};
Credentials CredentialsOf(Sender s);

// Take on a sender's credentials for good (in a child process: a forked
// test helper or Rig::Call). false when the kernel refused.
bool Become(Sender s);

// An /etc/group made from scratch: root's and nobody's groups, the named
// test users' own groups, and the managers' group (kManagersGid) listing
// `managers` as its members. No group of the host appears in it.
std::string GroupFile(const std::vector<std::string> &managers = {"lmmanager"});

} // namespace lmtest
