#include "db/summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "db/connection.h"
#include "db/daily_usage_internal.h"
#include "db/ledger_testing.h"
#include "db/open_counter.h"
#include "db/summary_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"

namespace zorvane::db {
namespace {

using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::ScopedTimeZone;
using std::chrono::January;

Day day(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
}

TEST(LocalDate, WeekAndMonthStarts) {
  struct Case {
    Day today;
    const char* week;
    const char* month;
  };
  const Case cases[] = {
      {day(2026, 1, 5), "2026-01-05", "2026-01-01"},   // a Monday is its own week start
      {day(2026, 1, 11), "2026-01-05", "2026-01-01"},  // Sunday: six days earlier
      {day(2026, 4, 1), "2026-03-30", "2026-04-01"},   // the 1st; week from the month before
      {day(2027, 1, 1), "2026-12-28", "2027-01-01"},   // across a year
      {day(2028, 2, 29), "2028-02-28", "2028-02-01"},  // leap day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(format_day(c.today));
    EXPECT_EQ(format_day(week_start(c.today)), c.week);
    EXPECT_EQ(format_day(month_start(c.today)), c.month);
  }
  EXPECT_EQ(format_day(day(987, 3, 4)), "0987-03-04");
}

class SummaryTest : public LedgerTest {
 protected:
  DashboardSummary summary_for(Day today) {
    Result<DashboardSummary> s = dashboard_summary_for(db(), today);
    EXPECT_TRUE(s.ok()) << s.error().message;
    return s.ok() ? std::move(s).value() : DashboardSummary{};
  }
  double cost_of(const Receipt& r) {
    pricing::PricingSnapshot snap = pricing::pricing_snapshot(db().pricing);
    pricing::EquivalentCost c =
        pricing::equivalent_cost(*snap.catalog, r.model, r.usage, r.completed_at);
    EXPECT_EQ(c.status, pricing::CostStatus::kPriced);
    return c.amount.value_or(0);
  }
};

TEST_F(SummaryTest, EmptyLedgerIsCompleteAndZero) {
  ScopedTimeZone tz("UTC0");
  DashboardSummary s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.all_tokens, 0);
  EXPECT_EQ(s.turn_count, 0);
  for (const PeriodCost* p : {&s.cost.today, &s.cost.week, &s.cost.month, &s.cost.all}) {
    EXPECT_EQ(*p, (PeriodCost{0.0, 0, 0, "complete"}));
  }
  EXPECT_EQ(s.cost.pricing_origin, "bundled");
  EXPECT_FALSE(s.cost.pricing_source_urls.empty());
  EXPECT_EQ(s.cost.pricing_source_url, s.cost.pricing_source_urls.front());
  EXPECT_FALSE(s.cost.pricing_version.empty());
  EXPECT_FALSE(s.cost.pricing_error.has_value());
}

// Receipts on both sides of every period edge; each total is a distinct power of ten so the
// sums show exactly which receipts a period took.
TEST_F(SummaryTest, PeriodsCountLocalDaysInclusive) {
  ScopedTimeZone tz("UTC0");
  store({make_receipt("today", "2026-01-07T10:00:00Z", "gpt-5.4", 1, 0),
         make_receipt("monday", "2026-01-05T00:00:00Z", "gpt-5.4", 10, 0),
         make_receipt("sunday", "2026-01-04T23:59:59Z", "gpt-5.4", 100, 0),
         make_receipt("last-year", "2025-12-31T12:00:00Z", "gpt-5.4", 1000, 0),
         make_receipt("future", "2026-01-08T00:00:00Z", "gpt-5.4", 10000, 0),
         make_receipt("undated", "", "gpt-5.4", 100000, 0)});
  DashboardSummary s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.today_tokens, 1);
  EXPECT_EQ(s.week_tokens, 11);
  EXPECT_EQ(s.month_tokens, 111);
  EXPECT_EQ(s.all_tokens, 111111);
  EXPECT_EQ(s.input_tokens, 111111);
  EXPECT_EQ(s.turn_count, 6);
  EXPECT_EQ(s.cost.today.priced_receipts, 1);
  EXPECT_EQ(s.cost.week.priced_receipts, 2);
  EXPECT_EQ(s.cost.month.priced_receipts, 3);
  EXPECT_EQ(s.cost.all.priced_receipts + s.cost.all.unpriced_receipts, 6);
}

