/*
 * Checks the per-day token series from daily_usage_for and internal::daily_usage_in_parts, first
 * against fixed expectations and then against a reference built from SQLite's date(...,
 * 'localtime') on a plain connection. The LedgerTest fixture supplies db(), ledger() and store().
 * ScopedTimeZone sets the zone that 'localtime' reads, so every zone-dependent assertion runs
 * inside one. series() unwraps a result, and expect_same_as_statement compares either scan with
 * series_by_statement, error text included.
 */
#include "db/daily_usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "db/connection.h"
#include "db/daily_usage_internal.h"
#include "db/ledger_testing.h"

namespace zorvane::db {
namespace {

using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::ScopedTimeZone;

// Builds a Day from a civil date, and std::chrono arithmetic on it rolls over months and years:
// day(2026, 1, 2) - days(6) is 2025-12-27.
Day day(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
}

class DailyUsageTest : public LedgerTest {
 protected:
  // Returns the series, or an empty vector after recording a failure, so callers that index into
  // it must check its size first.
  std::vector<DailyUsage> series(uint32_t days, Day today) {
    Result<std::vector<DailyUsage>> s = daily_usage_for(db(), days, today);
    EXPECT_TRUE(s.ok()) << s.error().message;
    return s.ok() ? std::move(s).value() : std::vector<DailyUsage>{};
  }
};

TEST_F(DailyUsageTest, CountIsClampedAndDatesAreConsecutiveOldestFirst) {
  struct Case {
    uint32_t days;
    size_t entries;
    const char* first;
  };
  // Each case gives the requested days, the expected entry count and the oldest date. Zero still
  // yields one day and anything above 31 yields 31. With today 2026-01-02, 31 entries start 30
  // days back, at 2025-12-03.
  const Case cases[] = {{0, 1, "2026-01-02"},   {1, 1, "2026-01-02"},
                        {7, 7, "2025-12-27"},   {31, 31, "2025-12-03"},
                        {32, 31, "2025-12-03"}, {4'000'000'000u, 31, "2025-12-03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    std::vector<DailyUsage> s = series(c.days, day(2026, 1, 2));
    ASSERT_EQ(s.size(), c.entries);
    EXPECT_EQ(s.front().date, c.first);
    EXPECT_EQ(s.back().date, "2026-01-02");
    // The ledger is empty, so entry i must be today minus (size - 1 - i) days with all counts
    // zero. For 7 entries, i = 0 is 2025-12-27.
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i],
                DailyUsage{format_day(day(2026, 1, 2) - std::chrono::days(s.size() - 1 - i))});
    }
  }
}

TEST_F(DailyUsageTest, SumsPerLocalDayWithoutCacheWrites) {
  ScopedTimeZone tz("UTC0");
  Receipt a = make_receipt("a", "2025-12-31T08:00:00Z");
  // The third value, 99, is the cache-write count, which the series leaves out. The day therefore
  // doubles only the other five values of a and b: 200, 20, 40, 10, 240.
  a.usage = {100, 10, 99, 20, 5, 120};
  Receipt b = a;
  b.turn_id = "b";
  // b lands a millisecond before midnight UTC and still counts on 2025-12-31. c, at exactly
  // midnight with a +00:00 offset, falls on 2026-01-01.
  b.completed_at = "2025-12-31T23:59:59.999Z";
  Receipt c = make_receipt("c", "2026-01-01T00:00:00+00:00");
  c.usage = {1, 0, 0, 2, 0, 3};
  // These three must add nothing: one is a day after today, one has an empty time, and one is a
  // second before the four-day window opens on 2025-12-30.
  store({a, b, c, make_receipt("future", "2026-01-03T00:00:00Z"), make_receipt("undated", ""),
         make_receipt("too-old", "2025-12-28T23:59:59Z")});
  std::vector<DailyUsage> s = series(4, day(2026, 1, 2));
  EXPECT_EQ(s, (std::vector<DailyUsage>{{"2025-12-30", 0, 0, 0, 0, 0},
                                        {"2025-12-31", 200, 20, 40, 10, 240},
                                        {"2026-01-01", 1, 0, 2, 0, 3},
                                        {"2026-01-02", 0, 0, 0, 0, 0}}));
}

TEST_F(DailyUsageTest, LateUtcTurnIsOnTheNextLocalDayEastOfUtc) {
  // The receipt is stored before the zone changes. In CST-8 (UTC+8), 23:30 UTC on 2026-01-04 is
  // 07:30 local on 2026-01-05, so its tokens land in the second entry.
  store({make_receipt("late", "2026-01-04T23:30:00Z", "gpt-5.4", 5, 0)});
  ScopedTimeZone tz("CST-8");
  std::vector<DailyUsage> s = series(2, day(2026, 1, 5));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].total_tokens, 0);
  EXPECT_EQ(s[1].total_tokens, 5);
}

