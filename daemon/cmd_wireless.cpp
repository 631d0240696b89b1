// Placeholder handlers until the wireless apply exists: nothing is written.
#include "commands.h"

LM_HANDLER(do_process_findwl) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
LM_HANDLER(do_process_connect_wireless) { (void)payload, (void)len, (void)reply, (void)size; *size = 0; }