TEST_F(SummaryTest, BreakdownSumsEachKindButNotCacheWrites) {
  Receipt r = make_receipt("t", "2026-01-07T10:00:00Z");
  r.usage = {100, 20, 7, 30, 4, 150};
  Receipt r2 = r;
  r2.turn_id = "t2";
  store({r, r2});
  DashboardSummary s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.input_tokens, 200);
  EXPECT_EQ(s.cached_input_tokens, 40);
  EXPECT_EQ(s.output_tokens, 60);
  EXPECT_EQ(s.reasoning_output_tokens, 8);
  EXPECT_EQ(s.all_tokens, 300);
}

TEST_F(SummaryTest, WeekFromThePreviousMonthExceedsTheMonth) {
  ScopedTimeZone tz("UTC0");
  store({make_receipt("march", "2026-03-30T09:00:00Z", "gpt-5.4", 10, 0),
         make_receipt("april", "2026-04-01T09:00:00Z", "gpt-5.4", 1, 0)});
  DashboardSummary s = summary_for(day(2026, 4, 1));
  EXPECT_EQ(s.week_tokens, 11);
  EXPECT_EQ(s.month_tokens, 1);
}

TEST_F(SummaryTest, LateUtcTurnCountsForTheNextLocalDayEastOfUtc) {
  store({make_receipt("late", "2026-01-04T23:30:00Z", "gpt-5.4", 5, 0)});
  {
    ScopedTimeZone tz("CST-8");
    DashboardSummary s = summary_for(day(2026, 1, 5));
    EXPECT_EQ(s.today_tokens, 5);
    EXPECT_EQ(s.cost.today.priced_receipts, 1);
  }
  {
    ScopedTimeZone tz("UTC0");
    DashboardSummary s = summary_for(day(2026, 1, 5));
    EXPECT_EQ(s.today_tokens, 0);
    EXPECT_EQ(s.cost.today.priced_receipts, 0);
    EXPECT_EQ(s.week_tokens, 0);  // 2026-01-04 is the Sunday before
  }
}

TEST_F(SummaryTest, CostStatusOfAPeriod) {
  ScopedTimeZone tz("UTC0");
  store({make_receipt("unknown", "2026-01-07T10:00:00Z", "no-such-model")});
  DashboardSummary s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.cost.today, (PeriodCost{std::nullopt, 0, 1, "unavailable"}));

  Receipt priced = make_receipt("priced", "2026-01-07T11:00:00Z", "gpt-5.4", 2000, 300);
  store({priced});
  s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.cost.today.status, "partial");
  EXPECT_EQ(s.cost.today.priced_receipts, 1);
  EXPECT_EQ(s.cost.today.unpriced_receipts, 1);
  ASSERT_TRUE(s.cost.today.amount_usd.has_value());
  EXPECT_DOUBLE_EQ(*s.cost.today.amount_usd, cost_of(priced));

  Receipt yesterday = make_receipt("yesterday", "2026-01-06T11:00:00Z", "gpt-5.4", 10, 1);
  store({yesterday});
  s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.cost.week.status, "partial");
  EXPECT_DOUBLE_EQ(*s.cost.week.amount_usd, cost_of(priced) + cost_of(yesterday));
  EXPECT_EQ(s.cost.all.priced_receipts, 2);
}

TEST_F(SummaryTest, CarriesTheLastRefreshError) {
  pricing::record_refresh_error(db().pricing, "无法连接价格服务");
  DashboardSummary s = summary_for(day(2026, 1, 7));
  EXPECT_EQ(s.cost.pricing_error, "无法连接价格服务");
}