// The day statement on a plain connection, where SQLite's own date() serves: the series it
// gives, or its error.
Result<std::vector<DailyUsage>> series_by_statement(const Database& database, uint32_t days,
                                                    Day today) {
  // Each ZV_ASSIGN_OR_RETURN returns the failing step's error as this function's result. That lets
  // a reference error be compared word for word with the scan's.
  ZV_ASSIGN_OR_RETURN(Connection connection,
                      Connection::open(database.ledger_path.string(), kOpenFlags));
  ZV_ASSIGN_OR_RETURN(
      Statement sums,
      connection.prepare("SELECT date(completed_at, 'localtime') AS local_date, "
                         "COALESCE(SUM(input_tokens), 0), COALESCE(SUM(cached_input_tokens), 0), "
                         "COALESCE(SUM(output_tokens), 0), "
                         "COALESCE(SUM(reasoning_output_tokens), 0), "
                         "COALESCE(SUM(total_tokens), 0) FROM receipts "
                         "WHERE date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2) "
                         "GROUP BY local_date"));
  // The window is the `days` days ending on today, inclusive: today 2026-03-05 with 7 days starts
  // at 2026-02-27.
  Day start = today - std::chrono::days(days - 1);
  EXPECT_TRUE(sums.bind_text(1, format_day(start)).ok() &&
              sums.bind_text(2, format_day(today)).ok());
  // Rows whose time date() cannot read give NULL, which fails BETWEEN, so those rows never reach
  // the map.
  std::map<std::string, DailyUsage> by_date;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, sums.step());
    if (!row) break;
    DailyUsage d;
    ZV_ASSIGN_OR_RETURN(d.date, sums.text(0));
    int64_t* fields[] = {&d.input_tokens, &d.cached_input_tokens, &d.output_tokens,
                         &d.reasoning_output_tokens, &d.total_tokens};
    // Columns 1 to 5 map to the five counts in DailyUsage field order. An error from int64() on
    // any of them becomes the series' error.
    for (int i = 0; i < 5; ++i) {
      ZV_ASSIGN_OR_RETURN(*fields[i], sums.int64(1 + i));
    }
    by_date[d.date] = d;
  }
  std::vector<DailyUsage> out;
  // Walks every day of the window, oldest first, taking the grouped sums or a zero entry. The
  // output therefore has exactly `days` entries.
  for (uint32_t i = 0; i < days; ++i) {
    std::string key = format_day(start + std::chrono::days(i));
    out.push_back(by_date.count(key) ? by_date[key] : DailyUsage{key});
  }
  return out;
}

// The series from the candidate rows (a scan in parts of `rows_per_part` rows on threads of
// their own, when given) and the day statement: the same series, or the same error text.
void expect_same_as_statement(const Database& database, uint32_t days, Day today,
                              std::optional<int64_t> rows_per_part = std::nullopt) {
  // Both results must agree on success or failure, and then either the whole series or the exact
  // error message must match.
  Result<std::vector<DailyUsage>> want = series_by_statement(database, days, today);
  Result<std::vector<DailyUsage>> got =
      rows_per_part ? internal::daily_usage_in_parts(database, days, today, *rows_per_part)
                    : daily_usage_for(database, days, today);
  // On a mismatch, the message printed is the error of whichever side failed.
  ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error().message : got.error().message);
  if (got.ok()) {
    EXPECT_EQ(*got, *want);
  } else {
    EXPECT_EQ(got.error().message, want.error().message);
  }
}

