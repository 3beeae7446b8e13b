/*
 * Checks the timestamp reader and writers. parse accepts a T, t or space between date and time,
 * seconds with an optional fraction, and a Z or a signed hh:mm offset. It returns the UTC instant
 * in nanoseconds, the whole UTC seconds, the subsecond part and the offset in seconds. Instants
 * beyond what Nanos can hold clamp to its ends while the seconds stay exact. The Z writer cuts to
 * whole seconds; the offset writer shows a fraction only when there is one, with 3, 6 or 9 digits
 * as needed.
 */
#include "util/rfc3339.h"

#include <gtest/gtest.h>

namespace zorvane::rfc3339 {
namespace {

using namespace std::chrono;

// Nanoseconds since the Unix epoch of the UTC instant.
int64_t unix_nanos(const Timestamp& t) { return t.utc.time_since_epoch().count(); }

// The +08:00 and -05:30 cases give local clock times that, less their offset, name the same
// instant as the Z case. A fraction past nine digits is cut, not rounded, and second 60 is
// accepted as the second after 59.
TEST(Rfc3339Test, ReadsTheAcceptedForms) {
  struct Case {
    const char* text;
    int64_t nanos;
    int32_t offset;
  } cases[] = {
      {"2026-12-16T07:56:15Z", 1797407775LL * 1000000000, 0},
      {"2026-12-16t07:56:15z", 1797407775LL * 1000000000, 0},
      {"2026-12-16 07:56:15Z", 1797407775LL * 1000000000, 0},
      {"2026-12-16T07:56:15.5Z", 1797407775LL * 1000000000 + 500000000, 0},
      {"2026-12-16T07:56:15.123456789123Z", 1797407775LL * 1000000000 + 123456789, 0},
      {"2026-12-16T15:56:15+08:00", 1797407775LL * 1000000000, 8 * 3600},
      {"2026-12-16T02:26:15-05:30", 1797407775LL * 1000000000, -(5 * 3600 + 30 * 60)},
      {"2024-02-29T00:00:00Z", 1709164800LL * 1000000000, 0},
      {"2016-12-31T23:59:60Z", 1483228800LL * 1000000000, 0},  // leap second
  };
  for (const auto& c : cases) {
    auto t = parse(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(unix_nanos(*t), c.nanos) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
  }
}

// These years lie outside what Nanos can count, so utc saturates to max or min, yet utc_seconds
// keeps the exact second and the order against a nearby instant still holds.
TEST(Rfc3339Test, FarYearsKeepExactSecondsAndClampTheNanosecondInstant) {
  auto far = parse("2300-01-01T00:00:00Z");
  auto old = parse("1500-01-01T00:00:00.25Z");
  auto now = parse("2026-12-16T07:56:15Z");
  ASSERT_TRUE(far && old && now);
  EXPECT_EQ(far->utc_seconds.time_since_epoch().count(), 10413792000LL);
  EXPECT_EQ(old->utc_seconds.time_since_epoch().count(), -14831769600LL);
  EXPECT_EQ(old->subsecond_nanos, 250000000u);
  EXPECT_EQ(far->utc, Nanos::max());
  EXPECT_EQ(old->utc, Nanos::min());
  EXPECT_LT(old->utc, now->utc);
  EXPECT_LT(now->utc, far->utc);
}

// Each text breaks one rule: a missing part, a bad separator, an empty fraction, an impossible
// date or clock field, an offset of 24 hours or one without its colon, or anything after the
// offset. Second 60 is accepted but 61 is not.
TEST(Rfc3339Test, RefusesEverythingElse) {
  const char* bad[] = {
      "",
      "2026-12-16",
      "2026-12-16T07:56:15",  // no offset
      "2026-12-16T07:56Z",    // no seconds
      "2026-12-16X07:56:15Z",
      "2026-12-16T07:56:15.Z",  // empty fraction
      "2026-02-29T00:00:00Z",   // not a leap year
      "2026-13-01T00:00:00Z",
      "2026-04-31T00:00:00Z",
      "2026-12-16T24:00:00Z",
      "2026-12-16T23:60:00Z",
      "2026-12-16T23:59:61Z",
      "2026-12-16T07:56:15+24:00",
      "2026-12-16T07:56:15+0800",
      "2026-12-16T07:56:15Z ",
      "26-12-16T07:56:15Z",
      "2026-12-16T07:56:15+08:00x",
  };
  for (const char* text : bad) EXPECT_FALSE(parse(text).has_value()) << text;
}

TEST(Rfc3339Test, Writers) {
  Nanos t = Nanos(seconds(1797407775));
  // The Z writer drops the fraction, so 999 ms does not round the second up.
  EXPECT_EQ(format_utc_seconds_z(t + milliseconds(999)), "2026-12-16T07:56:15Z");
  EXPECT_EQ(format_utc_offset(t), "2026-12-16T07:56:15+00:00");
  EXPECT_EQ(format_utc_offset(t + milliseconds(120)), "2026-12-16T07:56:15.120+00:00");
  EXPECT_EQ(format_utc_offset(t + microseconds(1)), "2026-12-16T07:56:15.000001+00:00");
  EXPECT_EQ(format_utc_offset(t + nanoseconds(5)), "2026-12-16T07:56:15.000000005+00:00");
  EXPECT_EQ(format_utc_seconds_z(Nanos(seconds(0))), "1970-01-01T00:00:00Z");
  // What the writers write, the reader reads back.
  auto back = parse(format_utc_offset(t + microseconds(250)));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->utc, t + microseconds(250));
}

}  // namespace
}  // namespace zorvane::rfc3339
