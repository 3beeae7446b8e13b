// RFC 3339 timestamps: the strict reader and the writers the program uses. Thread-safe.
#ifndef ZORVANE_UTIL_RFC3339_H_
#define ZORVANE_UTIL_RFC3339_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::rfc3339 {

using Nanos = std::chrono::sys_time<std::chrono::nanoseconds>;

struct Timestamp {
  // The instant with nanoseconds. A 64-bit nanosecond count only spans the years 1678 to 2261:
  // outside them `utc` is clamped to the nearest end, and only the two fields below are exact.
  Nanos utc;
  std::chrono::sys_seconds utc_seconds;  // the instant's whole seconds, exact for every year
  uint32_t subsecond_nanos = 0;          // 0 to 999,999,999
  int32_t offset_seconds = 0;            // the offset written in the text (Z is 0)
};

// Reads "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)". Accepts 't' or a space for 'T' and 'z'
// for 'Z'; the fraction may have any number of digits (beyond nanoseconds they are dropped).
// Checks the calendar (month lengths, leap years), hours < 24, minutes < 60, seconds <= 60 (a
// leap second reads as :59 plus one second, as the instant after), offsets below 24 hours.
// Answers nothing for any other text.
std::optional<Timestamp> parse(std::string_view text);

// "2026-12-16T07:56:15Z": UTC, whole seconds (the fraction is dropped).
std::string format_utc_seconds_z(Nanos t);
// "2026-12-16T07:56:15.123+00:00": UTC with "+00:00" and 0, 3, 6 or 9 fraction digits, the
// fewest of those that keep every non-zero digit.
std::string format_utc_offset(Nanos t);
// The current time, as the writers take it.
Nanos now();

}  // namespace zorvane::rfc3339

#endif  // ZORVANE_UTIL_RFC3339_H_
