/*
 * Runs the ingest driver as a child process and checks its exit code and printed lines. The runs
 * cover an import with good and with bad arguments, an import onto a full disk, and a short watch.
 * The driver prints events as JSON lines. last_import_progress takes the payload of the final
 * import-progress line, so a test can read how the import ended.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture_cases.h"
#include "log_lines.h"
#include "testing/testing.h"
#include "util/json_read.h"

namespace zorvane::ingest {
namespace {

using zorvane::testing::run_driver;
using zorvane::testing::TempDir;

// The payload of the last "import-progress" line the driver printed.
json::ParseResult last_import_progress(const std::string& out) {
  const std::string marker = R"({"event":"import-progress","payload":)";
  // rfind takes the last such line, which holds the import's final state.
  const size_t at = out.rfind(marker);
  // Parsing "null" gives a value that is not an object, so the caller's object check fails rather
  // than crashing.
  if (at == std::string::npos) return json::parse("null");
  const size_t end = out.find('\n', at);
  // With no newline after the marker, npos as the length takes the rest of the output.
  const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
  // The marker and the final character are cut away. The final character is the brace closing the
  // event object, so {"event":"import-progress","payload":{"a":1}} gives {"a":1}.
  return json::parse(line.substr(marker.size(), line.size() - marker.size() - 1));
}

TEST(IngestDriverTest, ImportPrintsEveryEventAndSucceeds) {
  TempDir data;
  const auto& c = testing::fixture_cases()[0];
  // First import of the first fixture case, whose log gives three receipts. The incremental import
  // of the same home that follows must add none.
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

// A first import onto a full disk (a small file system of its own over the data folder, in a
// mount namespace, that also takes SQLite's scratch files) stops at the first write that fails,
// and its last record says that nothing was stored.
TEST(IngestDriverTest, AnImportOntoAFullDiskStopsAtItsFirstFailedWrite) {
  TempDir dir;
  const std::filesystem::path day = dir / "home/sessions/2026/12/16";
  std::filesystem::create_directories(day);
  // 300 logs of 100 turns each is far more than the 512 KiB file system can hold, so a write fails
  // partway through.
  constexpr int kLogs = 300;
  for (int f = 0; f < kLogs; ++f) {
    std::string log;
    for (int t = 0; t < 100; ++t) {
      log += testing::turn("f" + std::to_string(f) + "-t" + std::to_string(t));
    }
    zorvane::testing::write_file(day / ("rollout-" + std::to_string(f) + ".jsonl"), log);
  }
  std::filesystem::create_directories(dir / "data");
  // unshare -m gives the shell its own mount namespace, so the tmpfs covers the data folder for
  // this run only. $0 is the driver, $1 the data folder, $2 the home, and TMPDIR sends scratch
  // files onto the same small file system.
  const zorvane::testing::ProcessResult result = zorvane::testing::run_process(
      {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
       R"(mount -t tmpfs -o size=512k tmpfs "$1" && TMPDIR="$1" exec "$0" import --data "$1" )"
       R"(--codex-home "$2")",
       std::getenv("ZORVANE_DRIVER"), (dir / "data").string(), (dir / "home").string()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  json::ParseResult last = last_import_progress(result.out);
  ASSERT_TRUE(last.ok() && last.value->is_object()) << result.out.substr(0, 2000);
  const json::Value& record = *last.value;
  EXPECT_EQ(record.find("status")->as_string(), "error");
  EXPECT_EQ(record.find("message")->as_string(), "后台分析失败：database or disk is full");
  // No turns are counted as imported, although some files were processed. processedFiles below the
  // total shows that the import stopped early.
  EXPECT_EQ(record.find("importedTurns")->as_uint64_raw(), 0u);
  EXPECT_EQ(record.find("totalFiles")->as_uint64_raw(), static_cast<uint64_t>(kLogs));
  EXPECT_LT(record.find("processedFiles")->as_uint64_raw(), static_cast<uint64_t>(kLogs));
}

TEST(IngestDriverTest, WatchStartsAndEnds) {
  TempDir data;
  std::filesystem::create_directories(data / "home/sessions");
  // The data folder d does not exist beforehand. The watch runs for 0.3 seconds and must still
  // report its idle activity line.
  auto result = run_driver({"watch", "--data", (data / "d").string(), "--codex-home",
                            (data / "home").string(), "--seconds", "0.3"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(R"({"event":"task-activity","payload":{"activeTaskCount":0,)"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace zorvane::ingest