// Counts of any 64-bit size never make the figures fail: sums stop at the 64-bit limit, in the
// one pass, in its parts and in the statements alike; and rows an older build stored with
// negative counts still load.
TEST_F(SummaryTest, HugeAndNegativeCountsNeverFailTheFigures) {
  ScopedTimeZone tz("UTC0");
  constexpr int64_t kHuge = int64_t{1} << 62;
  Receipt big = make_receipt("a", "2026-01-07T10:00:00Z");
  big.usage = {kHuge, 0, 0, 0, 0, kHuge};
  Receipt more = big;
  more.turn_id = "b";
  store({big, more});
  const auto expect_saturated = [&](const DashboardSummary& s) {
    EXPECT_EQ(s.today_tokens, INT64_MAX);
    EXPECT_EQ(s.all_tokens, INT64_MAX);
    EXPECT_EQ(s.input_tokens, INT64_MAX);
    EXPECT_EQ(s.turn_count, 2);
  };
  for (std::optional<int64_t> rows_per_part :
       {std::optional<int64_t>(), std::optional<int64_t>(1)}) {
    Result<DashboardSummary> s =
        rows_per_part ? internal::dashboard_summary_in_parts(db(), day(2026, 1, 7), *rows_per_part)
                      : dashboard_summary_for(db(), day(2026, 1, 7));
    ASSERT_TRUE(s.ok()) << s.error().message;
    expect_saturated(*s);
  }
  Result<Connection> connection = open_connection(ledger());
  ASSERT_TRUE(connection.ok());
  Result<DashboardFigures> figures = dashboard_figures_for(*connection, db(), 7, day(2026, 1, 7));
  ASSERT_TRUE(figures.ok()) << figures.error().message;
  EXPECT_EQ(figures->daily_usage.back().total_tokens, INT64_MAX);
  pricing::PricingSnapshot snap = pricing::pricing_snapshot(db().pricing);
  Result<DashboardSummary> by_statements =
      internal::summary_by_statements(*connection, day(2026, 1, 7), *snap.catalog);
  ASSERT_TRUE(by_statements.ok()) << by_statements.error().message;
  expect_saturated(*by_statements);

  ledger_test::exec_sql(ledger(),
                        "INSERT INTO receipts (turn_id, session_id, started_at, completed_at, "
                        "input_tokens, cached_input_tokens, output_tokens, "
                        "reasoning_output_tokens, total_tokens) VALUES ('old', '', '', "
                        "'2026-01-07T11:00:00Z', -5, -5, -9223372036854775807, -5, "
                        "-9223372036854775807)");
  Result<DashboardSummary> s = dashboard_summary_for(db(), day(2026, 1, 7));
  ASSERT_TRUE(s.ok()) << s.error().message;
  // The true sums, now within 64 bits again: 2^63 - (2^63 - 1), and 2^63 - 5.
  EXPECT_EQ(s->all_tokens, 1);
  EXPECT_EQ(s->input_tokens, INT64_MAX - 4);
  EXPECT_EQ(s->output_tokens, -INT64_MAX);
  EXPECT_EQ(s->turn_count, 3);
}

// The summary as the four period statements and the totals statement compute it, on a plain
// connection, where SQLite's own date() serves, not the ledger connections' one. The summary
// read once must answer exactly the same, amounts to the last bit.
Result<DashboardSummary> summary_by_statements(const Database& database, Day today) {
  ZV_ASSIGN_OR_RETURN(Connection connection,
                      Connection::open(database.ledger_path.string(), kOpenFlags));
  pricing::PricingSnapshot snap = pricing::pricing_snapshot(database.pricing);
  return internal::summary_by_statements(connection, today, *snap.catalog);
}

