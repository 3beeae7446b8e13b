#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/ledger_store.h"
#include "ingest/history_import.h"
#include "ingest/live_watcher.h"
#include "ingest_testing.h"
#include "log_lines.h"
#include "running_watcher.h"
#include "testing/lock_holder.h"
#include "testing/poison.h"

namespace zorvane::ingest {
namespace {

using testing::IngestEnv;
using testing::RunningWatcher;
using testing::stored_receipts;
using testing::turn;
using zorvane::testing::append_file;
using zorvane::testing::fail_while_holding;
using zorvane::testing::write_file;

HistoryJob job(ImportOperation operation) {
  return HistoryJob{"history-1-1", HistoryScope::kAll, false, operation, Initiator::kUser};
}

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

// Without the ledger's file lock nothing is stored, and what was not stored is read once the
// lock can be had again.
TEST(IngestLockTest, ALedgerLockThatCannotBeHadStoresNothing) {
  IngestEnv env;
  const std::filesystem::path log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a"));
  const std::filesystem::path lock = ingest_lock_path(env.database().ledger_path);
  EXPECT_EQ(lock.filename(), "ledger.sqlite3.ingest-lock");
  // A link into a folder that does not exist: the lock file cannot be made.
  std::filesystem::create_symlink(env.home() / "missing" / "lock", lock);
  const std::string refused =
      "无法锁定 " + lock.string() + "：No such file or directory (os error 2)";

  Status imported = run_history_import(env.ingestor(), job(ImportOperation::kInitial));
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().message, refused);
  Result<uint64_t> live = ingest_live_file(env.ingestor(), log, false);
  ASSERT_FALSE(live.ok());
  EXPECT_EQ(live.error().message, refused);
  EXPECT_TRUE(stored_receipts(env.database()).empty());
  Result<std::optional<db::FileProgress>> progress = db::load_file_progress(env.database(), log);
  ASSERT_TRUE(progress.ok()) << progress.error().message;
  EXPECT_FALSE(progress->has_value());
  EXPECT_TRUE(env.payloads(kReceiptCreatedEvent).empty());

  std::filesystem::remove(lock);
  live = ingest_live_file(env.ingestor(), log, false);
  ASSERT_TRUE(live.ok()) << live.error().message;
  EXPECT_EQ(*live, 1u);
  EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), 1u);
}

// Whether /proc/locks shows someone in this process waiting for what keeps the ledger's
// stores apart: its folder, or its lock file.
bool someone_waits_for_ledger(const db::Database& database) {
  return zorvane::testing::someone_waits_for_lock(database.ledger_path.parent_path()) ||
         zorvane::testing::someone_waits_for_lock(ingest_lock_path(database.ledger_path));
}

// A job or a live reading waits while another process holds the ledger's lock, as it waits for
// a job of its own process, and does its work once that process has let go; the lock file
// removed meanwhile (a user tidying the folder, a sync tool) lets nobody in.
TEST(IngestLockTest, JobsAndReadingsWaitForAnotherProcessHoldingTheLedger) {
  struct Case {
    const char* name;
    std::function<Result<uint64_t>(const Ingestor&, const std::filesystem::path& log)> run;
  };
  const Case cases[] = {
      {"live reading",
       [](const Ingestor& ingestor, const std::filesystem::path& log) {
         return ingest_live_file(ingestor, log, false);
       }},
      {"import job",
       [](const Ingestor& ingestor, const std::filesystem::path&) -> Result<uint64_t> {
         uint64_t stored = 0;
         ZV_RETURN_IF_ERROR(run_history_import(ingestor, job(ImportOperation::kIncremental),
                                               default_parse_ahead_limits(), &stored));
         return stored;
       }},
  };
  for (const Case& c : cases) {
    for (const bool remove_lock_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (remove_lock_file ? ", lock file removed" : ""));
      IngestEnv env;
      const std::filesystem::path log = env.day_folder() / "a.jsonl";
      write_file(log, turn("a"));
      const std::filesystem::path record = env.home() / "record";
      const Ingestor& ingestor = env.ingestor();
      zorvane::testing::LockHolderProcess other([&ingestor] { return ingestor.lock_ledger(); },
                                                record);
      ASSERT_TRUE(other.holding());
      if (remove_lock_file) {
        ASSERT_TRUE(std::filesystem::remove(ingest_lock_path(env.database().ledger_path)));
      }

      std::optional<Result<uint64_t>> done;
      std::string seen_when_done;
      std::thread holder_here([&] {
        done = c.run(env.ingestor(), log);
        seen_when_done = zorvane::testing::read_file(record);
      });
      EXPECT_TRUE(zorvane::testing::eventually(
          [&] { return someone_waits_for_ledger(env.database()); }, testing::kWait));
      EXPECT_TRUE(other.release());
      holder_here.join();
      ASSERT_TRUE(done->ok()) << done->error().message;
      EXPECT_EQ(**done, 1u);
      EXPECT_EQ(seen_when_done, zorvane::testing::LockHolderProcess::kReleasedMark);
      EXPECT_EQ(stored_receipts(env.database()).size(), 1u);
    }
  }
}

// The turn id of a "receipt-created" payload.
std::string announced_turn(const std::string& payload) {
  const std::string key = R"("turnId":")";
  const size_t start = payload.find(key) + key.size();
  return payload.substr(start, payload.find('"', start) - start);
}

enum class LockFile { kKept, kRemovedAgainAndAgain };

