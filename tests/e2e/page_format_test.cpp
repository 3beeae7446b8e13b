// The display formats' table (web/tests/format/cases.ts) run inside the real WebKitGTK window,
// in the time zone of the process (TZ), so that JavaScriptCore must give every text that V8
// gives in Vitest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "page_shell.h"
#include "testing/testing.h"
#include "util/json_write.h"

namespace zorvane::shell::gtk {
namespace {

TEST(PageFormatTest, TheFormatTableHoldsInWebKit) {
  const char* zone = std::getenv("TZ");
  ASSERT_NE(zone, nullptr) << "the test runs with TZ set to a zone of the table";
  const std::string table = testing::read_file(ZORVANE_PAGE_CHECKS_DIR "/format-table.js");
  ASSERT_FALSE(table.empty());

  auto shell = PageShell::start();
  ASSERT_TRUE(shell.ok()) << shell.error().message;
  std::string call = "\nreturn ZorvaneFormatTable.run(";
  json::append_string(call, zone);
  call += ");";
  Result<json::Value> run = (*shell)->run("main", table + call);
  ASSERT_TRUE(run.ok()) << run.error().message;

  const json::Value& result = run.value();
  const json::Value* engine_zone = result.find("engineZone");
  const json::Value* cases = result.find("cases");
  const json::Value* failures = result.find("failures");
  ASSERT_TRUE(engine_zone && cases && failures) << result.dump();
  RecordProperty("engine_zone", engine_zone->as_string());
  EXPECT_GT(cases->as_double(), 200);
  for (const json::Value& f : failures->items()) {
    ADD_FAILURE() << f.find("label")->as_string() << " gave " << f.find("got")->as_string()
                  << ", wanted " << f.find("want")->as_string() << " (engine zone "
                  << engine_zone->as_string() << ")";
  }
}

}  // namespace
}  // namespace zorvane::shell::gtk
