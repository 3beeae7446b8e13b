#include <gtest/gtest.h>

#include "fixture_cases.h"
#include "testing/testing.h"

namespace zorvane::ingest {
namespace {

using zorvane::testing::run_driver;
using zorvane::testing::TempDir;

TEST(IngestDriverTest, ImportPrintsEveryEventAndSucceeds) {
  TempDir data;
  const auto& c = testing::fixture_cases()[0];
  auto result = run_driver({"import", "--data", data.path().string(), "--codex-home",
                            testing::fixture_home(c).string(), "--scope", "all", "--operation",
                            "initial", "--titles"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(R"("status":"complete")"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("账本分析完成，新增 3 笔记录"), std::string::npos);
  auto again = run_driver({"import", "--data", data.path().string(), "--codex-home",
                           testing::fixture_home(c).string(), "--operation", "incremental"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.out.find("账本分析完成，新增 0 笔记录"), std::string::npos);
}

TEST(IngestDriverTest, BadArgumentsFail) {
  TempDir data;
  auto result = run_driver({"import", "--data", data.path().string(), "--codex-home",
                            data.path().string(), "--scope", "year"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("--scope"), std::string::npos);
}

TEST(IngestDriverTest, WatchStartsAndEnds) {
  TempDir data;
  std::filesystem::create_directories(data / "home/sessions");
  auto result = run_driver({"watch", "--data", (data / "d").string(), "--codex-home",
                            (data / "home").string(), "--seconds", "0.3"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(R"({"event":"task-activity","payload":{"activeTaskCount":0,)"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace zorvane::ingest
