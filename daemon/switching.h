// Automatic switching between profiles.
#pragma once

// Run the switching logic once (the main loop calls it after a link event).
void lm_switch_logic();
