#include "lmctl_doc.h"

#include <cstdio>

#include "lmctl_fields.h"

namespace {

const OptDoc kJson{"json", 'j', nullptr, "JSON output (UTF-8; codes and texts)"};
const OptDoc kTerse{"terse", 't', nullptr, "terse output for scripts: fields separated by ':'"};
const OptDoc kWait{"wait", 'w', "SECONDS", "how long to wait for locd's answer"};
const OptDoc kQuiet{"quiet", 'q', nullptr, "do not show the progress steps"};
const OptDoc kProgress{"progress", 'p', nullptr, "show the progress steps also when not on a terminal"};
const OptDoc kHelp{"help", 'h', nullptr, "show this help and exit"};
const OptDoc kSave{"save", 's', nullptr, "store the profile in locd (it must not exist yet)"};
const OptDoc kOutput{"output", 'o', "FILE", "write the profile record (8376 bytes) to FILE"};

const std::vector<OptDoc> kGlobal = {
    kJson, kTerse, kWait, kQuiet, kProgress,
    {"lock", 0, "PATH", "the bus lock file (default: the installed one, below $LUMETRA_ROOT when set)"},
    kHelp,
    {"version", 'V', nullptr, "show the version and exit"},
};

const char kFieldsText[] =
    "FIELD=VALUE arguments set the fields listed under FIELDS. Keys and passwords are never "
    "taken from the command line: they are read from the first line of the file named by a "
    "*-file field (- for standard input), or asked for on the terminal without echo.";

const std::vector<VerbDoc> kVerbs = {
    {"list", "", "list the profiles and the applied one",
     "Lists every profile with its link type; the applied profile is marked with its status.",
     {kJson, kTerse, kHelp}, ArgKind::None, nullptr},
    {"show", "NAME", "show the fields of a profile (keys masked)",
     "Shows the fields of the profile NAME under the names that make and modify take. Keys and "
     "passwords are never shown, only whether one is set.",
     {kJson, kTerse, kHelp}, ArgKind::Profile, nullptr},
    {"status", "[NAME]", "status of a profile, by default the applied one",
     "Shows the adapter, its status, address and gateway for the profile NAME, or for the applied "
     "profile when NAME is left out.",
     {kJson, kTerse, kHelp}, ArgKind::Profile, nullptr},
    {"apply", "NAME", "apply a profile, showing its progress steps",
     "Applies the profile NAME. On a terminal the daemon's progress steps are shown as they happen "
     "(on standard error); otherwise lmctl is quiet unless --progress is given. Waits up to 120 "
     "seconds by default (an apply that finds no DHCP server takes about a minute).",
     {kWait, kQuiet, kProgress, kHelp}, ArgKind::Profile, nullptr},
    {"stop", "NAME", "stop a profile (take its adapters down)",
     "Stops the profile NAME: its adapters are taken down and automatic switching is suspended "
     "until the next apply.",
     {kWait, kQuiet, kProgress, kHelp}, ArgKind::Profile, nullptr},
    {"connect", "SSID", "connect to a wireless network in range",
     "Connects to the wireless network SSID from the last scan, through the profile that knows it. "
     "When several profiles know it, name one with --profile (otherwise they are listed and lmctl "
     "exits with status 5). An open network that no profile knows gets a new profile named after "
     "it.",
     {{"profile", 'P', "NAME", "the profile to use when several know the network"}, kWait, kQuiet,
      kProgress, kHelp},
     ArgKind::None, nullptr},
    {"scan", "", "list the wireless networks in range",
     "Scans for wireless networks (this takes a few seconds) and lists them.",
     {kJson, kTerse, kHelp}, ArgKind::None, nullptr},
    {"radio", "on|off", "switch the wireless radio on or off",
     "Switches the transmitter of the wireless adapter on or off through locd.",
     {kHelp}, ArgKind::Words, "on off"},
    {"make", "NAME [FIELD=VALUE...]", "make a new profile",
     "Makes a new profile NAME: Ethernet with DHCP unless fields say otherwise. With --save it is "
     "stored in locd; with --output it is written to a file; otherwise the record goes to standard "
     "output when that is not a terminal (for lmctl save), and is shown as text when it is.\n\n" +
         std::string(kFieldsText) +
         "\n\nThe older options --link, --dns, --search and --ssid set the fields of the same name; "
         "--firewall sets firewall=on; --vpn sets vpn.",
     {kSave, kOutput,
      {"mac", 'm', "MAC", "a wired network where the profile is used (DHCP server's MAC; repeatable)"},
      {"link", 0, "LINK", "same as link=LINK"},
      {"dns", 0, "ADDRS", "same as dns=ADDRS"},
      {"search", 0, "DOMAINS", "same as search=DOMAINS"},
      {"ssid", 0, "SSID", "same as ssid=SSID"},
      {"firewall", 0, nullptr, "same as firewall=on"},
      {"vpn", 0, "COMMAND", "same as vpn=COMMAND"},
      kHelp},
     ArgKind::Fields, nullptr},
    {"modify", "NAME FIELD=VALUE...", "change fields of a profile",
     "Fetches the profile NAME, changes the named fields and stores it again. Fields that are not "
     "named keep their values, keys included, unless the security mode or key format changes.\n\n" +
         std::string(kFieldsText),
     {kHelp}, ArgKind::ProfileOrFields, nullptr},
    {"capture", "NAME", "make a profile from the system's current settings",
     "Makes a new profile NAME from the running system's address, DNS and browser settings of the "
     "Ethernet adapter (or the wireless one with --wireless). Output as for make.",
     {{"wireless", 'W', nullptr, "capture the wireless adapter's settings"}, kSave, kOutput, kHelp},
     ArgKind::None, nullptr},
    {"networks", "NAME", "list the wired networks a profile knows",
     "Lists the wired networks (by their DHCP server's MAC address) where the profile NAME is used; "
     "automatic switching recognises them.",
     {kJson, kTerse, kHelp}, ArgKind::Profile, nullptr},
    {"forget", "NAME MAC", "remove a wired network from a profile",
     "Removes the network with the DHCP server MAC from the profile NAME.",
     {kHelp}, ArgKind::Profile, nullptr},
    {"switch-list", "", "show the automatic switching lists",
     "Shows both automatic switching lists: whether each is enabled, and its entries in priority "
     "order with their included mark.",
     {kJson, kTerse, kHelp}, ArgKind::None, nullptr},
    {"switch-set", "ethernet|wireless on|off [NAME...]", "enable or disable automatic switching",
     "Enables or disables one switching list. With names, only those entries are included (each "
     "must be in the list); without, every entry is.",
     {kHelp}, ArgKind::Words, "ethernet wireless"},
    {"save", "FILE", "store a profile record from a file (- for standard input)",
     "Stores the profile record in FILE (8376 bytes, as written by make or get) in locd, replacing "
     "a profile of the same name.",
     {kHelp}, ArgKind::File, nullptr},
    {"get", "NAME", "write a profile record to standard output",
     "Writes the record of the profile NAME to standard output (never to a terminal).",
     {kHelp}, ArgKind::Profile, nullptr},
    {"delete", "NAME", "delete a profile", "Deletes the profile NAME.", {kHelp}, ArgKind::Profile,
     nullptr},
};

const std::vector<ExitDoc> kExits = {
    {LMX_OK, "success"},
    {LMX_FAILED, "locd reported a failure, or a local file could not be read or written"},
    {LMX_USAGE, "usage error: unknown verb, option or field, a missing or invalid argument"},
    {LMX_TIMEOUT, "time-out: locd did not answer within the wait"},
    {LMX_APPLY_FAILED, "the apply, stop or connection failed"},
    {LMX_CHOOSE, "several profiles know the network: choose one with connect --profile"},
    {LMX_NOT_RUNNING, "locd is not running"},
    {LMX_NO_PROFILE, "no such profile"},
    {LMX_NOT_ALLOWED, "not allowed: only root and members of the group lumetra may do this"},
    {LMX_BUSY, "busy: too many scans, applies, stops, connects or captures in a short time; try "
               "again after the seconds the message names"},
};

std::string opt_label(const OptDoc &o) {
  std::string s = o.shrt ? std::string("-") + o.shrt + ", " : "    ";
  s += std::string("--") + o.lng;
  if (o.arg) s += std::string(" ") + o.arg;
  return s;
}

// Wrap text at 78 columns with the given indent; "\n\n" separates paragraphs.
std::string wrap(const std::string &text, size_t indent, size_t width = 78) {
  std::string out;
  size_t p = 0;
  while (p <= text.size()) {
    size_t q = text.find("\n\n", p);
    if (q == std::string::npos) q = text.size();
    if (p) out += "\n";
    std::string line(indent, ' ');
    size_t i = p;
    while (i < q) {
      size_t j = text.find(' ', i);
      if (j == std::string::npos || j > q) j = q;
      std::string word = text.substr(i, j - i);
      if (line.size() > indent && line.size() + word.size() > width) {
        line.pop_back();
        out += line + "\n";
        line.assign(indent, ' ');
      }
      if (!word.empty()) line += word + " ";
      i = j + 1;
    }
    if (line.size() > indent) line.pop_back();
    out += line + "\n";
    p = q + 2;
  }
  return out;
}

std::string columns(const std::string &label, const std::string &text) {
  std::string out = "  " + label;
  if (out.size() < 26) {
    out += std::string(26 - out.size(), ' ');
    std::string w = wrap(text, 26);
    return out + w.substr(26);
  }
  return out + "\n" + wrap(text, 26);
}

bool takes_fields(const VerbDoc &v) {
  return v.complete == ArgKind::Fields || v.complete == ArgKind::ProfileOrFields;
}

// roff: escape backslashes and hyphens, protect a leading dot or quote.
std::string roff(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Alternatives a|b|c as a list a, b, c.
std::string breakable(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string(", ") : std::string(1, c);
  return out;
}

std::string roff_text(const std::string &text) {
  std::string out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find("\n\n", i);
    if (j == std::string::npos) j = text.size();
    if (!out.empty()) out += ".PP\n";
    out += roff(text.substr(i, j - i)) + "\n";
    i = j + 2;
  }
  return out;
}

std::string roff_opt(const OptDoc &o) {
  std::string s = ".TP\n";
  if (o.shrt) s += "\\fB\\-" + std::string(1, o.shrt) + "\\fR, ";
  s += "\\fB\\-\\-" + roff(o.lng) + "\\fR";
  if (o.arg) s += " \\fI" + roff(o.arg) + "\\fR";
  return s + "\n" + roff(o.help) + "\n";
}

} // namespace

