// Start-up, initialisation and the main loop of locd.
#pragma once

// The whole life of the daemon; returns the exit status.
int locd_main(int argc, char **argv);

// Initialisation: interface names, tables, first link readings, radio
// setting, re-apply of "curProfile=". Requests are held until the tables
// are loaded and the links read, and served during the re-apply. Always
// reports success.
int lm_init_connection();

// The radio setting "rf=" as a number (absent or empty: 0).
int lm_radio_setting();
// Whether the kernel reports the wireless radio on (no rfkill switch of
// the kind counts as on).
bool lm_radio_is_on();

// Remove the temporary files that interrupted writes left in the daemon's
// folders (start-up). Returns how many were removed.
int lm_remove_leftovers();

// Ask the main loop to end (tests and benchmarks that run the daemon
// in-process).
void lm_main_loop_quit();
void lm_main_loop();
// One wait of the main loop: true when the switching logic is to run (a
// link event or a failed apply while switching is active), false when the
// loop is to test again (switching suspended or resumed, or quitting).
bool lm_main_loop_wait();

// Whether "savelog=" asks for logging.
int loadLog();