// The summary read once (in parts of `rows_per_part` rows on threads of their own, when given)
// and the statements, field for field and amounts to the last bit; or the same error text.
void expect_same_as_statements(const Database& database, Day today,
                               std::optional<int64_t> rows_per_part = std::nullopt) {
  Result<DashboardSummary> want = summary_by_statements(database, today);
  Result<DashboardSummary> got =
      rows_per_part ? internal::dashboard_summary_in_parts(database, today, *rows_per_part)
                    : dashboard_summary_for(database, today);
  ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error().message : got.error().message);
  if (!got.ok()) {
    EXPECT_EQ(got.error().message, want.error().message);
    return;
  }
  want->cost.pricing_version = got->cost.pricing_version;  // the catalog's header, unchanged
  want->cost.pricing_source_url = got->cost.pricing_source_url;
  want->cost.pricing_source_urls = got->cost.pricing_source_urls;
  want->cost.pricing_origin = got->cost.pricing_origin;
  want->cost.pricing_updated_at = got->cost.pricing_updated_at;
  std::string want_json, got_json;
  serialize_dashboard_summary(*want, want_json);
  serialize_dashboard_summary(*got, got_json);
  EXPECT_EQ(got_json, want_json);
  for (auto [a, b] :
       {std::pair{got->cost.today, want->cost.today}, std::pair{got->cost.week, want->cost.week},
        std::pair{got->cost.month, want->cost.month}, std::pair{got->cost.all, want->cost.all}}) {
    EXPECT_EQ(a, b);  // amounts compared exactly, not as printed
  }
}

// The figures of a refresh (the summary and the daily series read together, in parts of
// `rows_per_part` rows) against the statements: the summary as above, and the series as the
// day statement gives it.
void expect_figures_same_as_statements(const Database& database, Day today, uint32_t days,
                                       int64_t rows_per_part) {
  Result<Connection> connection = open_connection(database.ledger_path);
  ASSERT_TRUE(connection.ok());
  Result<DashboardFigures> got =
      internal::dashboard_figures_in_parts(*connection, database, days, today, rows_per_part);
  Result<DashboardSummary> summary =
      internal::dashboard_summary_in_parts(database, today, rows_per_part);
  Result<Connection> plain = Connection::open(database.ledger_path.string(), kOpenFlags);
  ASSERT_TRUE(plain.ok());
  Result<std::vector<DailyUsage>> series = internal::daily_usage_by_statement(*plain, days, today);
  ASSERT_EQ(got.ok(), summary.ok());
  ASSERT_TRUE(series.ok()) << series.error().message;
  if (!got.ok()) {
    EXPECT_EQ(got.error().message, summary.error().message);
    return;
  }
  std::string got_json, want_json;
  serialize_dashboard_summary(got->summary, got_json);
  serialize_dashboard_summary(*summary, want_json);
  EXPECT_EQ(got_json, want_json);
  EXPECT_EQ(got->daily_usage, *series);
}

