/*
 * Maps protocol status words and notification codes to display texts and expected datagram
 * lengths, and formats or reads the wait time of a busy reply.
 */
#include "proto.h"

#include <cstring>

// Only exact values match; a combination of bits such as 3 falls to "unknown".
const char *lm_status_text(uint32_t status) {
  switch (status) {
  case ST_OK: return "ok";
  case ST_FAILED: return "failed";
  case ST_NO_PROFILE: return "no profile";
  case ST_NO_ADAPTER: return "no adapter";
  case ST_INVALID_NAME: return "invalid profile name";
  case ST_NO_AP: return "no ap";
  case ST_MULTI_PROFILES: return "multi profiles";
  case ST_NOT_ALLOWED: return "not allowed";
  case ST_CREATE_ERROR: return "profile create error";
  case ST_BUSY: return "busy";
  case ST_TIMEOUT: return "time out";
  default: return "unknown";
  }
}

// Four codes share the 8-byte MsgWord form; MSG_FULL_STATUS, for example, needs 10692 bytes.
uint32_t lm_message_length(uint32_t code) {
  switch (code) {
  case MSG_LIST_CHANGED:
  case MSG_QUALITY:
  case MSG_LOCK_SCREEN:
  case MSG_UNLOCK_SCREEN: return sizeof(MsgWord);
  case MSG_QUICK_STATUS: return sizeof(MsgQuickStatus);
  case MSG_FULL_STATUS: return sizeof(MsgFullStatus);
  case MSG_APPLY_PROGRESS: return sizeof(MsgApplyProgress);
  case MSG_NEW_NETWORK: return sizeof(MsgNewNetwork);
  default: return 0;
  }
}

// A zero wait is shown as 1 s so the text never asks to wait 0 seconds.
std::string lm_busy_text(uint32_t seconds) {
  return "busy, try again in " + std::to_string(seconds ? seconds : 1) + " s";
}

// Bytes 4..7 are copied with memcpy because the reply buffer need not be aligned for uint32_t; a
// null reply, one shorter than 8 bytes or a zero value all give 1.
uint32_t lm_busy_seconds(const void *reply, size_t len) {
  uint32_t s = 0;
  if (reply && len >= 8) std::memcpy(&s, static_cast<const char *>(reply) + 4, 4);
  return s ? s : 1;
}
