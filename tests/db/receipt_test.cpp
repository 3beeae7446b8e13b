/*
 * Checks that serialize_receipt writes a receipt as one JSON object with camelCase keys in a fixed
 * order, and that json::parse reads the result back. A receipt without cost fields yields exactly
 * nine top-level keys. Absent text fields print as null, and the two cost keys follow usage only
 * when they are set.
 */
#include "db/receipt.h"

#include <gtest/gtest.h>

#include "util/json_read.h"

namespace zorvane::db {
namespace {

Receipt parser_built() {
  Receipt r;
  r.turn_id = "turn-1";
  r.session_id = "sess";
  r.started_at = "2026-01-01T10:00:00.000Z";
  r.completed_at = "2026-01-01T10:01:00.000Z";
  r.project_path = "/home/u/app";
  r.project_name = "app";
  r.model = "gpt-5.4";
  // The real newline in the title must come out as the two-character escape \n, while the
  // non-ASCII characters pass through unescaped.
  r.title = "修复\n登录";
  // The fields map in order to inputTokens, cachedInputTokens, cacheWriteInputTokens,
  // outputTokens, reasoningOutputTokens and totalTokens; 1+2+3+4+5 gives the total 15.
  r.usage = {1, 2, 3, 4, 5, 15};
  return r;
}

TEST(ReceiptJson, ParserBuiltReceiptHasNineKeysWithoutCost) {
  std::string out;
  serialize_receipt(parser_built(), out);
  EXPECT_EQ(out, R"({"turnId":"turn-1","sessionId":"sess","startedAt":"2026-01-01T10:00:00.000Z",)"
                 R"("completedAt":"2026-01-01T10:01:00.000Z","projectPath":"/home/u/app",)"
                 R"("projectName":"app","model":"gpt-5.4","title":"修复\n登录","usage":)"
                 R"({"inputTokens":1,"cachedInputTokens":2,"cacheWriteInputTokens":3,)"
                 R"("outputTokens":4,"reasoningOutputTokens":5,"totalTokens":15}})");
  json::ParseResult parsed = json::parse(out);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value->members().size(), 9u);
}

TEST(ReceiptJson, AbsentTextsAreNullAndCostKeysOnlyWhenPresent) {
  struct Case {
    std::optional<double> amount;
    std::optional<std::string> status;
    const char* tail;
  };
  // An absent amount drops equivalentCostUsd entirely, while a NaN amount keeps the key and prints
  // null, since JSON has no NaN.
  const Case cases[] = {
      {std::nullopt, "unknownModel", R"(,"costStatus":"unknownModel"})"},
      {0.5, "priced", R"(,"equivalentCostUsd":0.5,"costStatus":"priced"})"},
      {std::numeric_limits<double>::quiet_NaN(), "priced",
       R"(,"equivalentCostUsd":null,"costStatus":"priced"})"},
  };
  for (const Case& c : cases) {
    Receipt r = parser_built();
    r.project_path.reset();
    r.project_name.reset();
    r.model.reset();
    r.title.reset();
    r.equivalent_cost_usd = c.amount;
    r.cost_status = c.status;
    std::string out;
    serialize_receipt(r, out);
    EXPECT_NE(out.find(R"("projectPath":null,"projectName":null,"model":null,"title":null,)"),
              std::string::npos);
    EXPECT_TRUE(out.ends_with(std::string("\"totalTokens\":15}") + c.tail)) << out;
  }
}

}  // namespace
}  // namespace zorvane::db