// Random ledgers around a month's end in four zones (west and east of UTC, one with summer
// time, one with a half hour), with unknown models, times in several spellings and some that
// do not read as times.
TEST_F(SummaryTest, OnePassEqualsOneStatementPerPeriod) {
  // Plain, unknown and spelt-differently names; a CNY model with bands; a deepseek model with
  // off-peak hours, whose counts may come in the separate-cache form.
  const char* models[] = {"gpt-5.4",       "gpt-5.2-codex",  "o3",
                          "no-such-model", "GPT-5.4 ",       "openai/gpt-5-mini",
                          "glm-5.1",       "deepseek-flash", "Deepseek-Flash[x]"};
  const char* zones[] = {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"};
  std::mt19937_64 random(7);
  std::vector<Receipt> receipts;
  for (int i = 0; i < 3000; ++i) {
    const int day_of_month = 1 + static_cast<int>(random() % 28);
    const int month = random() % 3 == 0 ? 2 : 3;
    char at[64];
    std::snprintf(at, sizeof at, "2026-%02d-%02dT%02d:%02d:%02d%s", month, day_of_month,
                  static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                  static_cast<int>(random() % 60),
                  random() % 4 == 0 ? "+05:00" : (random() % 3 == 0 ? ".125Z" : "Z"));
    std::string completed = random() % 50 == 0 ? std::string(random() % 2 ? "" : "soon") : at;
    std::optional<std::string> model = models[random() % std::size(models)];
    if (random() % 40 == 0) model.reset();
    Receipt r =
        make_receipt("t" + std::to_string(i), completed, model,
                     static_cast<int64_t>(random() % 90000), static_cast<int64_t>(random() % 9000));
    switch (random() % 4) {
      case 0:  // cached inside input
        r.usage.cached_input_tokens = r.usage.input_tokens / 2;
        break;
      case 1:  // cached beside input, counted in the total
        r.usage.cached_input_tokens = r.usage.input_tokens * 3 + 1;
        r.usage.total_tokens += r.usage.cached_input_tokens;
        break;
      default:
        break;
    }
    receipts.push_back(std::move(r));
  }
  store(receipts);
  for (const char* zone : zones) {
    ScopedTimeZone tz(zone);
    for (Day today : {day(2026, 3, 1), day(2026, 3, 2), day(2026, 3, 8), day(2026, 3, 31)}) {
      SCOPED_TRACE(std::string(zone) + " " + format_day(today));
      expect_same_as_statements(db(), today);
      expect_same_as_statements(db(), today, 400);  // in parts, amounts added across them
      for (uint32_t days : {1u, 7u, 31u}) {
        expect_figures_same_as_statements(db(), today, days, 400);
        expect_figures_same_as_statements(db(), today, days, 1'000'000);  // one part
      }
    }
  }
}

// Rows the one pass does not read itself are answered as the statements answer them: a count
// stored as text fails with the text of the first period statement that meets it.
TEST_F(SummaryTest, UnusualRowsAnswerAsTheStatementsDo) {
  ScopedTimeZone tz("UTC0");
  store({make_receipt("b", "2026-01-02T10:00:00Z"), make_receipt("a", "2026-03-02T10:00:00Z"),
         make_receipt("c", "2026-03-01T10:00:00Z")});
  struct Case {
    const char* sql;
    const char* error;  // nullptr: no error
  };
  const Case cases[] = {
      // b comes first in the table, a first in today's statement.
      {"UPDATE receipts SET output_tokens = 'many' WHERE turn_id = 'b';"
       "UPDATE receipts SET input_tokens = 2.5 WHERE turn_id = 'a'",
       "Invalid column type Real at index: 2, name: input_tokens"},
      {"UPDATE receipts SET model = x'00' WHERE turn_id = 'c'",
       "Invalid column type Blob at index: 1, name: model"},
      {"UPDATE receipts SET completed_at = x'32303236' WHERE turn_id = 'c'",
       "Invalid column type Blob at index: 0, name: completed_at"},
      {"UPDATE receipts SET completed_at = 'now' WHERE turn_id = 'c'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ledger_test::exec_sql(ledger(), c.sql);
    expect_same_as_statements(db(), day(2026, 3, 2));
    expect_same_as_statements(db(), day(2026, 3, 2), 1);
    Result<Connection> connection = open_connection(ledger());
    ASSERT_TRUE(connection.ok());
    Result<DashboardFigures> figures =
        internal::dashboard_figures_in_parts(*connection, db(), 7, day(2026, 3, 2), 1);
    Result<DashboardSummary> s = dashboard_summary_for(db(), day(2026, 3, 2));
    if (c.error) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().message, c.error);
      ASSERT_FALSE(figures.ok());
      EXPECT_EQ(figures.error().message, c.error);
    } else {
      EXPECT_TRUE(s.ok()) << s.error().message;
      EXPECT_TRUE(figures.ok()) << figures.error().message;
    }
    ledger_test::exec_sql(ledger(),
                          "UPDATE receipts SET completed_at = started_at, model = "
                          "'gpt-5.4', input_tokens = 1000, output_tokens = 500");
  }
}

// A writer replaces the whole ledger again and again (every state holds 2,000 receipts of k
// tokens each, k rising) while the summary reads it in eight parts: each summary must be of
// one state, never parts of two.
TEST_F(SummaryTest, PartsReadWhileTheLedgerIsReplacedGiveOneState) {
  ScopedTimeZone tz("UTC0");
  constexpr int kReceipts = 2000;
  ledger_test::LedgerReplacer replacer(ledger(), kReceipts, "2026-03-02T10:00:00Z");
  for (int i = 0; i < 40; ++i) {
    Result<DashboardSummary> s = internal::dashboard_summary_in_parts(db(), day(2026, 3, 2), 250);
    ASSERT_TRUE(s.ok()) << s.error().message;
    EXPECT_EQ(s->turn_count, kReceipts);
    EXPECT_EQ(s->all_tokens % kReceipts, 0) << s->all_tokens;
    EXPECT_EQ(s->today_tokens, s->all_tokens);
    EXPECT_EQ(s->cost.all.priced_receipts, kReceipts);
  }
}

