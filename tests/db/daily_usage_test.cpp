#include "db/daily_usage.h"

#include <gtest/gtest.h>

#include "db/ledger_testing.h"

namespace zorvane::db {
namespace {

using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::ScopedTimeZone;

Day day(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
}

class DailyUsageTest : public LedgerTest {
 protected:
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
  const Case cases[] = {{0, 1, "2026-01-02"},   {1, 1, "2026-01-02"},
                        {7, 7, "2025-12-27"},   {31, 31, "2025-12-03"},
                        {32, 31, "2025-12-03"}, {4'000'000'000u, 31, "2025-12-03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    std::vector<DailyUsage> s = series(c.days, day(2026, 1, 2));
    ASSERT_EQ(s.size(), c.entries);
    EXPECT_EQ(s.front().date, c.first);
    EXPECT_EQ(s.back().date, "2026-01-02");
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i],
                DailyUsage{format_day(day(2026, 1, 2) - std::chrono::days(s.size() - 1 - i))});
    }
  }
}

TEST_F(DailyUsageTest, SumsPerLocalDayWithoutCacheWrites) {
  ScopedTimeZone tz("UTC0");
  Receipt a = make_receipt("a", "2025-12-31T08:00:00Z");
  a.usage = {100, 10, 99, 20, 5, 120};
  Receipt b = a;
  b.turn_id = "b";
  b.completed_at = "2025-12-31T23:59:59.999Z";
  Receipt c = make_receipt("c", "2026-01-01T00:00:00+00:00");
  c.usage = {1, 0, 0, 2, 0, 3};
  store({a, b, c, make_receipt("future", "2026-01-03T00:00:00Z"), make_receipt("undated", ""),
         make_receipt("too-old", "2025-12-28T23:59:59Z")});
  std::vector<DailyUsage> s = series(4, day(2026, 1, 2));
  EXPECT_EQ(s, (std::vector<DailyUsage>{{"2025-12-30", 0, 0, 0, 0, 0},
                                        {"2025-12-31", 200, 20, 40, 10, 240},
                                        {"2026-01-01", 1, 0, 2, 0, 3},
                                        {"2026-01-02", 0, 0, 0, 0, 0}}));
}

TEST_F(DailyUsageTest, LateUtcTurnIsOnTheNextLocalDayEastOfUtc) {
  store({make_receipt("late", "2026-01-04T23:30:00Z", "gpt-5.4", 5, 0)});
  ScopedTimeZone tz("CST-8");
  std::vector<DailyUsage> s = series(2, day(2026, 1, 5));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].total_tokens, 0);
  EXPECT_EQ(s[1].total_tokens, 5);
}

TEST(DailyUsageJson, DateThenFiveCounts) {
  std::string out;
  serialize_daily_usage({"2026-01-01", 1, 2, 3, 4, -5}, out);
  EXPECT_EQ(out, R"({"date":"2026-01-01","inputTokens":1,"cachedInputTokens":2,"outputTokens":3,)"
                 R"("reasoningOutputTokens":4,"totalTokens":-5})");
}

}  // namespace
}  // namespace zorvane::db
