// Shared set-up of the fuzz targets: a private sandbox root (LUMETRA_ROOT)
// with the daemon's folders, and runners and sleeps that do nothing, so
// that no input ever runs a command, waits, or touches the real system.
#pragma once

#include <string>

// Called once per process (idempotent); returns the sandbox root.
const std::string &fuzz_root();

// Write a file below the sandbox root quickly (no fsync, no rename).
void fuzz_write(const std::string &path, const void *data, size_t len);
