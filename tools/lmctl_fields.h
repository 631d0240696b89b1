// The fields of a profile as lmctl names them: one table used by `make`,
// `modify` and `show`, and by the generated help and manual page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/records.h"

struct FieldDef {
  const char *name; // as written on the command line: name=value
  const char *arg;  // what the value looks like, for the help text
  const char *help;
  // Store a value; false with a message in err when it is not valid.
  bool (*set)(LocationProfile &p, const std::string &v, std::string &err);
  // The current value as text; null for the secret files (never shown).
  std::string (*get)(const LocationProfile &p);
  // Numeric code of an enumerated value (JSON shows both), or null.
  long (*code)(const LocationProfile &p);
  // Shown by `show` only when this holds (null: always).
  bool (*relevant)(const LocationProfile &p);
  bool secret; // the value is a file holding a key or password
};

const std::vector<FieldDef> &lm_fields();
const FieldDef *lm_find_field(const std::string &name);

// Where secrets come from when no file is given: a prompt on the terminal.
// Replaceable for tests. Returns false when there is no terminal.
using SecretPrompt = std::function<bool(const std::string &question, std::string &answer)>;
void lm_set_secret_prompt(SecretPrompt prompt);

// Apply "name=value" assignments to a record, then check that the record
// holds together (addresses for a static profile, a key for a secured
// network, ...). `fresh` is true for a new record: a secured network
// needs its key; for a changed record the stored key is kept unless the
// security mode or key format changed. false with a message in err.
bool lm_apply_fields(LocationProfile &p, const std::vector<std::string> &assignments, bool fresh,
                     std::string &err);

// "02:4C:4F:4F:50:01", "02-4c-...", "024c.4f4f.5001" or twelve digits ->
// twelve lower-case hexadecimal digits. false when it is none of these.
bool lm_normalize_mac(const std::string &text, std::string &out);

// Secret texts read from a file (or "-" for standard input): the first
// line without its line break.
bool lm_read_secret_file(const std::string &path, std::string &out, std::string &err);

// Text names of the enumerations, shared with the output.
const char *lm_link_name(int32_t link);
const char *lm_security_name(uint32_t mode);
const char *lm_adapter_status_name(int status);
