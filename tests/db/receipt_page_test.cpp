/*
 * Tests the receipt page query: paging and its clamps, the project, model and date filters,
 * pricing each receipt on read, the error for a bad column value, and reading a ReceiptQuery from
 * JSON. Ledgers are filled through the store and read through query_receipt_page. A random test
 * compares those answers with internal::receipt_page_by_statements, run on a plain connection over
 * the same ledger, which builds the expected page from SQL statements. The reader tests fix the
 * exact error texts that the driver prints for a bad --query.
 */
#include "db/receipt_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/ledger_testing.h"
#include "db/receipt_page_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"

namespace zorvane::db {
namespace {

using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::ScopedTimeZone;

// "2026-01-01T00:00:00Z" plus `minutes`.
std::string minute(int minutes) {
  // Days are not carried into months: 1441 minutes gives "2026-01-02T00:01:00Z".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "2026-01-%02dT%02d:%02d:00Z", 1 + minutes / 1440,
                minutes / 60 % 24, minutes % 60);
  return buffer;
}

class ReceiptPageTest : public LedgerTest {
 protected:
  // `count` receipts t0..t{count-1}, each a minute after the one before.
  void store_many(int count) {
    std::vector<Receipt> receipts;
    for (int i = 0; i < count; ++i) {
      receipts.push_back(make_receipt("t" + std::to_string(i), minute(i)));
    }
    store(receipts);
  }
  ReceiptPage page(const ReceiptQuery& q) {
    // On failure it records the error and returns an empty page, so later checks fail on counts
    // instead of reading a failed result.
    Result<ReceiptPage> p = query_receipt_page(db(), q);
    EXPECT_TRUE(p.ok()) << p.error().message;
    return p.ok() ? std::move(p).value() : ReceiptPage{};
  }
  std::vector<std::string> turn_ids(const ReceiptQuery& q) {
    std::vector<std::string> ids;
    for (const Receipt& r : page(q).items) ids.push_back(r.turn_id);
    return ids;
  }
};

// Thirty-five receipts at minutes 0 to 34 come newest first, so the first page runs from t34 down
// to t5, while total counts all 35.
TEST_F(ReceiptPageTest, DefaultsToTheNewestThirty) {
  store_many(35);
  ReceiptPage p = page({});
  EXPECT_EQ(p.page, 1u);
  EXPECT_EQ(p.page_size, 30u);
  EXPECT_EQ(p.total, 35);
  ASSERT_EQ(p.items.size(), 30u);
  EXPECT_EQ(p.items.front().turn_id, "t34");
  EXPECT_EQ(p.items.back().turn_id, "t5");
}

TEST_F(ReceiptPageTest, PageAndSizeClamps) {
  store_many(120);
  struct Case {
    std::optional<uint32_t> page, size;
    uint32_t used_page, used_size;
    size_t items;
    const char* first;
  };
  // Page 0 reads as 1. Size 0 becomes 1, so page 2 holds t118. Sizes above 100 are capped at 100,
  // so page 2 with 101 holds the last 20, from t19. The largest u32 page is kept as given and
  // answers no items.
  const Case cases[] = {
      {0, 10, 1, 10, 10, "t119"},
      {1, 10, 1, 10, 10, "t119"},
      {2, 0, 2, 1, 1, "t118"},
      {1, 500, 1, 100, 100, "t119"},
      {2, 101, 2, 100, 20, "t19"},
      {std::nullopt, std::nullopt, 1, 30, 30, "t119"},
      {4'294'967'295u, 100, 4'294'967'295u, 100, 0, nullptr},
  };
  for (const Case& c : cases) {
    // 999 marks an absent value in the trace.
    SCOPED_TRACE(::testing::Message() << c.page.value_or(999) << "/" << c.size.value_or(999));
    ReceiptPage p = page({c.page, c.size});
    EXPECT_EQ(p.page, c.used_page);
    EXPECT_EQ(p.page_size, c.used_size);
    EXPECT_EQ(p.total, 120);
    ASSERT_EQ(p.items.size(), c.items);
    if (c.first) {
      EXPECT_EQ(p.items.front().turn_id, c.first);
    }
  }
}

TEST_F(ReceiptPageTest, LastPartialPageAndBeyond) {
  store_many(45);
  // 45 receipts in pages of 20: page 3 holds the last 5, page 4 is empty, and total stays 45
  // either way.
  EXPECT_EQ(page({3, 20}).items.size(), 5u);
  ReceiptPage beyond = page({4, 20});
  EXPECT_TRUE(beyond.items.empty());
  EXPECT_EQ(beyond.total, 45);
}

TEST_F(ReceiptPageTest, Filters) {
  auto with = [](std::string id, std::string completed, std::optional<std::string> project,
                 std::optional<std::string> model) {
    Receipt r = make_receipt(std::move(id), std::move(completed), std::move(model));
    r.project_name = std::move(project);
    return r;
  };
  // The project names differ in case and in wildcard characters. One receipt has no project, one
  // has no model, and one has an empty completion time.
  store({with("my-app", "2026-01-04T23:30:00Z", "my-app", "gpt-x"),
         with("App", "2026-01-05T01:00:00Z", "App", "GPT-X"),
         with("abc", "2026-01-03T12:00:00Z", "abc", "o3"),
         with("none", "2026-01-06T12:00:00Z", std::nullopt, "o3"),
         with("percent", "2026-01-02T12:00:00Z", "100%done", std::nullopt),
         with("undated", "", "app-undated", "o3")});
  // In UTC+8, "my-app" at 23:30 UTC on the 4th would fall on the 5th. The cases still expect it on
  // the 4th.
  ScopedTimeZone tz("CST-8");  // the date filters are UTC days whatever the zone
  struct Case {
    ReceiptQuery q;
    std::vector<std::string> ids;
  };
  // The project filter matches without regard to case, as a substring, with % and _ acting as
  // wildcards, and it never matches a missing project. An empty project filter keeps everything.
  // Model must match exactly, case included. The undated receipt drops out of every date filter,
  // and month 13 matches nothing.
  const Case cases[] = {
      {{.project = "app"}, {"App", "my-app", "undated"}},
      {{.project = "a_c"}, {"abc"}},
      {{.project = "%"}, {"App", "my-app", "abc", "percent", "undated"}},
      {{.project = ""}, {"none", "App", "my-app", "abc", "percent", "undated"}},
      {{.model = "gpt-x"}, {"my-app"}},
      {{.model = "GPT-X"}, {"App"}},
      {{.date_from = "2026-01-04", .date_to = "2026-01-04"}, {"my-app"}},
      {{.date_from = "2026-01-05"}, {"none", "App"}},
      {{.date_to = "2026-01-03"}, {"abc", "percent"}},
      {{.date_from = "2026-13-01"}, {}},
      {{.project = "app", .model = "o3"}, {"undated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.q.project.value_or("-") << " " << c.q.model.value_or("-") << " "
                 << c.q.date_from.value_or("-") << " " << c.q.date_to.value_or("-"));
    ReceiptPage p = page(c.q);
    std::vector<std::string> ids;
    for (const Receipt& r : p.items) ids.push_back(r.turn_id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(p.total, static_cast<int64_t>(c.ids.size()));
  }
}

TEST_F(ReceiptPageTest, EachReceiptIsPricedOnRead) {
  Receipt known = make_receipt("known", "2026-01-02T00:00:00Z", "gpt-5.4");
  store({known, make_receipt("unknown", "2026-01-01T00:00:00Z", "no-such-model")});
  ReceiptPage p = page({});
  ASSERT_EQ(p.items.size(), 2u);
  pricing::PricingSnapshot snap = pricing::pricing_snapshot(db().pricing);
  // The expected amount is computed from the database's current pricing snapshot with the
  // receipt's own model, usage and completion time.
  pricing::EquivalentCost expected =
      pricing::equivalent_cost(*snap.catalog, known.model, known.usage, known.completed_at);
  ASSERT_EQ(expected.status, pricing::CostStatus::kPriced);
  EXPECT_EQ(p.items[0].cost_status, "priced");
  EXPECT_EQ(p.items[0].equivalent_cost_usd, expected.amount);
  EXPECT_EQ(p.items[1].cost_status, "unknownModel");
  EXPECT_FALSE(p.items[1].equivalent_cost_usd.has_value());

  known.cost_status = "priced";
  known.equivalent_cost_usd = expected.amount;
  // Apart from the two cost fields, the receipt read back equals the stored one field by field.
  EXPECT_EQ(p.items[0], known);

  std::string out;
  serialize_receipt_page(p, out);
  // An unpriced item ends with costStatus and carries no cost key. The page object closes with
  // total, page and pageSize, in that order.
  EXPECT_NE(out.find(R"("costStatus":"unknownModel"})"), std::string::npos);
  EXPECT_TRUE(out.ends_with(R"(],"total":2,"page":1,"pageSize":30})")) << out;
}

TEST_F(ReceiptPageTest, NullInATextColumnIsTheDatabaseError) {
  // Rebuilds receipts without NOT NULL constraints so that a NULL session_id can be stored.
  // Reading the page must then fail with that column's index and name.
  ledger_test::exec_sql(ledger(),
                        "CREATE TABLE r2 AS SELECT * FROM receipts; DROP TABLE receipts; "
                        "CREATE TABLE receipts (turn_id TEXT, session_id TEXT, started_at TEXT, "
                        "completed_at TEXT, project_path TEXT, project_name TEXT, model TEXT, "
                        "title TEXT, input_tokens INTEGER, cached_input_tokens INTEGER, "
                        "cache_write_input_tokens INTEGER, output_tokens INTEGER, "
                        "reasoning_output_tokens INTEGER, total_tokens INTEGER);"
                        "INSERT INTO receipts VALUES ('t', NULL, '', '', NULL, NULL, NULL, NULL, "
                        "1, 1, 1, 1, 1, 1);");
  Result<ReceiptPage> p = query_receipt_page(db(), {});
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message, "Invalid column type Null at index: 1, name: session_id");
}

TEST_F(ReceiptPageTest, ProjectFilterIsTheWholeTextANulIncluded) {
  auto in = [](std::string id, int minutes, std::string project) {
    Receipt r = make_receipt(std::move(id), minute(minutes));
    r.project_name = std::move(project);
    return r;
  };
  using namespace std::string_literals;
  // The names hold NULs inside, at the end, and alone. Minutes 1 to 4 fix the order, newest first.
  store({in("plain", 1, "app"), in("inner", 2, "a\0b"s), in("tail", 3, "x\0"s),
         in("two", 4, "\0\0"s)});
  struct Case {
    std::string project;
    std::vector<std::string> ids;
  };
  // A NUL in the filter is an ordinary character: "\0" finds three names, and "A\0" matches "a\0b"
  // with its case ignored. "\0_" needs a character after a NUL, which rules out "tail". "\0%\0"
  // needs two NULs. "_" finds every non-empty name.
  const Case cases[] = {
      {"\0"s, {"two", "tail", "inner"}},
      {"a\0b"s, {"inner"}},
      {"A\0"s, {"inner"}},
      {"\0_"s, {"two", "inner"}},
      {"\0%\0"s, {"two"}},
      {"\0\0\0"s, {}},
      {"_"s, {"two", "tail", "inner", "plain"}},
      {"p%p"s, {"plain"}},
      {"a%"s, {"inner", "plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.project));
    ReceiptPage p = page({.project = c.project});
    std::vector<std::string> ids;
    for (const Receipt& r : p.items) ids.push_back(r.turn_id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(p.total, static_cast<int64_t>(c.ids.size()));
  }
  // As the page sends it: a JSON string holding only a NUL.
  json::ParseResult parsed = json::parse(R"({"project":"\u0000"})", {});
  ASSERT_TRUE(parsed.ok());
  Result<ReceiptQuery> q = receipt_query_from_value(*parsed.value);
  ASSERT_TRUE(q.ok()) << q.error().message;
  EXPECT_EQ(page(*q).total, 3);
}

// Random ledgers and queries: every page answers what the two statements over the whole filter
// clause answer. Completion times are distinct, so the order is one.
TEST_F(ReceiptPageTest, PagesAnswerAsTheFilterStatementsOnRandomLedgers) {
  using namespace std::string_literals;
  // Names with malformed UTF-8 (a lone lead byte, U+FFFF, which reads as U+FFFD, a surrogate)
  // and a NUL, beside plain and non-ASCII ones.
  const std::optional<std::string> projects[] = {"app",
                                                 "my-app",
                                                 "App",
                                                 "abc",
                                                 "a_c",
                                                 "100%done",
                                                 "Ünïcode",
                                                 "",
                                                 std::nullopt,
                                                 "zorvane",
                                                 "MY-APP-2",
                                                 "caf\xc3",
                                                 "x\xef\xbf\xbfy",
                                                 "x\xef\xbf\xbdy",
                                                 "\xed\xa0\x80"
                                                 "app",
                                                 "a\0b"s,
                                                 "日本app"};
  const std::optional<std::string> models[] = {"gpt-5.4", "o3", "GPT-X", std::nullopt};
  // Times in other shapes than the store's: offsets that move the UTC date across midnight,
  // times a moment either side of it, fractions the fast reader leaves to SQLite, a Julian day.
  const std::string odd_times[] = {"",
                                   "2026-02-03",
                                   "not a time",
                                   "2026-02-03T10:00:00+08:00",
                                   "2026-01-15T02:00:00+08:00",
                                   "2026-01-14T20:00:00-05:00",
                                   "2026-01-14T23:59:59.999Z",
                                   "2026-01-15T00:00:00.000Z",
                                   "2026-01-14T23:59:59.9999Z",
                                   "2026-02-03 23:59:59",
                                   "2026-02-03T12:00:00z",
                                   "2026-03-01T00:30:00+14:00",
                                   "2461055.5",
                                   "2026-01-15T10:00:00 ",
                                   "2026-1-15",
                                   "0999-01-01T00:00:00Z"};
  const std::string project_filters[] = {
      "",    "app",  "A", "_",   "%",  "a_c",          "p%p",  "ü",     "Ü",  "zz", "%done",
      "APP", "\xc3", "y", "\0"s, "pp", "\xef\xbf\xbd", "日本", "-aPp-", "a%", "_pp"};
  const std::string model_filters[] = {"", "o3", "gpt-5.4", "gpt-x"};
  const std::string dates[] = {"",
                               "2026-01-15",
                               "2026-02-03",
                               "2026-13-01",
                               "2026-03-01",
                               "2026-01-15T02:00:00+08:00",
                               "2026-01-14T23:59:59.9999Z",
                               "2461060.5",
                               "0999-01-01"};
  std::mt19937 random(7);
  auto pick = [&](const auto& options) { return options[random() % std::size(options)]; };
  std::vector<Receipt> receipts;
  for (int i = 0; i < 600; ++i) {
    // The first sixteen receipts take the odd times. The rest sit at i*97 mod 86000 minutes, and
    // since 97 shares no factor with 86000, i from 16 to 599 all give different times.
    std::string completed = i < static_cast<int>(std::size(odd_times))
                                ? odd_times[i]
                                : minute(static_cast<int>(i * 97 % 86'000));
    Receipt r = make_receipt("t" + std::to_string(i), completed, pick(models));
    r.project_name = pick(projects);
    receipts.push_back(std::move(r));
  }
  store(receipts);
  // SQLite's own date() answers the statements: the ledger's connections have a fast one.
  Result<Connection> plain = Connection::open(ledger().string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(plain.ok());
  // One snapshot prices the expected pages of every round.
  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(db().pricing);
  for (int round = 0; round < 1000; ++round) {
    ReceiptQuery q;
    // Pages 0 to 7 and sizes 0 to 119 reach the clamps at both ends: page 0, size 0 and sizes
    // above 100.
    q.page = static_cast<uint32_t>(random() % 8);
    q.page_size = static_cast<uint32_t>(random() % 120);
    q.project = pick(project_filters);
    q.model = pick(model_filters);
    q.date_from = pick(dates);
    q.date_to = pick(dates);
    SCOPED_TRACE(::testing::Message() << round << ": " << ::testing::PrintToString(*q.project)
                                      << " " << *q.model << " " << *q.date_from << " " << *q.date_to
                                      << " page " << *q.page << " size " << *q.page_size);
    Result<ReceiptPage> expected =
        internal::receipt_page_by_statements(*plain, *snapshot.catalog, q);
    ASSERT_TRUE(expected.ok()) << expected.error().message;
    ReceiptPage got = page(q);
    EXPECT_EQ(got.total, expected->total);
    EXPECT_EQ(got.page, expected->page);
    EXPECT_EQ(got.page_size, expected->page_size);
    EXPECT_EQ(got.items, expected->items);
  }
}

TEST(ReceiptPageJson, EmptyPage) {
  std::string out;
  // An empty items array is still written, followed by the fields exactly as given.
  serialize_receipt_page(ReceiptPage{{}, 0, 3, 12}, out);
  EXPECT_EQ(out, R"({"items":[],"total":0,"page":3,"pageSize":12})");
}

Result<ReceiptQuery> read_argument(const char* text) {
  json::ParseOptions options;
  // With this option a repeated key keeps its last value.
  options.keep_last_duplicate = true;
  json::ParseResult parsed = json::parse(text, options);
  EXPECT_TRUE(parsed.ok()) << text;
  return receipt_query_from_value(*parsed.value);
}

TEST(ReceiptQueryReader, ReadsObjectsAndArrays) {
  struct Case {
    const char* text;
    ReceiptQuery expected;
  };
  // Objects ignore unknown keys and read null as absent. Arrays are positional, in the order page,
  // pageSize, project, model, dateFrom, dateTo. The page accepts the whole u32 range.
  const Case cases[] = {
      {"{}", {}},
      {R"({"page":2,"pageSize":null,"project":"app","unknown":[1,{"x":2}]})",
       {.page = 2, .project = "app"}},
      {R"({"model":"o3","dateFrom":"2026-01-01","dateTo":"2026-01-31","pageSize":0})",
       {.page_size = 0, .model = "o3", .date_from = "2026-01-01", .date_to = "2026-01-31"}},
      {R"([1,12,null,null,null,"2026-01-01"])",
       {.page = 1, .page_size = 12, .date_to = "2026-01-01"}},
      {R"({"page":4294967295})", {.page = 4'294'967'295u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<ReceiptQuery> q = read_argument(c.text);
    ASSERT_TRUE(q.ok()) << q.error().message;
    EXPECT_EQ(*q, c.expected);
  }
}

TEST(ReceiptQueryReader, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Five and seven array elements fail with different texts. A bare string, a string page, a page
  // of -1 or 2^32, and a numeric project each name what was found and what was expected.
  const Case cases[] = {
      {"[1,2,null,null,null]", "invalid length 5, expected struct ReceiptQuery with 6 elements"},
      {"[1,2,null,null,null,null,null]", "invalid length 7, expected fewer elements in array"},
      {R"("page 1")", "invalid type: string \"page 1\", expected struct ReceiptQuery"},
      {R"({"page":"2"})", "invalid type: string \"2\", expected u32"},
      {R"({"page":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"page":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"project":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<ReceiptQuery> q = read_argument(c.text);
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error().message, c.error);
  }
}

}  // namespace
}  // namespace zorvane::db