const std::vector<VerbDoc> &lmctl_verbs() { return kVerbs; }
const std::vector<OptDoc> &lmctl_global_options() { return kGlobal; }
const std::vector<ExitDoc> &lmctl_exits() { return kExits; }

const VerbDoc *lmctl_find_verb(const std::string &name) {
  for (const VerbDoc &v : kVerbs)
    if (name == v.name) return &v;
  return nullptr;
}

std::string lmctl_usage() {
  std::string out =
      "usage: lmctl [OPTIONS] VERB [ARGS]\n\n"
      "Command-line client of locd, the network location daemon.\n\nverbs:\n";
  for (const VerbDoc &v : kVerbs) out += columns(v.name, v.summary);
  out += "\noptions (before the verb):\n";
  for (const OptDoc &o : kGlobal) out += columns(opt_label(o), o.help);
  out += "\nexit status:\n";
  for (const ExitDoc &e : kExits) out += columns(std::to_string(e.code), e.text);
  out += "\n'lmctl VERB --help' shows a verb's arguments and options; man lmctl has it all.\n";
  return out;
}

std::string lmctl_verb_help(const VerbDoc &v) {
  std::string out = std::string("usage: lmctl ") + v.name;
  if (v.options.size() > 1) out += " [OPTIONS]";
  if (*v.args) out += std::string(" ") + v.args;
  out += "\n\n" + wrap(v.text, 0) + "\noptions:\n";
  for (const OptDoc &o : v.options) out += columns(opt_label(o), o.help);
  if (takes_fields(v)) {
    out += "\nfields:\n";
    for (const FieldDef &f : lm_fields()) out += columns(std::string(f.name) + "=" + f.arg, f.help);
  }
  return out;
}