// Times of every shape date() reads, and some it does not, around the days asked for: the
// series must be the day statement's in every zone.
TEST_F(DailyUsageTest, EqualsTheDayStatementForTimesOfEveryShape) {
  // Times that date() rejects or reads in unusual ways: empty text, words, Julian day numbers,
  // bare times, impossible dates, hour 24, offsets past 14 hours, a lowercase t, year 0000 and
  // 9999.
  const char* odd[] = {"",
                       "soon",
                       "now",
                       "NOW",
                       "2461101.5",
                       " 2461101.25",
                       "12:30",
                       "23:59:59.999",
                       "2026-02-31",
                       "2026-02-29T10:00:00Z",
                       "2026-03-01T24:59:59.999-14:59",
                       "2026-13-01",
                       "2026-03-1",
                       "-2026-03-01",
                       "2026-03-01 10:00",
                       "2026-03-04T10:00:00+15:00",
                       "2026-03-04x",
                       "2026-03-04t01:00:00Z",
                       "0000-01-01",
                       "9999-12-31T23:59:59Z"};
  // POSIX TZ strings: whole-hour offsets, one with daylight-saving rules, a half-hour offset, and
  // the 24:59 extremes on either side.
  const char* zones[] = {"UTC0",     "CST-8",     "EST5EDT,M3.2.0,M11.1.0",
                         "IST-5:30", "XYZ-24:59", "XYZ+24:59"};
  // A fixed seed keeps the 4000 receipts identical between runs, so any failure reproduces.
  std::mt19937_64 random(11);
  std::vector<Receipt> receipts;
  for (int i = 0; i < 4000; ++i) {
    std::string completed;
    // About one receipt in ten gets an odd time. The rest fall in the late-February to mid-March
    // range below.
    if (random() % 10 == 0) {
      completed = odd[random() % std::size(odd)];
    } else {
      char at[64];
      // Late February to mid March 2026, in several spellings.
      const int day_of_year = 50 + static_cast<int>(random() % 25);
      // day_of_year counts from 0 at January 1, so values 50 to 74 map to dates in 2026. Below 59
      // the month is February: 50 gives 2026-02-20. From 59 on it is March: 59 gives March 1 and
      // 74 gives March 16.
      const int month = day_of_year < 59 ? 2 : 3;
      const int day_of_month = month == 2 ? day_of_year - 31 + 1 : day_of_year - 59 + 1;
      const char* zone_suffix[] = {"Z", ".125Z", "+05:00", "-09:30", "", ".5Z"};
      std::snprintf(at, sizeof at, "2026-%02d-%02dT%02d:%02d:%02d%s", month, day_of_month,
                    static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                    static_cast<int>(random() % 60), zone_suffix[random() % 6]);
      completed = at;
    }
    Receipt r =
        make_receipt("t" + std::to_string(i), completed, "gpt-5.4",
                     static_cast<int64_t>(random() % 90000), static_cast<int64_t>(random() % 9000));
    // Cached and reasoning counts are fixed fractions of their parent counts, so all five summed
    // columns carry values to compare.
    r.usage.cached_input_tokens = r.usage.input_tokens / 3;
    r.usage.reasoning_output_tokens = r.usage.output_tokens / 2;
    receipts.push_back(std::move(r));
  }
  store(receipts);
  // The chosen todays include the month turn, 2000-01-01 (whose window none of the generated times
  // reach), and the real current local day.
  const Day todays[] = {day(2026, 3, 1), day(2026, 3, 4),  day(2026, 3, 9),
                        day(2000, 1, 1), day(2026, 2, 28), local_today()};
  for (const char* zone : zones) {
    ScopedTimeZone tz(zone);
    for (Day today : todays) {
      for (uint32_t days : {1u, 7u, 31u}) {
        SCOPED_TRACE(std::string(zone) + " " + format_day(today) + " " + std::to_string(days));
        expect_same_as_statement(db(), days, today);
        // With 500 rows per part, the 4000 receipts split into several parts, and the parted scan
        // must match the same reference.
        expect_same_as_statement(db(), days, today, 500);
      }
    }
  }
}

