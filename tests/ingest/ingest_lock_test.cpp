#include <gtest/gtest.h>

#include "ingest/history_import.h"
#include "ingest/live_watcher.h"
#include "ingest_testing.h"
#include "testing/poison.h"

namespace zorvane::ingest {
namespace {

using zorvane::testing::fail_while_holding;

TEST(IngestLockTest, APoisonedLockStopsImportsAndLiveReadings) {
  testing::IngestEnv env;
  fail_while_holding(env.ingestor().ingest_lock());
  Status job =
      run_history_import(env.ingestor(), HistoryJob{"history-1-1", HistoryScope::kAll, false,
                                                    ImportOperation::kInitial, Initiator::kUser});
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error().message, "历史导入锁定失败");
  Result<uint64_t> live = ingest_live_file(env.ingestor(), env.day_folder() / "a.jsonl", false);
  ASSERT_FALSE(live.ok());
  EXPECT_EQ(live.error().message, "实时日志锁定失败");
}

}  // namespace
}  // namespace zorvane::ingest
