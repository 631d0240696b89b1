// The profile table, the switching lists, the status record and the
// applied-profile references.
#pragma once

#include <string>

#include "common/records.h"

// Path of a profile's file: the location folder + name + ".loc" (with root).
std::string lm_profile_path(const std::string &name);

// Loading at start-up (in this order). do_init_pswitch, given a complete
// switch.cfg, drops the entries whose profile is not loaded and adds every
// DHCP profile missing from the lists (the file is written when that
// changed it).
int do_init_plist();
void do_init_pswitch();
void do_init_pstatus();
// The status record's wired adapter (name and description) after eth_id changed.
void lm_status_set_eth();

// Find a profile by name: 0 with a copy of the record (out may be null),
// its slot (index may be null) and the file it was loaded from or last
// written to (file may be null), or -1.
int lm_get_pfile(const char *name, LocationProfile *out, int *index, std::string *file = nullptr);
// The file of a slot, and setting it (caller holds mutex_arry_p).
std::string lm_pfile_file(int index);
void lm_set_pfile_file(int index, const std::string &path);
// The file to save the profile of slot self (-1: a new profile) to (caller
// holds mutex_arry_p): its usual path, unless another profile was loaded
// from a file of that name (a file whose name does not match the name
// inside it); then its own file, or for a new profile "<name>-<n>.loc"
// with the first n from 2 that no profile and no file has.
std::string lm_profile_file_for_save(const std::string &name, int self);
int lm_get_pfile_entry(const char *name, int *index);

// Remove a slot from the table.
void lm_do_del_entry(int index);

// Switching lists following a saved, deleted or edited profile. After a
// save the profile is in exactly the lists its kind belongs in (a DHCP
// Ethernet or automatic profile in the Ethernet list, a wireless or
// automatic one in the wireless list); true when a list changed.
bool do_update_save_switch(const LocationProfile &p);
void do_update_del_switch(const LocationProfile &p);
// The edit rule changes the image only (caller holds mutex_arry_p); the save
// rule that follows writes the file once for both.
void do_update_edit_switch(const LocationProfile &p);
// Write p_switch whole to switch.cfg when its bytes differ from the file's
// (caller holds mutex_pswitch). 0 also when nothing had to be written.
int lm_write_switch_cfg();

// Applied-profile references, kept by name with the record as it was last
// applied or saved. which: 0 Ethernet, 1 wireless, anything else the
// current profile.
bool get_cur_profile(int which, LocationProfile *out);
std::string get_cur_name(int which);
void set_cur_profile(int which, const LocationProfile *p); // null clears
// Refresh the kept records after a profile was saved.
void refresh_cur_profiles(const LocationProfile &saved);

// Fill a record from the running system (eth 1: Ethernet adapter, 0: wireless).
int lm_get_syspfile(LocationProfile *p, int eth);

// Hooks filled in by the browser and resolver readers (set by the apply code).
extern void (*lm_syspfile_browser_reader)(LocationProfile *p);
extern void (*lm_syspfile_dns_reader)(LocationProfile *p);
extern int (*lm_syspfile_tcpip_reader)(LocationProfile *p, int adapter);