std::string lmctl_man(const std::string &version) {
  std::string out = ".\\\" Generated from tools/lmctl_doc.cpp and tools/lmctl_fields.cpp; do not edit.\n";
  out += ".TH LMCTL 1 \"\" \"Lumetra " + version + "\" \"User Commands\"\n";
  out += ".SH NAME\nlmctl \\- command\\-line client of the Lumetra network location daemon\n";
  out += ".SH SYNOPSIS\n\\fBlmctl\\fR [\\fIOPTIONS\\fR] \\fIVERB\\fR [\\fIARGS\\fR]\n";
  out += ".SH DESCRIPTION\n" +
         roff_text("lmctl talks to locd, the daemon that owns the location profiles and configures "
                   "the network adapters, over its message bus. It lists, shows, makes, changes, "
                   "applies and stops profiles, scans for and connects to wireless networks and "
                   "sets automatic switching. Reading needs no rights; changing profiles, lists "
                   "and radios needs root or membership of the group lumetra, and applying or "
                   "stopping needs it unless the administrator allows it to every user.\n\n"
                   "Global options come before the verb; a verb's own options may come anywhere "
                   "after it, and -- ends them, so that a profile named like an option can be "
                   "given: lmctl show -- -h.");
  out += ".SH OPTIONS\n";
  for (const OptDoc &o : kGlobal) out += roff_opt(o);
  out += ".SH VERBS\n";
  for (const VerbDoc &v : kVerbs) {
    out += ".SS \"" + roff(std::string(v.name) + (*v.args ? std::string(" ") + v.args : "")) + "\"\n";
    out += roff_text(v.text);
    for (const OptDoc &o : v.options)
      if (o.shrt != 'h') out += roff_opt(o);
  }
  out += ".SH FIELDS\n" + roff_text("The fields of a profile as make, modify and show name them.");
  for (const FieldDef &f : lm_fields()) {
    // A long list of choices goes into the text, where lines can break.
    std::string arg = f.arg, help = f.help;
    if (arg.size() > 30) {
      help += "; one of " + breakable(arg);
      arg = "VALUE";
    }
    out += ".TP\n\\fB" + roff(f.name) + "\\fR=\\fI" + roff(arg) + "\\fR\n" + roff(help) + "\n";
  }
  out += ".SH EXIT STATUS\n";
  for (const ExitDoc &e : kExits) out += ".TP\n" + std::to_string(e.code) + "\n" + roff(e.text) + "\n";
  out += ".SH ENVIRONMENT\n.TP\nLUMETRA_ROOT\n" +
         roff("a folder that every fixed path of the system is looked up below (sandboxes and "
              "tests)") +
         "\n.TP\nLUMETRA_PORT_OFFSET\n" +
         roff("added to the notification ports (tests on a shared machine)") + "\n";
  out += ".SH FILES\n.TP\n/opt/orvex/lm/cfg/lock.lm.sock\n" + roff("the bus socket of locd") +
         "\n.TP\n/opt/orvex/lm/location/\n" + roff("one file per profile, owned by locd") + "\n";
  out += ".SH EXAMPLES\n.nf\n" +
         roff("lmctl make office dns=10.0.0.53 search=corp.example --mac 00:1a:2b:3c:4d:5e --save\n"
              "lmctl make cafe link=wireless ssid=Cafe security=wpa2-psk psk-file=cafe.key --save\n"
              "lmctl modify office dns=10.0.0.54,10.0.0.53\n"
              "lmctl apply office\n"
              "lmctl -t list | cut -d: -f1\n"
              "lmctl --json status") +
         "\n.fi\n";
  out += ".SH SEE ALSO\n\\fBlm\\fR(1), /opt/orvex/lm/README.md\n";
  return out;
}

