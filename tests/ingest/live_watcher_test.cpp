#include "ingest/live_watcher.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "db/ledger_store.h"
#include "db/settings_store.h"
#include "fixture_cases.h"
#include "ingest/history_import.h"
#include "ingest_testing.h"
#include "log_lines.h"
#include "running_watcher.h"
#include "testing/lock_holder.h"

namespace zorvane::ingest {
namespace {

using testing::aborted;
using testing::activity;
using testing::completed;
using testing::started;
using testing::turn;

using testing::IngestEnv;
using testing::kWait;
using testing::RunningWatcher;
using testing::stored_receipts;
using testing::where_modes_bind;
using zorvane::testing::append_file;
using zorvane::testing::read_file;
using zorvane::testing::write_file;

// Stores the default settings with titles turned on, as the watcher reads them.
Status store_titles_on(const db::Database& database) {
  records::AppSettings settings = records::default_app_settings();
  settings.include_titles = true;
  return db::store_app_settings(database, settings);
}

// The watcher reads every change through one ledger connection: the journal file made by its
// first reading stays the same file through the readings after (closing the last connection
// would remove it, and the next reading would make it again).
TEST(LiveWatcherTest, ReadingsKeepOneLedgerConnection) {
  IngestEnv env;
  const std::filesystem::path log = env.day_folder() / "rollout-a.jsonl";
  write_file(log, "");
  const std::filesystem::path journal = env.database().ledger_path.string() + "-wal";
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  std::optional<ino_t> first;
  for (int i = 0; i < 4; ++i) {
    append_file(log, turn("t" + std::to_string(i)));
    ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, static_cast<size_t>(i) + 1)) << i;
    ASSERT_TRUE(watcher.wait_until_read(env.day_folder())) << i;
    struct stat st;
    ASSERT_EQ(::stat(journal.c_str(), &st), 0) << "reading " << i << ": no journal file";
    if (!first) first = st.st_ino;
    EXPECT_EQ(st.st_ino, *first) << "reading " << i << ": the journal file was made again";
  }
  EXPECT_EQ(stored_receipts(env.database()).size(), 4u);
}

void run_sql(const db::Database& database, const char* sql) {
  Result<db::Connection> connection = db::open_connection(database.ledger_path);
  ASSERT_TRUE(connection.ok()) << connection.error().message;
  Status done = connection->execute(sql);
  ASSERT_TRUE(done.ok()) << done.error().message;
}

std::vector<std::string> stored_ids(const db::Database& database) {
  std::vector<std::string> ids = testing::stored_turn_ids(database);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Turns whose store failed (the ledger's disk full, as a trigger makes every insert fail) are
// stored once the ledger takes them again: on the next change of any log, and on a timer when
// no change comes. The failure is reported once, not on every try.
TEST(LiveWatcherTest, TurnsThatCouldNotBeStoredAreReadAgain) {
  for (bool by_timer : {false, true}) {
    SCOPED_TRACE(by_timer ? "by the timer" : "on another log's change");
    IngestEnv env;
    const std::filesystem::path a = env.day_folder() / "rollout-a.jsonl";
    const std::filesystem::path b = env.day_folder() / "rollout-b.jsonl";
    write_file(a, "");
    write_file(b, "");
    RunningWatcher watcher(env);
    ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
    run_sql(env.database(),
            "CREATE TRIGGER full_disk BEFORE INSERT ON receipts "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    append_file(a, turn("a-1"));
    ASSERT_TRUE(watcher.wait_for(kSourceErrorEvent, 1));
    append_file(a, turn("a-2"));
    ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));
    EXPECT_EQ(env.payloads(kSourceErrorEvent),
              std::vector<std::string>{"\"database or disk is full\""});
    EXPECT_TRUE(stored_ids(env.database()).empty());

    run_sql(env.database(), "DROP TRIGGER full_disk");
    if (by_timer) {
      const auto deadline = std::chrono::steady_clock::now() + kWait;
      while (stored_ids(env.database()).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(stored_ids(env.database()), (std::vector<std::string>{"a-1", "a-2"}));
    } else {
      append_file(b, turn("b-1"));
      ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));
      EXPECT_EQ(stored_ids(env.database()), (std::vector<std::string>{"a-1", "a-2", "b-1"}));
    }
    EXPECT_TRUE(watcher.wait_for(kReceiptCreatedEvent, by_timer ? 2 : 3));
  }
}

