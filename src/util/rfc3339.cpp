/*
 * Parses RFC 3339 text by fixed positions for the date and time, then reads a fraction of any
 * length and a zone. std::chrono::year_month_day checks that the calendar date is valid. parse
 * keeps the exact whole seconds next to a nanosecond instant that clamps at the ends of its range.
 * The two writers share one date-time rendering: format_utc_offset removes the Z that
 * format_utc_seconds_z writes, then adds a trimmed fraction and +00:00.
 */
#include "util/rfc3339.h"

#include <cstdio>
#include <limits>

namespace zorvane::rfc3339 {

using namespace std::chrono;

namespace {

// Reads exactly count decimal digits starting at pos into out. It answers false when the text is
// too short or any byte is not a digit; for example, "2024" at 0 with count 4 gives 2024.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<Timestamp> parse(std::string_view s) {
  int year, month, day, hour, minute, second;
  // digits checks its own bounds, so the year may be read before the length check. Once s.size()
  // >= 19 holds, every fixed index up to 18 is in range.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day)) {
    return std::nullopt;
  }
  char sep = s[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t first = pos;
    // The first fraction digit is worth 100,000,000 ns and scale shrinks tenfold per digit,
    // reaching 0 after nine digits. Digits beyond the ninth therefore add nothing: ".5" gives
    // 500,000,000 and ".1234567891" gives 123,456,789.
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A dot with no digit after it is refused.
    if (pos == first) return std::nullopt;
  }
  // A zone is required, so text that ends after the seconds or the fraction is refused.
  if (pos >= s.size()) return std::nullopt;
  int32_t offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // The pos + 3 >= s.size() test makes sure the colon index exists before it is read; digits
    // bounds-checks both pairs of offset digits.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    // For example, "-05:30" gives -(5*3600 + 30*60) = -19800 seconds; subtracting it below turns
    // the written local time into UTC.
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  // A second value of 60 passes this check and adds one whole second, so 23:59:60Z reads as
  // 00:00:00Z of the next day.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  sys_seconds whole = sys_days(ymd) + hours(hour) + minutes(minute) + std::chrono::seconds(second) -
                      std::chrono::seconds(offset);
  // Clamp before converting: the nanosecond count overflows outside 1678..2261.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000000000 - 1;
  int64_t count = whole.time_since_epoch().count();
  // The bounds leave one second of headroom, so adding up to 999,999,999 ns cannot overflow.
  // Beyond them utc saturates, while utc_seconds and subsecond_nanos stay exact.
  Nanos utc = count > kMaxSeconds    ? Nanos::max()
              : count < -kMaxSeconds ? Nanos::min()
                                     : Nanos(std::chrono::seconds(count)) + nanoseconds(nanos);
  return Timestamp{utc, whole, static_cast<uint32_t>(nanos), offset};
}

std::string format_utc_seconds_z(Nanos t) {
  // floor rather than truncation keeps the time of day non-negative for instants before 1970.
  auto secs = floor<std::chrono::seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd(day);
  hh_mm_ss<std::chrono::seconds> hms(secs - day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::string format_utc_offset(Nanos t) {
  auto secs = floor<std::chrono::seconds>(t);
  // Because secs is floored, nanos always lies in 0 to 999,999,999.
  int64_t nanos = (t - secs).count();
  std::string out = format_utc_seconds_z(t);
  out.pop_back();  // the "Z"
  char buf[32];
  if (nanos != 0) {
    // Uses the shortest of 3, 6 or 9 digits that loses nothing: 120,000,000 ns prints .120,
    // 123,000 ns prints .000123 and 5 ns prints .000000005.
    if (nanos % 1000000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1000000));
    } else if (nanos % 1000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1000));
    } else {
      std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    }
    out.append(buf);
  }
  out.append("+00:00");
  return out;
}

Nanos now() { return time_point_cast<nanoseconds>(system_clock::now()); }

}  // namespace zorvane::rfc3339
