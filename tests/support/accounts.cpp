/*
 * Maps each test sender to a display name and to the uid, gid and supplementary groups it
 * presents, switches the calling process to those ids, and writes a group file from scratch.
 * Become takes its ids from CredentialsOf, and GroupFile uses the same fixed ids, so the names in
 * the group file match the numbers the callers present.
 */
#include "support/accounts.h"

#include <grp.h>
#include <unistd.h>

namespace lmtest {

const char *NameOf(Sender s) {
  switch (s) {
  case Sender::Root: return "root";
  case Sender::Manager: return "manager";
  case Sender::Other: return "other user";
  case Sender::Unknown: return "unknown uid";
  }
  return "?";
}

Credentials CredentialsOf(Sender s) {
  switch (s) {
  case Sender::Root: return {0, 0, {0}};
  // The Manager's own gid equals its uid; membership of the managers' group comes only from
  // kManagersGid in the supplementary list.
  case Sender::Manager: return {kManagerUid, kManagerUid, {kManagerUid, kManagersGid}};
  case Sender::Other: return {kOtherUid, kOtherUid, {kOtherUid}};
  case Sender::Unknown: return {kUnknownUid, kUnknownUid, {}};
  }
  return {};
}

bool Become(Sender s) {
  // Nothing is changed for Root; the process keeps its current ids.
  if (s == Sender::Root) return true;
  const Credentials c = CredentialsOf(s);
  // Groups and gid are set before the uid, because once setresuid gives up root the process can no
  // longer change them; the && chain stops at the first refusal.
  return setgroups(c.groups.size(), c.groups.data()) == 0 &&
         setresgid(c.gid, c.gid, c.gid) == 0 && setresuid(c.uid, c.uid, c.uid) == 0;
}

std::string GroupFile(const std::vector<std::string> &managers) {
  std::string members;
  // Joins names with commas: {"a", "b"} gives "a,b", and an empty list gives a group with no
  // members.
  for (const std::string &m : managers) members += (members.empty() ? "" : ",") + m;
  return "root:x:0:\n"
         "nogroup:x:65534:\n"
         "lumetra:x:" + std::to_string(kManagersGid) + ":" + members + "\n" +
         "lmmanager:x:" + std::to_string(kManagerUid) + ":\n" +
         "lmother:x:" + std::to_string(kOtherUid) + ":\n";
}

} // namespace lmtest