TEST(LiveWatcherTest, NoLogFoldersIsReported) {
  IngestEnv env;
  run_session_log_watcher(env.ingestor(), nullptr);  // ends at once
  EXPECT_EQ(env.payloads(kSourceErrorEvent),
            std::vector<std::string>{"\"未找到 Codex 会话日志目录\""});
}

// A real log appended in pieces cut mid-line and mid-character, in a day folder made after
// the watcher started, gives each receipt once.
TEST(LiveWatcherTest, AppendedRealLogGivesEachReceiptOnce) {
  const auto& c = testing::fixture_cases()[1];  // standard-cli-0.177: titles from item events
  IngestEnv env;
  std::filesystem::create_directories(env.home() / "sessions");
  ASSERT_TRUE(store_titles_on(env.database()).ok());
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));  // watching has begun

  const std::string content = read_file(testing::fixture_log(c));
  const auto log = env.day_folder("2026/12/17") / "rollout-live.jsonl";
  std::filesystem::create_directories(log.parent_path());
  write_file(log, "");
  for (size_t at = 0; at < content.size(); at += 4093) {
    append_file(log, content.substr(at, 4093));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, c.receipts.size()));
  ASSERT_TRUE(watcher.wait_until_read(log.parent_path()));  // a late duplicate would be in
  const std::vector<std::string> created = env.payloads(kReceiptCreatedEvent);
  ASSERT_EQ(created.size(), c.receipts.size());
  for (size_t i = 0; i < created.size(); ++i) {
    EXPECT_NE(created[i].find("\"title\":\"" + c.receipts[i].title + "\""), std::string::npos)
        << created[i];
    EXPECT_EQ(created[i].find("equivalentCostUsd"), std::string::npos);
  }
  std::vector<testing::StoredReceipt> stored = stored_receipts(env.database());
  ASSERT_EQ(stored.size(), c.receipts.size());
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].usage, c.receipts[i].usage);
}

// Every real log, each in its own file, appended in pieces at once: each receipt is announced
// once and stored with its counts.
TEST(LiveWatcherTest, AllRealLogsAppendedTogether) {
  IngestEnv env;
  std::filesystem::create_directories(env.day_folder());
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  std::vector<std::string> contents;
  size_t expected = 0;
  for (const auto& c : testing::fixture_cases()) {
    contents.push_back(read_file(testing::fixture_log(c)));
    expected += c.receipts.size();
  }
  constexpr size_t kPiece = 7919;
  for (size_t at = 0;; at += kPiece) {
    bool more = false;
    for (size_t i = 0; i < contents.size(); ++i) {
      if (at >= contents[i].size()) continue;
      append_file(env.day_folder() / ("rollout-" + std::to_string(i) + ".jsonl"),
                  contents[i].substr(at, kPiece));
      more = true;
    }
    if (!more) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, expected));
  ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));
  EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), expected);
  EXPECT_EQ(stored_receipts(env.database()).size(), expected);
  EXPECT_TRUE(env.payloads(kSourceErrorEvent).empty());
}

// A write that ends inside a character is read once the character is complete.
TEST(LiveWatcherTest, PiecesCutInsideACharacter) {
  IngestEnv env;
  ASSERT_TRUE(store_titles_on(env.database()).ok());
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, "");
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  const std::string content =
      started("t") +
      testing::event_line("x", R"({"type":"user_message","message":"整理账本的日志"})") +
      completed("t");
  for (size_t at = 0; at < content.size(); at += 5) {
    append_file(log, content.substr(at, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, 1));
  ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));
  const std::vector<std::string> created = env.payloads(kReceiptCreatedEvent);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0].find(R"("title":"整理账本的日志")"), std::string::npos) << created[0];
  EXPECT_TRUE(env.payloads(kSourceErrorEvent).empty());
}