// The program's watcher runs while turns are appended and a second process (the driver) rebuilds
// the ledger again and again: no turn may be lost, and none announced that the watcher's
// process did not add, old turns above all, which each clear of the ledger would let it read
// again from the start.
void rebuild_in_another_process_beside_the_watcher(LockFile lock_file) {
  IngestEnv env;
  constexpr int kFolders = 10;
  constexpr int kLogs = 1500;
  constexpr int kOldTurns = 2;
  constexpr int kRebuilds = 30;
  constexpr int kLogsPerRound = 3;
  std::vector<std::filesystem::path> logs;
  std::set<std::string> old_turns;
  for (int f = 0; f < kLogs; ++f) {
    const std::filesystem::path log =
        env.day_folder("2026/12/" + std::to_string(10 + f % kFolders)) /
        ("rollout-" + std::to_string(f) + ".jsonl");
    std::string text;
    for (int t = 0; t < kOldTurns; ++t) {
      const std::string id = "old-" + std::to_string(f) + "-" + std::to_string(t);
      text += turn(id);
      old_turns.insert(id);
    }
    write_file(log, text);
    logs.push_back(log);
  }
  ASSERT_TRUE(run_history_import(env.ingestor(), job(ImportOperation::kInitial)).ok());
  ASSERT_EQ(stored_receipts(env.database()).size(), old_turns.size());
  env.desktop().clear();  // the import's own "task-activity" would pass for the watcher's

  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  zorvane::testing::TempDir scratch;
  const std::vector<std::string> driver_env{"CODEX_CLI_PATH=" + (scratch / "no-codex").string(),
                                            "ZORVANE_TEST_PRICING_ORIGIN=https://127.0.0.1:1",
                                            "ZORVANE_TEST_UPDATE_ORIGIN=https://127.0.0.1:1",
                                            "XDG_CACHE_HOME=" + (scratch / "cache").string(),
                                            "XDG_CONFIG_HOME=" + (scratch / "config").string()};
  std::atomic<bool> rebuilding{true};
  std::vector<zorvane::testing::ProcessResult> rebuilds;
  std::thread second_process([&] {
    for (int r = 0; r < kRebuilds; ++r) {
      rebuilds.push_back(zorvane::testing::run_driver(
          {"invoke", "rebuild_history", "{}", "--data",
           env.database().ledger_path.parent_path().string(), "--codex-home", env.home().string()},
          "", driver_env));
    }
    rebuilding.store(false);
  });

  // Each round appends a turn to a few logs and waits until the watcher has read them.
  std::vector<std::string> new_turns;
  size_t next_log = 0;
  auto append_round = [&] {
    for (int i = 0; i < kLogsPerRound; ++i, next_log = (next_log + 7) % logs.size()) {
      const std::string id = "new-" + std::to_string(new_turns.size());
      append_file(logs[next_log], turn(id));
      new_turns.push_back(id);
    }
    return watcher.wait_until_read(logs[next_log].parent_path());
  };
  // Someone tidying the ledger's folder while the rebuilds run: the lock file goes each time
  // the other process is seen holding it.
  std::thread remover([&] {
    if (lock_file != LockFile::kRemovedAgainAndAgain) return;
    const std::filesystem::path lock = ingest_lock_path(env.database().ledger_path);
    while (rebuilding.load()) {
      const bool held = zorvane::testing::eventually(
          [&] { return !rebuilding.load() || zorvane::testing::another_process_holds_lock(lock); },
          testing::kWait, std::chrono::milliseconds(1));
      if (!held) return;
      std::error_code ignored;
      std::filesystem::remove(lock, ignored);
    }
  });
  bool read = true;
  while (read && rebuilding.load()) read = append_round();
  second_process.join();
  remover.join();
  ASSERT_TRUE(read) << "the watcher did not read the appended turns";
  for (const zorvane::testing::ProcessResult& rebuild : rebuilds) {
    ASSERT_EQ(rebuild.exit_code, 0) << rebuild.err;
  }
  // Appended now, with no rebuild beside it, each turn is the watcher's to store and announce.
  const size_t last_round = new_turns.size();
  ASSERT_TRUE(append_round());

  std::set<std::string> lost(old_turns);
  lost.insert(new_turns.begin(), new_turns.end());
  for (const testing::StoredReceipt& receipt : stored_receipts(env.database())) {
    lost.erase(receipt.turn_id);
  }
  std::map<std::string, int> announced;
  for (const std::string& payload : env.payloads(kReceiptCreatedEvent)) {
    ++announced[announced_turn(payload)];
  }
  size_t old_announced = 0;
  size_t repeated = 0;
  for (const auto& [id, times] : announced) {
    old_announced += old_turns.count(id) * times;
    repeated += times > 1 ? times - 1 : 0;
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << old_turns.size() + new_turns.size()
                            << " turns lost, the first " << *lost.begin();
  EXPECT_EQ(old_announced, 0u) << "announcements of old turns, among "
                               << env.payloads(kReceiptCreatedEvent).size() << " for "
                               << announced.size() << " turns, with " << new_turns.size()
                               << " new turns appended";
  EXPECT_EQ(repeated, 0u) << "announcements repeated";
  for (size_t i = last_round; i < new_turns.size(); ++i) {
    EXPECT_EQ(announced[new_turns[i]], 1) << new_turns[i];
  }
  EXPECT_TRUE(env.payloads(kSourceErrorEvent).empty()) << env.payloads(kSourceErrorEvent)[0];
}

TEST(IngestLockTest, RebuildsInAnotherProcessBesideTheWatcherLoseAndRepeatNothing) {
  rebuild_in_another_process_beside_the_watcher(LockFile::kKept);
}

TEST(IngestLockTest, TheLockFileRemovedAgainAndAgainDuringRebuildsLetsNobodyIn) {
  rebuild_in_another_process_beside_the_watcher(LockFile::kRemovedAgainAndAgain);
}

}  // namespace
}  // namespace zorvane::ingest
