// Applying a profile to the wireless adapter and taking it down.
#pragma once

#include "common/records.h"

int lm_wl_apply(const LocationProfile *p, const AccessPointEntry *ap);
int do_wl_apply(const LocationProfile *p, const AccessPointEntry *ap);
int do_wl_apply_(const LocationProfile *p, const AccessPointEntry *ap);
void do_stop_wl();
int lm_stop_profile(const char *name);
int get_rf_status();
int start_wpa();
int stop_wpa(int terminate);