// Sums that leave 64 bits on the way but not at the end, and counts that are not integers, are
// answered as the day statement answers them.
TEST_F(DailyUsageTest, OverflowsAndOddValuesAnswerAsTheDayStatementDoes) {
  ScopedTimeZone tz("UTC0");
  struct Case {
    const char* name;
    std::vector<int64_t> totals;  // one receipt each on 2026-03-04
    const char* sql;              // then run on the ledger
  };
  // Each case stores its totals on 2026-03-04 at 10:00 UTC, then may alter one row with raw SQL.
  // The cases cover sums that pass INT64_MAX midway but end in range, a text or real count on a
  // day inside the window, a text count moved outside the window, and a blob time.
  const Case cases[] = {
      {"fits", {INT64_MAX - 1, 1}, ""},
      {"back and forth", {INT64_MAX, -1, 1, -5}, ""},
      {"text count in range",
       {1, 2},
       "UPDATE receipts SET input_tokens = 'x' WHERE turn_id = 'r0'"},
      {"real count in range",
       {1, 2},
       "UPDATE receipts SET total_tokens = 0.5 WHERE turn_id = 'r1'"},
      {"text count out of range",
       {1, 2},
       "UPDATE receipts SET input_tokens = 'x', completed_at = '2025-01-01T00:00:00Z' "
       "WHERE turn_id = 'r0'"},
      {"blob time", {1, 2}, "UPDATE receipts SET completed_at = x'00' WHERE turn_id = 'r0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are cleared first, so each case sees only its own receipts.
    ledger_test::exec_sql(ledger(), "DELETE FROM receipts");
    std::vector<Receipt> receipts;
    for (size_t i = 0; i < c.totals.size(); ++i) {
      Receipt r = make_receipt("r" + std::to_string(i), "2026-03-04T10:00:00Z");
      r.usage = {1, 0, 0, 1, 0, c.totals[i]};
      receipts.push_back(r);
    }
    store(receipts);
    // An empty sql string means the stored rows are left unchanged.
    if (*c.sql) ledger_test::exec_sql(ledger(), c.sql);
    expect_same_as_statement(db(), 7, day(2026, 3, 5));
    // With one row per part, each receipt sits in its own part, so combining the parts meets the
    // same midway overflow.
    expect_same_as_statement(db(), 7, day(2026, 3, 5), 1);
  }
}

// A day whose sum leaves 64 bits answers the 64-bit limit, never an error.
TEST_F(DailyUsageTest, ASumBeyond64BitsSaturates) {
  ScopedTimeZone tz("UTC0");
  for (int64_t sign : {1, -1}) {
    ledger_test::exec_sql(ledger(), "DELETE FROM receipts");
    std::vector<Receipt> receipts;
    for (int i = 0; i < 2; ++i) {
      Receipt r = make_receipt("r" + std::to_string(i), "2026-03-04T10:00:00Z");
      // For sign 1, two inputs of 2^62 sum to 2^63, one past INT64_MAX, and two INT64_MAX totals
      // overflow too. For sign -1, the inputs sum to exactly INT64_MIN while the totals still go
      // below it.
      r.usage = {sign * (int64_t{1} << 62), 0, 0, 0, 0, sign * INT64_MAX};
      receipts.push_back(r);
    }
    store(receipts);
    for (std::optional<int64_t> rows_per_part :
         {std::optional<int64_t>(), std::optional<int64_t>(1)}) {
      Result<std::vector<DailyUsage>> got =
          rows_per_part ? internal::daily_usage_in_parts(db(), 7, day(2026, 3, 5), *rows_per_part)
                        : daily_usage_for(db(), 7, day(2026, 3, 5));
      ASSERT_TRUE(got.ok()) << got.error().message;
      // Entry 5 of a 7-day window ending 2026-03-05 is 2026-03-04, the receipts' day.
      const DailyUsage& d = (*got)[5];
      EXPECT_EQ(d.date, "2026-03-04");
      EXPECT_EQ(d.input_tokens, sign > 0 ? INT64_MAX : INT64_MIN);
      EXPECT_EQ(d.total_tokens, sign > 0 ? INT64_MAX : INT64_MIN);
    }
  }
}

// A writer replaces the whole ledger again and again (every state holds 2,000 receipts of one
// input token and k total tokens, k rising) while the day scan reads it in eight parts: each
// series must be of one state, never parts of two.
TEST_F(DailyUsageTest, PartsReadWhileTheLedgerIsReplacedGiveOneState) {
  ScopedTimeZone tz("UTC0");
  constexpr int kReceipts = 2000;
  ledger_test::LedgerReplacer replacer(ledger(), kReceipts, "2026-03-02T10:00:00Z");
  for (int i = 0; i < 40; ++i) {
    Result<std::vector<DailyUsage>> s =
        internal::daily_usage_in_parts(db(), 1, day(2026, 3, 2), 250);
    ASSERT_TRUE(s.ok()) << s.error().message;
    ASSERT_EQ(s->size(), 1u);
    EXPECT_EQ(s->front().input_tokens, kReceipts);
    // One state with k tokens per receipt sums to 2000 * k. Parts from states k and k+1 would
    // give, for example, 1750 * k + 250 * (k + 1), which is not a multiple of 2000.
    EXPECT_EQ(s->front().total_tokens % kReceipts, 0) << s->front().total_tokens;
  }
}

TEST(DailyUsageJson, DateThenFiveCounts) {
  std::string out;
  // Keys are camelCase in DailyUsage field order, and a negative count is written as a plain
  // signed number.
  serialize_daily_usage({"2026-01-01", 1, 2, 3, 4, -5}, out);
  EXPECT_EQ(out, R"({"date":"2026-01-01","inputTokens":1,"cachedInputTokens":2,"outputTokens":3,)"
                 R"("reasoningOutputTokens":4,"totalTokens":-5})");
}

}  // namespace
}  // namespace zorvane::db
