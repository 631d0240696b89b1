// Placeholder until the wireless apply exists.
#include "wl_apply.h"

int lm_wl_apply(const LocationProfile *, const AccessPointEntry *) { return -1; }
int do_wl_apply(const LocationProfile *, const AccessPointEntry *) { return -1; }
int do_wl_apply_(const LocationProfile *, const AccessPointEntry *) { return -1; }
void do_stop_wl() {}
int lm_stop_profile(const char *) { return -1; }
int get_rf_status() { return 0; }
int start_wpa() { return 0; }
int stop_wpa(int) { return 0; }
