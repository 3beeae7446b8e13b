// The instant an RFC 3339 date-time denotes, in whole seconds and nanoseconds since the Unix
// epoch. A nanosecond time point covers only the years 1678 to 2261; the program still meets
// other dates (a price list dated 1500, a receipt dated 9999) and must order them and find
// their UTC day and hour correctly. Internal to the pricing module. Thread-safe (pure).
#ifndef ZORVANE_PRICING_UTC_INSTANT_INTERNAL_H_
#define ZORVANE_PRICING_UTC_INSTANT_INTERNAL_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::pricing::internal {

struct UtcInstant {
  int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  int64_t nanos = 0;    // 0 to 999,999,999
  auto operator<=>(const UtcInstant&) const = default;
};

// The instant of `text` when the strict RFC 3339 reader accepts it, else nullopt.
std::optional<UtcInstant> read_utc_instant(std::string_view text);

}  // namespace zorvane::pricing::internal

#endif  // ZORVANE_PRICING_UTC_INSTANT_INTERNAL_H_