TEST(LiveWatcherTest, TaskActivityFollowsTheOpenTurnAndADeletedLog) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, "");
  write_file(env.day_folder() / "ignored.JSONL", started("zz"));
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));

  append_file(env.day_folder() / "ignored.JSONL", started("zz"));
  append_file(env.day_folder() / "ignored.json", started("zz"));
  append_file(log, started("t1"));
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 2));
  append_file(log, aborted("t1"));
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 3));
  append_file(log, started("t2"));
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 4));
  append_file(log, completed("t2") + started("t3"));
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, 1));
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 5));
  std::filesystem::remove(log);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 6));
  ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));

  EXPECT_EQ(env.payloads(kTaskActivityEvent),
            (std::vector<std::string>{activity(0, false, false), activity(1, true, false),
                                      activity(0, false, true), activity(1, true, false),
                                      activity(1, true, false), activity(0, false, false)}));
  EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), 1u);
  EXPECT_TRUE(env.payloads(kSourceErrorEvent).empty());
}

// A log that changes while an import job holds the ingestion lock is read once the job is
// done, on from where the job stopped.
TEST(LiveWatcherTest, ChangesDuringAnImportWaitForItsEnd) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a"));
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  {
    PoisonMutex::Guard job(env.ingestor().ingest_lock());
    append_file(log, turn("b"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(env.payloads(kReceiptCreatedEvent).empty());
    db::FileProgress read_by_job;  // the job read the first turn
    read_by_job.path = log;
    read_by_job.offset = read_by_job.file_size = turn("a").size();
    ASSERT_TRUE(db::store_batch(env.database(), {}, {read_by_job}).ok());
  }
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, 1));
  ASSERT_TRUE(watcher.wait_until_read(env.day_folder()));
  const std::vector<std::string> created = env.payloads(kReceiptCreatedEvent);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0].find(R"("turnId":"b")"), std::string::npos);
}

TEST(LiveWatcherTest, OnlyReceiptsTheBatchStoredAreAnnounced) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, started("a") + completed("a") + started("b") + completed("b"));
  ASSERT_TRUE(ingest_live_file(env.ingestor(), log, false).ok());
  EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), 2u);
  env.desktop().clear();

  // Rewritten in place: read again from the start, nothing new.
  write_file(log, started("a") + completed("a"));
  Result<uint64_t> again = ingest_live_file(env.ingestor(), log, false);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0u);
  EXPECT_TRUE(env.payloads(kReceiptCreatedEvent).empty());

  // Shrunk and rewritten with one new turn among two known ones: only the new one is
  // announced (a forked session's log repeats its parent's turns the same way).
  write_file(log, started("a") + completed("a") + started("c") + completed("c"));
  db::FileProgress stale;
  stale.path = log;
  stale.offset = stale.file_size = 1 << 20;
  ASSERT_TRUE(db::store_batch(env.database(), {}, {stale}).ok());
  append_file(log, started("b") + completed("b"));
  Result<uint64_t> mixed = ingest_live_file(env.ingestor(), log, false);
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(*mixed, 1u);
  const std::vector<std::string> created = env.payloads(kReceiptCreatedEvent);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0].find(R"("turnId":"c")"), std::string::npos) << created[0];
}

TEST(LiveWatcherTest, LiveReadingErrors) {
  IngestEnv env;
  Result<uint64_t> gone = ingest_live_file(env.ingestor(), env.day_folder() / "gone.jsonl", false);
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().message.starts_with("无法读取 ")) << gone.error().message;
  EXPECT_NE(gone.error().message.find("：No such file or directory (os error 2)"),
            std::string::npos);
}

// Entries under log names that are not regular files (a FIFO, links to endless devices) are
// reported once each and passed over; a real log written after them still gives its receipts.
TEST(LiveWatcherTest, EntriesThatAreNotRegularFilesAreReportedOnceAndPassedOver) {
  const auto& c = testing::fixture_cases()[1];
  IngestEnv env;
  const std::filesystem::path day = env.day_folder();
  std::filesystem::create_directories(day);
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));

  const std::filesystem::path fifo = day / "rollout-fifo.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", day / "rollout-zero.jsonl");
  std::filesystem::create_symlink("/dev/urandom", day / "rollout-random.jsonl");
  ASSERT_TRUE(watcher.wait_for(kSourceErrorEvent, 3));
  // Changed again: not reported a second time.
  std::filesystem::last_write_time(fifo, std::filesystem::file_time_type::clock::now());

  const auto log = day / "rollout-real.jsonl";
  write_file(log, read_file(testing::fixture_log(c)));
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, c.receipts.size()));
  EXPECT_EQ(stored_receipts(env.database()).size(), c.receipts.size());

  std::vector<std::string> errors = env.payloads(kSourceErrorEvent);
  std::sort(errors.begin(), errors.end());
  std::vector<std::string> expected;
  for (const char* name : {"rollout-fifo.jsonl", "rollout-random.jsonl", "rollout-zero.jsonl"}) {
    expected.push_back("\"无法读取 " + (day / name).string() + "：不是普通文件\"");
  }
  EXPECT_EQ(errors, expected);
}

