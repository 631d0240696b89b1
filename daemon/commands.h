// The daemon's command handlers.
#pragma once

#include "common/records.h"
#include "courier/courier.h"

// Entry point for every request (registered with the bus).
void ProcessCmd(const char *req, int reqlen, char *reply, int *replysize, const PeerInfo &peer);

// Requests the bus may answer while a long command runs (Com_SetQuickRequests):
// the lists, status, profile, switch lists and MAC info. Their handlers read
// the tables under the tables' locks, use no shared buffers, and leave the
// link monitor to long work in progress (lm_monitor_hold).
bool lm_quick_request(const char *req, int reqlen);

// Handler signature: payload (after the code) and its length.
#define LM_HANDLER(name) void name(const char *payload, int len, char *reply, int *size)

LM_HANDLER(do_process_getplist);
LM_HANDLER(do_process_getpstatus);
LM_HANDLER(do_process_getplist_wl);
LM_HANDLER(do_process_savepfile);
LM_HANDLER(do_process_getpfile);
LM_HANDLER(do_process_delpfile);
LM_HANDLER(do_process_applypfile);
LM_HANDLER(do_process_stoppfile);
LM_HANDLER(do_process_findwl);
LM_HANDLER(do_process_connect_wireless);
LM_HANDLER(do_process_getwl_pswitch);
LM_HANDLER(do_process_savewl_pswitch);
LM_HANDLER(do_process_geteth_pswitch);
LM_HANDLER(do_process_saveeth_pswitch);
LM_HANDLER(do_process_get_mac_info);
LM_HANDLER(do_process_save_mac_info);
LM_HANDLER(do_process_enable_wireless);
LM_HANDLER(do_process_disable_wireless);
LM_HANDLER(do_process_getsyspfile);
LM_HANDLER(do_process_get_wl_status);
LM_HANDLER(do_process_root_action);

// Helpers for handlers: answer a status only, or a status and payload.
void lm_answer(char *reply, int *size, uint32_t status, int reported_size);
void lm_answer_payload(char *reply, int *size, uint32_t status, const void *data, int len,
                       int reported_size);

// Uid of the caller of the request being handled (0 outside requests).
uid_t lm_request_uid();
// Is the caller of the request being handled a manager (root or a member of
// the managers' group)? True outside requests (the daemon itself).
bool lm_caller_is_manager();
// Blank the key material of a record that leaves the daemon for a reader
// who may not see it.
void lm_hide_secrets(LocationProfile &p);

// Apply the named profile as command 21 does; reply/size may be null (the
// start-up re-apply). Returns 0 on success, -1 on failure, -2 for an empty
// name (nothing written).
int lm_apply_by_name(const char *name, char *reply, int *size);
