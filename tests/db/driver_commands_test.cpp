// The driver's ledger queries, run as a separate process on a real ledger folder.
#include <gtest/gtest.h>

#include "db/ledger_store.h"
#include "db/ledger_testing.h"
#include "util/json_read.h"

namespace zorvane::db {
namespace {

using ledger_test::make_receipt;
using zorvane::testing::run_driver;
using zorvane::testing::TempDir;

// Checks that the driver printed one newline-terminated JSON document and parses it. On a failed
// parse it records the failure and returns a default-constructed Value instead of dereferencing
// the failed result.
json::Value parse_line(const std::string& out) {
  EXPECT_TRUE(out.ends_with("\n")) << out;
  json::ParseResult parsed = json::parse(out);
  EXPECT_TRUE(parsed.ok()) << out;
  return parsed.ok() ? *parsed.value : json::Value();
}

TEST(DriverCommands, AnswerTheThreeQueries) {
  TempDir dir;
  Result<Database> db = open_database(dir / kLedgerFileName);
  ASSERT_TRUE(db.ok());
  // Two receipts a day apart. "new" names a model the bundled prices lack, so the all-time cost is
  // only partial and that receipt's status is unknownModel.
  ASSERT_TRUE(store_batch(*db,
                          {make_receipt("old", "2026-01-01T00:00:00Z"),
                           make_receipt("new", "2026-01-02T00:00:00Z", "no-such-model")},
                          {})
                  .ok());
  std::string data = dir.path().string();

  // The driver runs as a separate process and opens, through --data, the ledger file this test's
  // own connection just wrote.
  auto summary = run_driver({"summary", "--data", data});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  json::Value s = parse_line(summary.out);
  EXPECT_EQ(s.find("turnCount")->as_int64_raw(), 2);
  EXPECT_EQ(s.pointer("/cost/all/status")->as_string(), "partial");
  EXPECT_EQ(s.pointer("/cost/pricingOrigin")->as_string(), "bundled");

  // --days 3 gives three daily entries; without --days the command answers seven.
  auto daily = run_driver({"daily", "--data", data, "--days", "3"});
  ASSERT_EQ(daily.exit_code, 0) << daily.err;
  EXPECT_EQ(parse_line(daily.out).items().size(), 3u);
  auto week = run_driver({"daily", "--data", data});
  ASSERT_EQ(week.exit_code, 0) << week.err;
  EXPECT_EQ(parse_line(week.out).items().size(), 7u);

  // With pageSize 1 only the receipt completed last comes back, while total still counts both.
  auto receipts = run_driver({"receipts", "--data", data, "--query", R"({"pageSize":1})"});
  ASSERT_EQ(receipts.exit_code, 0) << receipts.err;
  json::Value page = parse_line(receipts.out);
  EXPECT_EQ(page.find("total")->as_int64_raw(), 2);
  ASSERT_EQ(page.find("items")->items().size(), 1u);
  EXPECT_EQ(page.pointer("/items/0/turnId")->as_string(), "new");
  EXPECT_EQ(page.pointer("/items/0/costStatus")->as_string(), "unknownModel");
  // An unpriced receipt carries no equivalentCostUsd key at all, so pointer answers null rather
  // than a JSON null value.
  EXPECT_EQ(page.pointer("/items/0/equivalentCostUsd"), nullptr);
}

TEST(DriverCommands, WithoutDataTheLedgerLivesInTheLocalDataFolder) {
  TempDir dir;
  // There is no --data here; XDG_DATA_HOME points at the temporary folder, so the ledger file must
  // be created inside it, under the app's own folder.
  auto summary = run_driver({"summary"}, "", {"XDG_DATA_HOME=" + dir.path().string()});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "cn.pellora.zorvane" / "ledger.sqlite3"));
}

TEST(DriverCommands, BadArgumentsFailWithTheirText) {
  TempDir dir;
  std::string data = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each bad argument must end with exit code 1, the exact text on stderr and nothing on stdout.
  // The cases are a five-element array where the query array needs six, truncated JSON, and a
  // negative --days outside 0 to 2^32-1.
  const Case cases[] = {
      {{"receipts", "--data", data, "--query", "[1,2,null,null,null]"},
       "invalid length 5, expected struct ReceiptQuery with 6 elements\n"},
      {{"receipts", "--data", data, "--query", "{"}, "EOF while parsing an object\n"},
      {{"daily", "--data", data, "--days", "-1"}, "invalid --days -1: expected 0 to 4294967295\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto result = run_driver(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace zorvane::db
