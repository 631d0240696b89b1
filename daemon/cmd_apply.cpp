// Placeholder handlers until the apply paths exist: nothing is written.
#include "commands.h"

LM_HANDLER(do_process_getpstatus) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
LM_HANDLER(do_process_applypfile) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
LM_HANDLER(do_process_stoppfile) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
LM_HANDLER(do_process_getsyspfile) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
int lm_apply_by_name(const char *, char *, int *) { return -1; }
