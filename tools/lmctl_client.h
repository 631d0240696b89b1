// lmctl's side of the bus: requests with their outcome told apart (answer,
// no daemon, no answer in time), and the progress notifications of an apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"

// Pseudo statuses for outcomes the daemon did not answer.
constexpr uint32_t CL_NOT_RUNNING = 0x70000001; // nobody listens on the bus socket
constexpr uint32_t CL_NO_REPLY = 0x70000002;    // locd wrote nothing, or closed the connection
constexpr uint32_t CL_NO_ACCESS = 0x70000003;   // the bus socket may not be opened

void client_init(const std::string &lock_path);
const std::string &client_socket();

// Send code + payload; the reply (status word first) goes into reply.
// Returns the status word, ST_TIMEOUT, CL_NOT_RUNNING or CL_NO_REPLY.
uint32_t client_request(uint32_t code, const void *payload, size_t plen, void *reply, size_t rlen,
                        int wait_s);
uint32_t client_name_request(uint32_t code, const std::string &name, void *reply, size_t rlen,
                             int wait_s);
// The seconds the last ST_BUSY answer asked to wait.
uint32_t client_busy_seconds();

// Progress of an apply, shown on standard error as the 257 notifications
// arrive. Start before the request, finish after its reply.
struct ProgressView {
  bool show = false;          // print the steps
  bool terminal = false;      // partial lines while a step runs
  std::string name;           // profile whose progress counts; empty: any
};
void progress_start(const ProgressView &view);
// Waits briefly for the last step's record, stops listening. Returns the
// last record seen (StepCount 0 when none) and prints nothing further.
ApplyProgress progress_finish();
