#include "pricing/utc_instant_internal.h"

#include <chrono>

#include "util/rfc3339.h"

namespace zorvane::pricing::internal {

namespace {

int field(std::string_view s, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) value = value * 10 + (s[i] - '0');
  return value;
}

}  // namespace

std::optional<UtcInstant> read_utc_instant(std::string_view s) {
  // The strict reader checks the form and the calendar; its own time point is not used,
  // since it cannot hold every four-digit year. Checked, the fields stand at fixed places up
  // to the fraction, and an offset or 'Z' always follows.
  if (!rfc3339::parse(s).has_value()) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year(field(s, 0, 4)), month(static_cast<unsigned>(field(s, 5, 2))),
                     day(static_cast<unsigned>(field(s, 8, 2)))};
  int64_t seconds = int64_t{sys_days(ymd).time_since_epoch().count()} * 86'400 +
                    field(s, 11, 2) * 3'600 + field(s, 14, 2) * 60 + field(s, 17, 2);
  size_t pos = 19;
  int64_t nanos = 0;
  if (s[pos] == '.') {
    int64_t scale = 100'000'000;
    for (++pos; s[pos] >= '0' && s[pos] <= '9'; ++pos, scale /= 10) {
      nanos += (s[pos] - '0') * scale;
    }
  }
  if (s[pos] == '+' || s[pos] == '-') {
    int64_t offset = field(s, pos + 1, 2) * 3'600 + field(s, pos + 4, 2) * 60;
    seconds -= s[pos] == '+' ? offset : -offset;
  }
  return UtcInstant{seconds, nanos};
}

}  // namespace zorvane::pricing::internal
