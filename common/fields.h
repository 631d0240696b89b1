// Helpers for the fixed text fields and IPv4 slots of the records.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "records.h"

// Copy text into a fixed field: cut to size-1, NUL-pad the rest.
void lm_set_text(char *field, size_t size, std::string_view text);
template <size_t N> inline void lm_set_text(char (&field)[N], std::string_view text) {
  lm_set_text(field, N, text);
}

// Read a fixed field that may lack its terminator.
std::string lm_get_text(const char *field, size_t size);
template <size_t N> inline std::string lm_get_text(const char (&field)[N]) {
  return lm_get_text(field, N);
}

// Force the last byte of a field to NUL.
template <size_t N> inline void lm_terminate(char (&field)[N]) { field[N - 1] = 0; }

// Byte-exact name comparison of a field with a string.
template <size_t N> inline bool lm_name_eq(const char (&field)[N], std::string_view name) {
  return lm_get_text(field) == name;
}

// IPv4 slot <-> dotted text. An all-zero slot reads "0.0.0.0".
std::string lm_ip_to_text(const Ipv4Slot &slot);
bool lm_text_to_ip(std::string_view text, Ipv4Slot &slot); // false: not a dotted quad
bool lm_ip_is_zero(const Ipv4Slot &slot);

// A new profile record: all zero but the defaults of a fresh record.
void lm_new_profile(LocationProfile &p);

// Profile names become file names and settings lines: non-blank, no '/',
// no control characters, not "." or "..".
bool lm_valid_profile_name(std::string_view name);

// True when the text is empty or white space only.
bool lm_blank(std::string_view text);

// Clamp the counts of a record read from outside to their arrays and
// terminate every text field of it.
void lm_sanitize_profile(LocationProfile &p);
