// The wireless scan: the Wireless Extensions calls behind a replaceable
// table, the trigger-wait-read loop, and the decoding of the scan event
// stream into an AccessPointList.
#pragma once

#include <iwlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/records.h"

extern "C" {

// Trigger a scan on ifname through skfd, wait for the results and decode
// them into list. 0: list filled; -1: the interface can't scan (or memory
// ran out); -2: reading the results failed, the wait was stopped, or a
// cell without a name ended the scan (the cells before it stay in list).
int print_scanning_info(int skfd, const char *ifname, AccessPointList *list);

// Turn one decoded event into list content. index is the current cell
// (-1 before the first). Returns the new current index, or -1 when a cell
// carries no name, which ends the scan. Indexes beyond the list's last
// slot mark cells that are ignored.
int print_scanning_token(struct iw_event *event, int index, struct iw_range *range, int has_range,
                         AccessPointList *list);
}

// Decode one SIOCGIWSCAN result (len bytes at data) with libiw's extractor
// into list, updating list->Count after every event. 0 at the end of the
// stream; -2 when a cell without a name ended it.
int lm_decode_scan_results(char *data, int len, struct iw_range *range, int has_range,
                           AccessPointList *list);

// The three Wireless Extensions calls of a scan. Each returns 0, or -1 with
// errno set, like the ioctl behind it.
struct ScanIoctls {
  // Range information of the interface (SIOCGIWRANGE).
  std::function<int(int skfd, const char *ifname, struct iw_range *range)> get_range;
  // Start a scan with no parameters (SIOCSIWSCAN).
  std::function<int(int skfd, const char *ifname)> trigger;
  // Read the results (SIOCGIWSCAN) into buf, whose size is *len. On success
  // *len is the length of the result; on E2BIG it may hold the size the
  // driver asks for.
  std::function<int(int skfd, const char *ifname, char *buf, uint16_t *len)> read;
};

// Replace the calls (tests); an empty member restores the real one.
void lm_set_scan_ioctls(ScanIoctls ops);

// The real calls.
int lm_scan_get_range(int skfd, const char *ifname, struct iw_range *range);
int lm_scan_trigger(int skfd, const char *ifname);
int lm_scan_read(int skfd, const char *ifname, char *buf, uint16_t *len);

// Scan timing and buffer limits.
constexpr unsigned LM_SCAN_BUDGET_MS = 15000;   // total wait for the results
constexpr unsigned LM_SCAN_FIRST_WAIT_MS = 250; // between trigger and first read
constexpr unsigned LM_SCAN_POLL_MS = 100;       // between reads while not ready
constexpr size_t LM_SCAN_FIRST_BUFFER = 4096;   // first result buffer
constexpr size_t LM_SCAN_MAX_BUFFER = 0xFFFF;   // the largest a request can describe
constexpr size_t LM_SCAN_BUFFER_SLACK = 8;      // zeroed bytes behind the buffer
