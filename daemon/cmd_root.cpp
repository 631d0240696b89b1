// The root action request (114): a desktop program that does not run as
// root asks the daemon to run one of the fixed command lines it would run
// with root rights (radio tool verbs, the start-up script's restart). Only
// managers reach this handler; the request names the action, never a
// command line.
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "commands.h"
#include "common/proto.h"
#include "common/rights.h"
#include "libnetq/seams.h"

LM_HANDLER(do_process_root_action) {
  (void)len;
  uint32_t action;
  memcpy(&action, payload, sizeof action);
  const std::string line = lm_root_action_command(action);
  if (line.empty()) {
    LogErr("command", "root action %u from uid %u is unknown", action,
           static_cast<unsigned>(lm_request_uid()));
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  dprintf("do process root action %s for uid %u\n", lm_root_action_name(action),
          static_cast<unsigned>(lm_request_uid()));
  int status = execCmd(line);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    LogErr("command", "root action %s for uid %u failed (status %d)", lm_root_action_name(action),
           static_cast<unsigned>(lm_request_uid()), status);
    lm_answer(reply, size, ST_FAILED, RS_STATUS);
    return;
  }
  lm_answer(reply, size, ST_OK, RS_STATUS);
}
