/*
 * Runs the driver's settings-read and usage-snapshot commands with JSON as input and checks the
 * exact output line or the error text. On success the exit code is 0 and one line ending in a
 * newline is printed. On failure the exit code is 1, stdout is empty and stderr carries the
 * reader's message.
 */
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace zorvane::records {
namespace {

using testing::run_driver;

// Unknown keys are dropped and missing keys take their defaults. The array [-5,7] is written back
// as {"x":-5,"y":7}, and the partial performanceMetrics keeps disk false while the other metrics
// fill with true.
TEST(RecordsDriverTest, SettingsReadWritesTheRecordBack) {
  testing::ProcessResult r =
      run_driver({"settings-read"},
                 "{\"onboardingComplete\":true,\"taskbarMonitorPosition\":[-5,7],\"unknown\":1,\n"
                 " \"performanceMetrics\":{\"disk\":false},\"historyScope\":\"30d\"}\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"onboardingComplete":true,"historyScope":"30d","includeTitles":false,)"
                   R"("windowLayer":"top","allowDragging":true,"recommendedPosition":false,)"
                   R"("autostart":true,"compactMode":true,"appearance":"modern",)"
                   R"("showEquivalentCost":true,"quotaDisplayStyle":"week","soundEnabled":true,)"
                   R"("taskbarMonitorEnabled":true,"taskbarMonitorAllowDragging":false,)"
                   R"("taskbarMonitorPosition":{"x":-5,"y":7},"performanceMonitorEnabled":true,)"
                   R"("performanceMetrics":{"cpu":true,"memory":true,"disk":false,"network":true}})"
                   "\n");
}

TEST(RecordsDriverTest, SettingsReadReportsTheReadersError) {
  testing::ProcessResult r =
      run_driver({"settings-read"}, "{\"soundEnabled\":true,\n\"soundEnabled\":false}");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("duplicate field `soundEnabled` at line 2 column 14"), std::string::npos)
      << r.err;

  r = run_driver({"settings-read"}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("EOF while parsing a value"), std::string::npos) << r.err;
}

// Picks the response with id 6 out of the JSON-lines fixture and returns only its result value.
// For {"id":6,"result":X} the substr drops the prefix and the final '}' and leaves X. This assumes
// the line ends exactly in that brace.
std::string signed_in_result() {
  std::istringstream lines(
      testing::read_file(testing::fixtures_dir() / "app-server" / "rate-limits-signed-in.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string prefix = "{\"id\":6,\"result\":";
    if (line.rfind(prefix, 0) == 0)
      return line.substr(prefix.size(), line.size() - prefix.size() - 1);
  }
  // The empty string returned after this still runs the driver, which then fails in its own way.
  ADD_FAILURE() << "no rate-limit answer in the fixture";
  return "";
}

TEST(RecordsDriverTest, UsageSnapshotFromTheSignedInAnswer) {
  testing::ProcessResult r = run_driver({"usage-snapshot"}, signed_in_result());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  // observedAt changes from run to run, so only its shape is checked: a UTC timestamp to the
  // second, ending in Z. The captured remainder is then compared exactly.
  const std::regex form(R"(\{"observedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",(.*)\}\n)");
  ASSERT_TRUE(std::regex_match(r.out, m, form)) << r.out;
  EXPECT_EQ(m[1].str(),
            R"("source":"app-server","limitId":"codex","limitName":null,"planType":"plus",)"
            R"("primary":{"scope":"primary","usedPercent":37.0,"remainingPercent":63.0,)"
            R"("windowMinutes":300,"resetsAt":1797408181},"secondary":{"scope":"secondary",)"
            R"("usedPercent":12.0,"remainingPercent":88.0,"windowMinutes":10080,)"
            R"("resetsAt":1797490981})");
}

// The two failures carry different message prefixes: "null" is valid JSON of the wrong shape,
// while the cut-off text is not JSON at all.
TEST(RecordsDriverTest, UsageSnapshotReportsMismatchAndBadJson) {
  testing::ProcessResult r = run_driver({"usage-snapshot"}, "null");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Codex 实时额度格式不兼容：invalid type: null, expected struct "
                       "RateLimitsResponse"),
            std::string::npos)
      << r.err;

  r = run_driver({"usage-snapshot"}, "{\"rateLimits\":");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Codex App Server 返回了无效 JSON：EOF while parsing a value"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace zorvane::records
