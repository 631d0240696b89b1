/*
 * Starts the firewall script through execCmd; any failure becomes one error-log line and -1.
 */
#include "firewall.h"

#include <sys/wait.h>

#include <string>

#include "common/paths.h"
#include "libnetq/seams.h"

int lm_firewall_start() {
  const std::string cmd = lm_path_word("/sbin/SuSEfirewall2") + " start";
  int status = execCmd(cmd);
  if (status == 0) return 0;
  // A positive status from a normal exit is reduced to its exit code; any other status is logged
  // as it is.
  int code = status > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : status;
  LogErr("firewall", "the profile's firewall did not start: /sbin/SuSEfirewall2 start ended with %d%s",
         code,
         code == 3   ? " (nft is missing: install nftables)"
         : code == 4 ? " (the rules were refused)"
                     : "");
  return -1;
}