std::string lmctl_bash_completion() {
  std::string verbs, cases;
  for (const VerbDoc &v : kVerbs) {
    verbs += std::string(verbs.empty() ? "" : " ") + v.name;
    std::string opts;
    for (const OptDoc &o : v.options) {
      opts += std::string(opts.empty() ? "" : " ") + "--" + o.lng;
      if (o.shrt) opts += std::string(" -") + o.shrt;
    }
    std::string args;
    switch (v.complete) {
    case ArgKind::Profile: args = "[[ $n -eq 0 ]] && _lmctl_profiles"; break;
    case ArgKind::ProfileOrFields:
      args = "if [[ $n -eq 0 ]]; then _lmctl_profiles; else _lmctl_fields; fi";
      break;
    case ArgKind::Fields: args = "[[ $n -gt 0 ]] && _lmctl_fields"; break;
    case ArgKind::File: args = "_filedir"; break;
    case ArgKind::Words:
      if (std::string(v.name) == "switch-set")
        args = "case $n in 0) COMPREPLY=($(compgen -W 'ethernet wireless' -- \"$cur\"));; "
               "1) COMPREPLY=($(compgen -W 'on off' -- \"$cur\"));; *) _lmctl_profiles;; esac";
      else
        args = std::string("[[ $n -eq 0 ]] && COMPREPLY=($(compgen -W '") + v.words + "' -- \"$cur\"))";
      break;
    case ArgKind::None: args = ":"; break;
    }
    cases += std::string("    ") + v.name + ")\n      opts='" + opts + "'\n      argopts='";
    std::string argopts;
    for (const OptDoc &o : v.options)
      if (o.arg) {
        argopts += std::string(argopts.empty() ? "" : " ") + "--" + o.lng;
        if (o.shrt) argopts += std::string(" -") + o.shrt;
      }
    cases += argopts + "'\n      args() { " + args + "; }\n      ;;\n";
  }
  std::string gopts, gargopts;
  for (const OptDoc &o : kGlobal) {
    gopts += std::string(gopts.empty() ? "" : " ") + "--" + o.lng + (o.shrt ? std::string(" -") + o.shrt : "");
    if (o.arg) gargopts += std::string(gargopts.empty() ? "" : "|") + "--" + o.lng + (o.shrt ? std::string("|-") + o.shrt : "");
  }
  std::string fields;
  for (const FieldDef &f : lm_fields()) fields += std::string(fields.empty() ? "" : " ") + f.name + "=";
  std::string out = "# bash completion for lmctl. Generated from tools/lmctl_doc.cpp; do not edit.\n";
  out += "_lmctl_profiles() {\n"
         "  local IFS=$'\\n'\n"
         "  COMPREPLY=($(compgen -W \"$(lmctl -t -w 2 list 2>/dev/null |\n"
         "    sed -e 's/\\(\\([^\\\\:]\\|\\\\.\\)*\\):.*/\\1/' -e 's/\\\\\\(.\\)/\\1/g')\" -- \"$cur\"))\n"
         "}\n"
         "_lmctl_fields() {\n"
         "  if [[ $cur == *=* ]]; then\n"
         "    local f=${cur%%=*}\n"
         "    case $f in *-file|ca-cert|private-key) cur=${cur#*=}; _filedir; return;; esac\n"
         "    return\n"
         "  fi\n"
         "  compopt -o nospace 2>/dev/null\n"
         "  COMPREPLY=($(compgen -W '" + fields + "' -- \"$cur\"))\n"
         "}\n"
         "_lmctl() {\n"
         "  local cur prev words cword\n"
         "  _init_completion -n = || return\n"
         "  local i=1 verb='' n=0\n"
         "  while [[ $i -lt $cword ]]; do\n"
         "    case ${words[i]} in\n"
         "      " + gargopts + ") ((i++)) ;;\n"
         "      -*) ;;\n"
         "      *) verb=${words[i]}; break ;;\n"
         "    esac\n"
         "    ((i++))\n"
         "  done\n"
         "  if [[ -z $verb ]]; then\n"
         "    case $prev in " + gargopts + ") [[ $prev == --lock ]] && _filedir; return;; esac\n"
         "    if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W '" + gopts + "' -- \"$cur\"))\n"
         "    else COMPREPLY=($(compgen -W '" + verbs + "' -- \"$cur\")); fi\n"
         "    return\n"
         "  fi\n"
         "  local opts argopts\n"
         "  case $verb in\n" + cases +
         "    *) return ;;\n"
         "  esac\n"
         "  local j skip=0 dashdash=0\n"
         "  for ((j = i + 1; j < cword; j++)); do\n"
         "    if [[ $skip -eq 1 ]]; then skip=0; continue; fi\n"
         "    if [[ $dashdash -eq 0 && ${words[j]} == -- ]]; then dashdash=1; continue; fi\n"
         "    if [[ $dashdash -eq 0 && ${words[j]} == -* ]]; then\n"
         "      [[ \" $argopts \" == *\" ${words[j]} \"* ]] && skip=1\n"
         "      continue\n"
         "    fi\n"
         "    ((n++))\n"
         "  done\n"
         "  [[ $skip -eq 1 ]] && { [[ $prev == --output || $prev == -o ]] && _filedir; return; }\n"
         "  if [[ $dashdash -eq 0 && $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  args\n"
         "}\n"
         "complete -F _lmctl lmctl\n";
  return out;
}
