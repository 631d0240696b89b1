// Command codes, status words, notification codes and fixed sizes of the
// daemon protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records.h"

enum LmCommand : uint32_t {
  CMD_GETPLIST = 0,
  CMD_GETPSTATUS = 2,
  CMD_GETPLIST_WL = 4,
  CMD_SAVEPFILE = 16,
  CMD_GETPFILE = 17,
  CMD_DELPFILE = 18,
  CMD_APPLYPFILE = 21,
  CMD_STOPPFILE = 22,
  CMD_FINDWL = 32,
  CMD_CONNECT_WIRELESS = 33,
  CMD_GETWL_PSWITCH = 49,
  CMD_SAVEWL_PSWITCH = 50,
  CMD_GETETH_PSWITCH = 51,
  CMD_SAVEETH_PSWITCH = 52,
  CMD_GET_MAC_INFO = 53,
  CMD_SAVE_MAC_INFO = 54,
  CMD_ENABLE_WIRELESS = 65,
  CMD_DISABLE_WIRELESS = 66,
  CMD_NOOP = 80,
  CMD_GETSYSPFILE = 112,
  CMD_GET_WL_STATUS = 113,
  // One fixed root action for a desktop program that is not root (payload:
  // one uint32 LmRootAction). Managers only.
  CMD_ROOT_ACTION = 114,
};

// The fixed root actions of the desktop programs.
enum LmRootAction : uint32_t {
  RA_WIRELESS_ON = 1,
  RA_WIRELESS_OFF = 2,
  RA_BLUETOOTH_ON = 3,
  RA_BLUETOOTH_OFF = 4,
  RA_STOP_LOCPOP = 5,
  RA_RESTART_INUI = 6,
};

enum LmStatus : uint32_t {
  ST_OK = 0,
  ST_FAILED = 1,
  ST_NO_PROFILE = 2,
  ST_NO_ADAPTER = 4,
  ST_INVALID_NAME = 8,
  ST_NO_AP = 16,
  ST_MULTI_PROFILES = 32,
  // The caller may not do this (not root, not in the managers' group).
  ST_NOT_ALLOWED = 64,
  ST_CREATE_ERROR = 128,
  // Too many expensive requests of this user in a short time (a per-user
  // limit, not a question of rights): the reply's second word is the number
  // of seconds until the next one is taken.
  ST_BUSY = 256,
  ST_TIMEOUT = 0x70000000,
};

// Text of a status word, as the clients show it.
const char *lm_status_text(uint32_t status);

// What a client shows for ST_BUSY: "busy, try again in N s".
std::string lm_busy_text(uint32_t seconds);
// The seconds an ST_BUSY reply asks to wait (its second word; at least 1).
uint32_t lm_busy_seconds(const void *reply, size_t len);

enum LmMessage : uint32_t {
  MSG_LIST_CHANGED = 96,
  MSG_QUALITY = 254,
  MSG_QUICK_STATUS = 255,
  MSG_FULL_STATUS = 256,
  MSG_APPLY_PROGRESS = 257,
  MSG_NEW_NETWORK = 258,
  MSG_LOCK_SCREEN = 512,
  MSG_UNLOCK_SCREEN = 513,
};

// Length a datagram must have for its code, 0 for an unknown code.
uint32_t lm_message_length(uint32_t code);

enum LmTarget : int { TARGET_ALL = -1, TARGET_LM = 1, TARGET_LMBACK = 2, TARGET_LIST = 4 };

// UDP ports of the desktop programs (each tries the first, then the second).
constexpr int LM_PORT_LM = 8982, LM_PORT_LM_ALT = 8983;
constexpr int LM_PORT_LMBACK = 8980, LM_PORT_LMBACK_ALT = 8981;
constexpr int LM_UDP_MAX = 20480;

// Request sizes: code + payload.
constexpr uint32_t REQ_CODE = 4;
constexpr uint32_t REQ_NAME = 4 + LM_NAME_LEN;                                          // 132
constexpr uint32_t REQ_SAVEPFILE = 4 + sizeof(LocationProfile);                         // 8380
constexpr uint32_t REQ_CONNECT_WIRELESS = 4 + sizeof(AccessPointEntry) + 1;             // 172
constexpr uint32_t REQ_SAVEWL_PSWITCH = 4 + sizeof(WirelessSwitchList) + 2;             // 17480
constexpr uint32_t REQ_SAVEETH_PSWITCH = 4 + sizeof(EthernetSwitchList) + 2;            // 8328
constexpr uint32_t REQ_ROOT_ACTION = 4 + 4;                                              // 8
constexpr uint32_t REQ_SAVE_MAC_INFO = 4 + LM_NAME_LEN + sizeof(MacInfo) + 3;           // 5128

// Reply sizes that the daemon reports.
constexpr int RS_STATUS = 8;
constexpr int RS_GETPLIST = 4 + sizeof(ProfileList) + 3;            // 8847
constexpr int RS_GETPSTATUS = 4 + sizeof(ProfileStatus) + 3;        // 10695
constexpr int RS_GETPLIST_WL = 4 + sizeof(WirelessProfileList) + 3; // 16651
constexpr int RS_SAVE_NEW = 8376;
constexpr int RS_PROFILE = 4 + sizeof(LocationProfile) + 3;         // 8383
constexpr int RS_FINDWL = 4 + sizeof(AccessPointList) + 3;          // 5352
constexpr int RS_MULTI = 4 + sizeof(MultiProfileList) + 3;          // 8264
constexpr int RS_GETWL_PSWITCH = 4 + sizeof(WirelessSwitchList) + 3; // 17481
constexpr int RS_GETETH_PSWITCH = 4 + sizeof(EthernetSwitchList) + 3; // 8329
constexpr int RS_WL_STATUS = 9;

// Size of the bus's reply buffer.
constexpr int LM_REPLY_BUF = 28612;

// Waiting limits of the requests, in seconds. A stop takes the adapter down
// and waits for the tools (several seconds), so it waits as long as an
// apply; with a one-second wait every stop would read as "time out". A root
// action waits for the command it runs (a script restart).
constexpr int LM_WAIT_LONG = 45; // apply, stop, scan and root actions
constexpr int LM_WAIT_SHORT = 1;
inline int lm_wait_for(uint32_t code) {
  return (code == CMD_APPLYPFILE || code == CMD_STOPPFILE || code == CMD_FINDWL ||
          code == CMD_ROOT_ACTION)
             ? LM_WAIT_LONG
             : LM_WAIT_SHORT;
}
