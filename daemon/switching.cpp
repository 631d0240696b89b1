// Placeholder: switching arrives later; a wake-up is only traced.
#include "switching.h"

#include "libnetq/seams.h"

void lm_switch_logic() { dprintf("switch logic: nothing to do\n"); }