// A refresh reads the table on the caller's connection and at most one more, however large
// the table: each connection more maps the ledger afresh and costs its own CPU.
TEST_F(SummaryTest, FiguresOpenAtMostOneConnectionBesideTheCallers) {
  std::vector<Receipt> receipts;
  for (int i = 0; i < 2000; ++i) {
    receipts.push_back(make_receipt("t" + std::to_string(i), "2026-03-02T10:00:00Z"));
  }
  store(receipts);
  ASSERT_TRUE(testing::count_database_opens());
  const uint64_t at_start = testing::database_opens();
  Result<Connection> connection = open_connection(ledger());
  ASSERT_TRUE(connection.ok());
  ASSERT_EQ(testing::database_opens() - at_start, 1u);  // the count sees this one
  for (int64_t rows_per_part : {1, 100, 1'000'000}) {
    const uint64_t before = testing::database_opens();
    Result<DashboardFigures> figures =
        internal::dashboard_figures_in_parts(*connection, db(), 7, day(2026, 3, 2), rows_per_part);
    ASSERT_TRUE(figures.ok()) << figures.error().message;
    EXPECT_EQ(figures->summary.turn_count, 2000);
    EXPECT_EQ(figures->daily_usage.back().total_tokens, 2000 * 1500);
    EXPECT_LE(testing::database_opens() - before, 1u) << rows_per_part;
  }
}

TEST(SummaryJson, KeysInOrderNullsAndNestedRecords) {
  DashboardSummary s;
  s.today_tokens = 1;
  s.week_tokens = 2;
  s.month_tokens = 3;
  s.all_tokens = -4;
  s.input_tokens = 5;
  s.cached_input_tokens = 6;
  s.output_tokens = 7;
  s.reasoning_output_tokens = 8;
  s.turn_count = 9;
  s.cost.today = {0.0, 0, 0, "complete"};
  s.cost.week = {std::nullopt, 0, 2, "unavailable"};
  s.cost.month = {0.125, 1, 1, "partial"};
  s.cost.all = {std::numeric_limits<double>::infinity(), 3, 0, "complete"};
  s.cost.pricing_version = "v1";
  s.cost.pricing_source_url = "https://a.example/p";
  s.cost.pricing_source_urls = {"https://a.example/p", "https://b.example/q"};
  s.cost.pricing_origin = "cache";
  s.cost.pricing_updated_at = "2026-09-30T00:00:00Z";
  std::string out;
  serialize_dashboard_summary(s, out);
  EXPECT_EQ(out,
            R"({"todayTokens":1,"weekTokens":2,"monthTokens":3,"allTokens":-4,"inputTokens":5,)"
            R"("cachedInputTokens":6,"outputTokens":7,"reasoningOutputTokens":8,"turnCount":9,)"
            R"("cost":{"today":{"amountUsd":0.0,"pricedReceipts":0,"unpricedReceipts":0,)"
            R"("status":"complete"},"week":{"amountUsd":null,"pricedReceipts":0,)"
            R"("unpricedReceipts":2,"status":"unavailable"},"month":{"amountUsd":0.125,)"
            R"("pricedReceipts":1,"unpricedReceipts":1,"status":"partial"},"all":{"amountUsd":)"
            R"(null,"pricedReceipts":3,"unpricedReceipts":0,"status":"complete"},)"
            R"("pricingVersion":"v1","pricingSourceUrl":"https://a.example/p",)"
            R"("pricingSourceUrls":["https://a.example/p","https://b.example/q"],)"
            R"("pricingOrigin":"cache","pricingUpdatedAt":"2026-09-30T00:00:00Z",)"
            R"("pricingError":null}})");
}

}  // namespace
}  // namespace zorvane::db