// Links inside the sessions tree are followed by no reading, as an import follows none: a link
// to a log in a day folder, a linked year folder, and a year folder moved away for a link to it
// while its logs were watched give no receipt, and a rebuild leaves the ledger as it was. A root
// that is itself a link is read through it.
TEST(LiveWatcherTest, LinksInsideTheTreeAreNotRead) {
  IngestEnv env;
  const std::filesystem::path elsewhere = env.home().parent_path() / "elsewhere";
  const std::filesystem::path day = env.day_folder();
  write_file(day / "a.jsonl", "");
  write_file(env.day_folder("2025/12/16") / "moved.jsonl", "");
  write_file(elsewhere / "real.jsonl", "");
  write_file(elsewhere / "2024/12/16/linked-year.jsonl", "");
  write_file(elsewhere / "archive/old.jsonl", "");
  std::filesystem::create_directory_symlink(elsewhere / "archive",
                                            env.home() / "archived_sessions");
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));

  std::filesystem::create_symlink(elsewhere / "real.jsonl", day / "real.jsonl");
  std::filesystem::create_directory_symlink(elsewhere / "2024", env.home() / "sessions/2024");
  std::filesystem::rename(env.home() / "sessions/2025", elsewhere / "2025");
  std::filesystem::create_directory_symlink(elsewhere / "2025", env.home() / "sessions/2025");
  append_file(elsewhere / "real.jsonl", turn("linked-log"));
  append_file(elsewhere / "2024/12/16/linked-year.jsonl", turn("linked-year"));
  append_file(elsewhere / "2025/12/16/moved.jsonl", turn("moved-year"));
  append_file(day / "a.jsonl", turn("a-1"));
  append_file(env.home() / "archived_sessions/old.jsonl", turn("archived-1"));
  ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, 2));
  ASSERT_TRUE(watcher.wait_until_read(day));
  // The link's own change (its creation) comes again: still nothing read through it.
  std::filesystem::remove(day / "real.jsonl");
  std::filesystem::create_symlink(elsewhere / "real.jsonl", day / "real.jsonl");
  ASSERT_TRUE(watcher.wait_until_read(day));

  const std::vector<std::string> read{"a-1", "archived-1"};
  EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), 2u);
  EXPECT_EQ(stored_ids(env.database()), read);
  EXPECT_EQ(
      env.payloads(kSourceErrorEvent),
      std::vector<std::string>{"\"无法读取 " + (day / "real.jsonl").string() + "：不是普通文件\""});
  ASSERT_TRUE(
      run_history_import(env.ingestor(), HistoryJob{"history-1-1", HistoryScope::kAll, false,
                                                    ImportOperation::kRebuild, Initiator::kUser})
          .ok());
  EXPECT_EQ(stored_ids(env.database()), read);
}

// A history pass refuses them too, without blocking on the FIFO.
TEST(LiveWatcherTest, ParserRefusesAFifo) {
  IngestEnv env;
  std::filesystem::create_directories(env.day_folder());
  const std::filesystem::path fifo = env.day_folder() / "rollout-fifo.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Result<uint64_t> read = ingest_live_file(env.ingestor(), fifo, false);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "无法读取 " + fifo.string() + "：不是普通文件");
}

// The turn id of a "receipt-created" payload.
std::string announced_turn(const std::string& payload) {
  const std::string key = R"("turnId":")";
  const size_t start = payload.find(key) + key.size();
  return payload.substr(start, payload.find('"', start) - start);
}

