// lmctl's documentation as data: verbs, options, exit statuses. The
// option parser, `--help`, `VERB --help`, the manual page lmctl.1 and the
// bash completion are all made from these tables, so they cannot disagree.
#pragma once

#include <string>
#include <vector>

struct OptDoc {
  const char *lng;   // long name without "--"
  char shrt;         // short letter, 0 for none
  const char *arg;   // argument name, null for a flag
  const char *help;
};

enum class ArgKind { None, Profile, ProfileOrFields, Fields, File, Words };

struct VerbDoc {
  const char *name;
  const char *args;    // synopsis after the options, e.g. "NAME"
  const char *summary; // one line
  std::string text;    // description (paragraphs separated by "\n\n")
  std::vector<OptDoc> options;
  ArgKind complete;    // what the completion offers for the arguments
  const char *words;   // ArgKind::Words: the words offered, space separated
};

struct ExitDoc {
  int code;
  const char *text;
};

// Exit statuses of lmctl.
enum LmctlExit {
  LMX_OK = 0,
  LMX_FAILED = 1,
  LMX_USAGE = 2,
  LMX_TIMEOUT = 3,
  LMX_APPLY_FAILED = 4,
  LMX_CHOOSE = 5,
  LMX_NOT_RUNNING = 8,
  LMX_NO_PROFILE = 10,
  LMX_NOT_ALLOWED = 11,
  LMX_BUSY = 12,
};

const std::vector<VerbDoc> &lmctl_verbs();
const VerbDoc *lmctl_find_verb(const std::string &name);
const std::vector<OptDoc> &lmctl_global_options();
const std::vector<ExitDoc> &lmctl_exits();

std::string lmctl_usage();                  // lmctl --help
std::string lmctl_verb_help(const VerbDoc &v); // lmctl VERB --help
std::string lmctl_man(const std::string &version);
std::string lmctl_bash_completion();