// The logs each pass of the watcher read, for the passes that read one (a pass may take the
// markers of wait_until_read along).
std::vector<std::vector<std::filesystem::path>> passes_with_logs(RunningWatcher& watcher) {
  std::vector<std::vector<std::filesystem::path>> out;
  for (const auto& pass : watcher.passes()) {
    std::vector<std::filesystem::path> logs;
    std::copy_if(pass.begin(), pass.end(), std::back_inserter(logs),
                 [](const std::filesystem::path& p) { return p.extension() == ".jsonl"; });
    if (!logs.empty()) out.push_back(std::move(logs));
  }
  return out;
}

// Whether the notifier has queued every change made so far: no inotify record of this process
// is left unread, and its reader, the one thread here that sleeps in poll(2), is back there, so
// whatever it read is queued. Without this a reader that the machine's load kept from running
// would hand on late changes to a later pass.
bool notifier_has_queued_every_change() {
  bool inotify_seen = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != "anon_inode:inotify" || ec) continue;
    inotify_seen = true;
    int unread = 0;
    if (::ioctl(std::stoi(entry.path().filename()), FIONREAD, &unread) != 0 || unread != 0) {
      return false;
    }
  }
  if (!inotify_seen) return false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream syscall(task.path() / "syscall");
    long number = -1;
    if (syscall >> number && (number == SYS_poll || number == SYS_ppoll)) return true;
  }
  return false;
}

// Holds the ledger in another process (as an import by the driver would), appends `line` to
// `first`, and waits until the watcher's pass for that change waits for the ledger. The other
// process lets go on release() or when this is destroyed.
class LedgerHeldElsewhere {
 public:
  LedgerHeldElsewhere(IngestEnv& env, const std::filesystem::path& first, const std::string& line)
      : lock_(ingest_lock_path(env.database().ledger_path)), other_(lock_) {
    EXPECT_TRUE(other_.holding());
    append_file(first, line);
    waiting_ = zorvane::testing::eventually(
        [&] { return zorvane::testing::someone_waits_for_lock(lock_); }, kWait);
  }
  // Whether the watcher waits for the ledger.
  bool watcher_waits() const { return waiting_; }
  bool release() { return other_.release(); }

 private:
  std::filesystem::path lock_;
  zorvane::testing::LockHolderProcess other_;
  bool waiting_ = false;
};

// Changes that queue up while the ledger is held elsewhere (for as long as an import takes) are
// read together once it is let go: one pass takes every change then waiting and reads each
// changed log once, in path order, so each log's turns are announced together, each once.
TEST(LiveWatcherTest, ChangesThatQueuedBehindTheLedgerAreReadInOnePass) {
  constexpr int kLogs = 10;
  constexpr int kTurns = 10;
  IngestEnv env;
  const std::filesystem::path day = env.day_folder();
  std::vector<std::filesystem::path> logs;
  std::vector<std::string> in_path_order;
  for (int i = 0; i < kLogs; ++i) {
    logs.push_back(day / ("rollout-" + std::to_string(10 + i) + ".jsonl"));
    write_file(logs.back(), "");
    for (int t = 0; t < kTurns; ++t) {
      in_path_order.push_back(std::to_string(i) + "-" + std::to_string(t));
    }
  }
  RunningWatcher watcher(env);
  ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
  {
    LedgerHeldElsewhere held(env, logs[0], turn("0-0"));
    ASSERT_TRUE(held.watcher_waits());
    // Log after log, turn after turn: no two changes in a row are alike.
    for (int t = 0; t < kTurns; ++t) {
      for (int i = t == 0 ? 1 : 0; i < kLogs; ++i) {
        append_file(logs[i], turn(std::to_string(i) + "-" + std::to_string(t)));
      }
    }
    ASSERT_TRUE(zorvane::testing::eventually(notifier_has_queued_every_change, kWait));
    ASSERT_TRUE(held.release());
  }
  ASSERT_TRUE(watcher.wait_until_read(day));

  std::vector<std::string> announced;
  for (const std::string& payload : env.payloads(kReceiptCreatedEvent)) {
    announced.push_back(announced_turn(payload));
  }
  EXPECT_EQ(announced, in_path_order);
  std::vector<std::string> stored = stored_ids(env.database());
  std::sort(in_path_order.begin(), in_path_order.end());
  EXPECT_EQ(stored, in_path_order);
  // The pass that waited for the ledger, then one for everything that queued meanwhile.
  const std::vector<std::vector<std::filesystem::path>> passes = passes_with_logs(watcher);
  std::string sizes;
  for (const auto& pass : passes) sizes += " " + std::to_string(pass.size());
  ASSERT_EQ(passes.size(), 2u) << "paths named by each pass:" << sizes;
  EXPECT_EQ(passes[0], std::vector<std::filesystem::path>{logs[0]});
  EXPECT_EQ(passes[1], logs);
  EXPECT_TRUE(env.payloads(kSourceErrorEvent).empty());
}

// A notifier error that queued among the changes of a pass (a folder made that cannot be read)
// is reported before the pass reads its logs: it came before the later ones, and a reading may
// wait long for the ledger.
TEST(LiveWatcherTest, ANotifierErrorAmongQueuedChangesIsReportedBeforeTheirReading) {
  IngestEnv env;
  where_modes_bind(env.home().parent_path(), [&] {
    const std::filesystem::path day = env.day_folder();
    const std::filesystem::path a = day / "rollout-a.jsonl";
    const std::filesystem::path b = day / "rollout-b.jsonl";
    const std::filesystem::path locked = day / "locked";
    write_file(a, "");
    write_file(b, "");
    RunningWatcher watcher(env);
    ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
    {
      LedgerHeldElsewhere held(env, a, turn("a-1"));
      ASSERT_TRUE(held.watcher_waits());
      ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);  // no moment in which it could be read
      append_file(b, turn("b-1"));
      ASSERT_TRUE(held.release());
    }
    ASSERT_TRUE(watcher.wait_until_read(day));
    std::vector<std::string> told;
    for (const shell::RecordedEvent& e : env.desktop().events()) {
      if (e.name == kReceiptCreatedEvent) told.push_back(announced_turn(e.payload_json));
      if (e.name == kSourceErrorEvent) told.push_back(e.payload_json);
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{
                  "a-1", "\"无法读取 " + locked.string() + "：Permission denied (os error 13)\"",
                  "b-1"}));
  });
}

// A folder that cannot be read when the watcher starts is reported once, in the words an import
// uses for it, and tried again while it stays so; once it can be read it is watched: the logs in
// it are read, and what is appended after. So for a day folder, and for the sessions folder
// beside archived_sessions and alone.
TEST(LiveWatcherTest, AFolderThatBecomesReadableIsWatched) {
  enum class Locked { kDay, kSessions, kSessionsAlone };
  for (const Locked which : {Locked::kDay, Locked::kSessions, Locked::kSessionsAlone}) {
    SCOPED_TRACE(static_cast<int>(which));
    IngestEnv env;
    where_modes_bind(env.home().parent_path(), [&] {
      const std::filesystem::path locked =
          which == Locked::kDay ? env.day_folder("2026/12/15") : env.home() / "sessions";
      const std::filesystem::path log = env.day_folder("2026/12/15") / "b.jsonl";
      // Where the markers go: a folder that stays readable.
      std::optional<std::filesystem::path> open;
      if (which != Locked::kSessionsAlone) open = env.home() / "archived_sessions";
      write_file(log, turn("b-1"));
      if (open) std::filesystem::create_directories(*open);
      std::filesystem::permissions(locked, std::filesystem::perms::none);
      RunningWatcher watcher(env);
      ASSERT_TRUE(watcher.wait_for(kTaskActivityEvent, 1));
      ASSERT_TRUE(watcher.wait_for(kSourceErrorEvent, 1));
      if (open) {
        ASSERT_TRUE(watcher.wait_until_read(*open));  // tried again meanwhile
      }
      const std::vector<std::string> reported{"\"无法读取 " + locked.string() +
                                              "：Permission denied (os error 13)\""};
      EXPECT_EQ(env.payloads(kSourceErrorEvent), reported);

      std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
      append_file(log, turn("b-2"));
      ASSERT_TRUE(watcher.wait_for(kReceiptCreatedEvent, 2));
      ASSERT_TRUE(watcher.wait_until_read(open ? *open : log.parent_path()));
      EXPECT_EQ(stored_ids(env.database()), (std::vector<std::string>{"b-1", "b-2"}));
      EXPECT_EQ(env.payloads(kReceiptCreatedEvent).size(), 2u);
      EXPECT_EQ(env.payloads(kSourceErrorEvent), reported);
    });
  }
}

}  // namespace
}  // namespace zorvane::ingest
