#include "ingest/history_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db/connection.h"
#include "db/ledger_store.h"
#include "db/settings_store.h"
#include "fixture_cases.h"
#include "ingest/live_watcher.h"
#include "ingest/rollout_parser.h"
#include "ingest_testing.h"
#include "log_lines.h"
#include "util/json_read.h"

namespace zorvane::ingest {
namespace {

using testing::filler;
using testing::turn;

using testing::IngestEnv;
using testing::stored_receipts;
using testing::stored_turn_ids;
using testing::where_modes_bind;
using zorvane::testing::append_file;
using zorvane::testing::read_file;
using zorvane::testing::write_file;

struct Record {
  std::string status;
  std::optional<std::string> message;
  uint64_t processed_files = 0, total_files = 0, processed_bytes = 0, total_bytes = 0,
           imported_turns = 0;
};

std::vector<Record> records_of(const IngestEnv& env) {
  std::vector<Record> out;
  for (const std::string& payload : env.payloads(kImportProgressEvent)) {
    json::ParseResult parsed = json::parse(payload);
    EXPECT_TRUE(parsed.ok());
    const json::Value& v = *parsed.value;
    Record r;
    r.status = v.find("status")->as_string();
    if (v.find("message")->is_string()) r.message = v.find("message")->as_string();
    r.processed_files = v.find("processedFiles")->as_uint64_raw();
    r.total_files = v.find("totalFiles")->as_uint64_raw();
    r.processed_bytes = v.find("processedBytes")->as_uint64_raw();
    r.total_bytes = v.find("totalBytes")->as_uint64_raw();
    r.imported_turns = v.find("importedTurns")->as_uint64_raw();
    out.push_back(r);
  }
  return out;
}

Status import(IngestEnv& env, std::string_view scope = "all",
              std::string_view operation = "initial", bool titles = true) {
  env.desktop().clear();
  return run_history_import(env.ingestor(),
                            HistoryJob{"history-1-1", *parse_history_scope(scope), titles,
                                       *parse_import_operation(operation), Initiator::kUser});
}

void set_modified(const std::filesystem::path& path, std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch());
  timeval times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(HistoryImportTest, RealLogsGiveTheirReceiptsOnce) {
  for (const auto& c : testing::fixture_cases()) {
    IngestEnv env;
    std::filesystem::copy(testing::fixture_home(c), env.home(),
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(import(env).ok()) << c.name;
    std::vector<testing::StoredReceipt> stored = stored_receipts(env.database());
    ASSERT_EQ(stored.size(), c.receipts.size()) << c.name;
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].usage, c.receipts[i].usage) << c.name << " #" << i;
      if (!c.receipts[i].title.empty()) {
        EXPECT_EQ(stored[i].title, c.receipts[i].title);
      }
    }
    EXPECT_EQ(records_of(env).back().message,
              "账本分析完成，新增 " + std::to_string(c.receipts.size()) + " 笔记录");

    ASSERT_TRUE(import(env, "all", "incremental").ok());
    std::vector<Record> again = records_of(env);
    ASSERT_EQ(again.size(), 2u) << c.name;  // planned (nothing pending), complete
    EXPECT_EQ(again[0].total_files, 0u);
    EXPECT_EQ(again[1].message, "账本分析完成，新增 0 笔记录");
    EXPECT_EQ(stored_receipts(env.database()).size(), c.receipts.size());
  }
}

TEST(HistoryImportTest, RecordsOfAJobInOrder) {
  IngestEnv env;
  write_file(env.day_folder() / "a.jsonl", turn("a1") + turn("a2"));
  write_file(env.day_folder() / "b.jsonl", turn("b1"));
  ASSERT_TRUE(import(env).ok());
  std::vector<Record> records = records_of(env);
  const uint64_t total = read_file(env.day_folder() / "a.jsonl").size() +
                         read_file(env.day_folder() / "b.jsonl").size();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "正在后台分析 Codex 历史账本");
  EXPECT_EQ(records[0].total_files, 2u);
  EXPECT_EQ(records[0].total_bytes, total);
  EXPECT_FALSE(records[1].message.has_value());
  EXPECT_EQ(records[1].processed_files, 1u);
  EXPECT_EQ(records[2].processed_bytes, total);
  EXPECT_EQ(records[2].imported_turns, 3u);
  EXPECT_EQ(records[3].status, "complete");
  EXPECT_EQ(records[3].imported_turns, 3u);
  EXPECT_EQ(env.payloads(kTaskActivityEvent).size(), 1u);
}

TEST(HistoryImportTest, ScopeNowMarksEverythingReadAndRebuildEmptiesTheLedger) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a1"));
  ASSERT_TRUE(import(env).ok());
  ASSERT_EQ(stored_receipts(env.database()).size(), 1u);

  ASSERT_TRUE(import(env, "now", "rebuild").ok());
  EXPECT_TRUE(stored_receipts(env.database()).empty());
  std::vector<Record> records = records_of(env);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, "complete");
  EXPECT_EQ(records[0].message, "已从当前时间开始监听");
  EXPECT_EQ(records[0].processed_files, 1u);
  EXPECT_EQ(records[0].total_files, 1u);

  append_file(log, turn("a2"));
  ASSERT_TRUE(import(env, "all", "incremental").ok());
  std::vector<testing::StoredReceipt> stored = stored_receipts(env.database());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].turn_id, "a2");
}

TEST(HistoryImportTest, ScopeNowWithNoLogs) {
  IngestEnv env;
  ASSERT_TRUE(import(env, "now", "initial").ok());
  std::vector<Record> records = records_of(env);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].total_files, 0u);
}

TEST(HistoryImportTest, Scope30DaysSkipsClearlyOlderLogs) {
  IngestEnv env;
  const auto now = std::chrono::system_clock::now();
  const auto days = [&](int n) { return now - std::chrono::hours(24 * n); };
  const auto iso = [](std::chrono::system_clock::time_point t) {
    return rfc3339::format_utc_seconds_z(std::chrono::time_point_cast<std::chrono::nanoseconds>(t));
  };
  // Read to its end earlier; its newest event lies 31 days back, its time is today.
  const auto read_before = env.day_folder() / "read.jsonl";
  write_file(read_before, turn("r1", iso(days(31))));
  db::FileProgress row;
  row.path = read_before;
  row.offset = row.file_size = read_file(read_before).size();
  row.state_json = "{}";
  row.max_event_at = iso(days(31));
  ASSERT_TRUE(db::store_batch(env.database(), {}, {row}).ok());
  // Never read, last written 31 days back.
  const auto stale = env.day_folder() / "stale.jsonl";
  write_file(stale, turn("s1"));
  set_modified(stale, days(31));
  // Never read, last written 29 days back: read, its old turn cut off.
  const auto recent = env.day_folder() / "recent.jsonl";
  write_file(recent, turn("old", iso(days(31))) + turn("new", iso(days(29))));
  set_modified(recent, days(29));

  ASSERT_TRUE(import(env, "30d", "initial").ok());
  std::vector<Record> records = records_of(env);
  EXPECT_EQ(records[0].message, "已跳过 2 个明确早于范围的日志，正在后台分析");
  EXPECT_EQ(records[0].total_files, 1u);
  std::vector<testing::StoredReceipt> stored = stored_receipts(env.database());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].turn_id, "new");
}

TEST(HistoryImportTest, RewrittenLogIsReadAgainWithoutDuplicates) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a1"));
  ASSERT_TRUE(import(env).ok());
  const std::string content = turn("b1");  // same size, new content
  write_file(log, content);
  set_modified(log, std::chrono::system_clock::now() + std::chrono::hours(1));
  ASSERT_TRUE(import(env, "all", "incremental").ok());
  EXPECT_EQ(records_of(env).front().total_bytes, content.size());
  EXPECT_EQ(stored_receipts(env.database()).size(), 2u);
}

// A log rewritten in place at the same size whose last-write time says nothing: put back to the
// nanosecond (as `cp -p` and `touch -r` do), or within the second the last import read it in.
// Its status-change time moved, so the import looks at its bytes and reads the new turns. An
// older progress row that never kept that time is looked at the same way.
TEST(HistoryImportTest, ARewriteBehindAnUnchangedModifiedTimeIsReadAgain) {
  enum class Row { kCurrent, kWithoutChangeTime };
  struct Case {
    const char* name;
    long nanoseconds_later;  // the rewrite's last-write time after the first one
    Row row;
  };
  const Case cases[] = {
      {"old time put back", 0, Row::kCurrent},
      {"same second", 1, Row::kCurrent},
      {"a row from before change times were kept", 0, Row::kWithoutChangeTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IngestEnv env;
    const auto log = env.day_folder() / "a.jsonl";
    write_file(log, turn("a-1") + turn("a-2"));
    struct stat first;
    ASSERT_EQ(::stat(log.c_str(), &first), 0);
    ASSERT_TRUE(import(env).ok());
    if (c.row == Row::kWithoutChangeTime) {
      Result<db::Connection> connection = db::open_connection(env.database().ledger_path);
      ASSERT_TRUE(connection.ok());
      ASSERT_TRUE(connection->execute("UPDATE file_progress SET changed_at = NULL").ok());
    }

    write_file(log, turn("b-1") + turn("b-2"));  // the same size
    ASSERT_EQ(std::filesystem::file_size(log), static_cast<uintmax_t>(first.st_size));
    timespec times[2] = {first.st_atim, first.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + c.nanoseconds_later) % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);

    ASSERT_TRUE(import(env, "all", "incremental").ok());
    EXPECT_EQ(records_of(env).front().total_files, 1u);
    EXPECT_EQ(stored_turn_ids(env.database()),
              (std::vector<std::string>{"a-1", "a-2", "b-1", "b-2"}));
  }
}

// A log whose status changed but whose bytes did not (a change of mode) is looked at once and
// gives nothing; the next import does not look at it again.
TEST(HistoryImportTest, AChangedStatusWithTheSameBytesIsNothingNew) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a-1"));
  ASSERT_TRUE(import(env).ok());
  std::filesystem::permissions(log, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);

  ASSERT_TRUE(import(env, "all", "incremental").ok());
  std::vector<Record> looked = records_of(env);
  EXPECT_EQ(looked.front().total_files, 1u);
  EXPECT_EQ(looked.front().total_bytes, 0u);  // only its digest is read
  EXPECT_EQ(looked.back().message, "账本分析完成，新增 0 笔记录");

  ASSERT_TRUE(import(env, "all", "incremental").ok());
  EXPECT_EQ(records_of(env).front().total_files, 0u);
  EXPECT_EQ(stored_receipts(env.database()).size(), 1u);
}

// Rewrites the first turn's id of a log in place at the first report the parser makes inside it,
// while the pass that already read that turn goes on: the same size, and the last-write time put
// back as `touch -r` does.
class RewriteTheHeadInsideTheFile : public shell::HeadlessDesktop {
 public:
  void emit(std::string_view name, std::string_view payload) override {
    if (!log.empty() && !rewritten && name == kImportProgressEvent &&
        payload.find("正在分析 ") != std::string_view::npos) {
      rewritten = true;
      rewrite();
    }
    HeadlessDesktop::emit(name, payload);
  }

  std::filesystem::path log;
  std::string old_id, new_id;  // of one length
  bool rewritten = false;

 private:
  void rewrite() {
    const std::string content = read_file(log);
    struct stat before;
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Both of the turn's lines name it; they open the log.
    const std::string quoted = "\"" + old_id + "\"";
    for (size_t at = content.find(quoted); at != std::string::npos && at < 4096;
         at = content.find(quoted, at + 1)) {
      ASSERT_EQ(::pwrite(fd, new_id.data(), new_id.size(), static_cast<off_t>(at + 1)),
                static_cast<ssize_t>(new_id.size()));
    }
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);
  }
};

// A log whose head is rewritten in place while an import reads it (its first import, or one
// that goes on from where an earlier one stopped): that import stores the turns it read, and the
// next reading of the log (an import, as `reimport_history` makes, or the live watcher's) sees
// that the bytes before its offset are no longer those and reads the changed turn, as a clean
// import would. Whatever lines follow the head, short or too long to hold.
TEST(HistoryImportTest, AHeadRewrittenWhileAnImportReadsItIsReadAgain) {
  std::string short_lines;
  while (short_lines.size() < (2 << 20)) short_lines += filler(1'000);
  struct Case {
    const char* name;
    std::string read_before;  // by an import before the one during which the head is rewritten
    std::string added;        // then, before that import
  };
  const Case cases[] = {
      {"short lines", "", turn("a-1") + short_lines + turn("last")},
      {"a long line", "", turn("a-1") + filler(1'500'000) + turn("last")},
      {"ending in a long line", "",
       turn("a-1") + filler(1'500'000) + turn("last") + filler(1'500'000)},
      {"going on from an earlier import", turn("a-1"), short_lines + turn("last")},
  };
  for (const Case& c : cases) {
    for (bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (live ? ", then read live" : ", then imported"));
      auto desktop = std::make_shared<RewriteTheHeadInsideTheFile>();
      IngestEnv env(desktop);
      const auto log = env.day_folder() / "a.jsonl";
      if (c.read_before.empty()) {
        write_file(log, c.added);
      } else {
        write_file(log, c.read_before);
        ASSERT_TRUE(import(env).ok());
        append_file(log, c.added);
      }
      desktop->log = log;
      desktop->old_id = "a-1";
      desktop->new_id = "b-1";

      ASSERT_TRUE(import(env, "all", "incremental").ok());
      ASSERT_TRUE(desktop->rewritten);
      EXPECT_EQ(stored_turn_ids(env.database()),
                (std::vector<std::string>{"a-1", "last"}));  // read before the rewrite

      if (live) {
        Result<uint64_t> stored = ingest_live_file(env.ingestor(), log, true);
        ASSERT_TRUE(stored.ok()) << stored.error().message;
        EXPECT_EQ(*stored, 1u);
      } else {
        ASSERT_TRUE(import(env, "all", "incremental").ok());
        EXPECT_EQ(records_of(env).back().message, "账本分析完成，新增 1 笔记录");
      }
      EXPECT_EQ(stored_turn_ids(env.database()), (std::vector<std::string>{"a-1", "b-1", "last"}));
    }
  }
}

// The log replaced at its path by different, longer content: every turn of the new content is
// stored, in an import and in a live reading alike, as a clean import would store them.
TEST(HistoryImportTest, ALogReplacedByLongerContentGivesAllItsTurns) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "import");
    IngestEnv env;
    const auto log = env.day_folder() / "a.jsonl";
    write_file(log, turn("a-1") + turn("a-2"));
    ASSERT_TRUE(import(env).ok());
    write_file(log, turn("b-1") + turn("b-2") + turn("b-3") + turn("b-4"));
    if (live) {
      Result<uint64_t> stored = ingest_live_file(env.ingestor(), log, false);
      ASSERT_TRUE(stored.ok()) << stored.error().message;
      EXPECT_EQ(*stored, 4u);
    } else {
      ASSERT_TRUE(import(env, "all", "incremental").ok());
    }
    EXPECT_EQ(stored_turn_ids(env.database()),
              (std::vector<std::string>{"a-1", "a-2", "b-1", "b-2", "b-3", "b-4"}));
  }
}

// A log whose last line is unfinished is not planned again while nothing was added to it.
TEST(HistoryImportTest, AnUnfinishedTailAloneIsNothingNew) {
  IngestEnv env;
  const auto log = env.day_folder() / "a.jsonl";
  write_file(log, turn("a-1") + filler(3 << 20).substr(0, 2 << 20));
  ASSERT_TRUE(import(env).ok());
  ASSERT_TRUE(import(env, "all", "incremental").ok());
  std::vector<Record> records = records_of(env);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().total_files, 0u);
  EXPECT_EQ(records.back().message, "账本分析完成，新增 0 笔记录");
}

// The parser version is written after the batch: when that write fails, the batch stays stored
// and the job ends with the write's error.
TEST(HistoryImportTest, AFailedVersionWriteKeepsTheStoredBatch) {
  IngestEnv env;
  write_file(env.day_folder() / "a.jsonl", turn("a1") + turn("a2"));
  {
    Result<db::Connection> connection = db::open_connection(env.database().ledger_path);
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(connection
                    ->execute("CREATE TRIGGER refuse_metadata BEFORE INSERT ON metadata "
                              "BEGIN SELECT RAISE(ABORT, 'metadata refused'); END")
                    .ok());
  }
  Status done = import(env, "all", "initial");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().message, "metadata refused");
  EXPECT_EQ(stored_receipts(env.database()).size(), 2u);
  Result<bool> rebuild = db::history_rebuild_required(env.database(), db::kReceiptParserVersion);
  ASSERT_TRUE(rebuild.ok());
  EXPECT_TRUE(*rebuild);  // receipts without a version

  ASSERT_TRUE(import(env, "all", "incremental").ok());  // writes no version
  EXPECT_EQ(records_of(env).front().total_files, 0u);   // the checkpoint was stored
}

// Cancels the running job as soon as the parser reports progress inside the third file.
class CancelInThirdFile : public shell::HeadlessDesktop {
 public:
  void emit(std::string_view name, std::string_view payload) override {
    HeadlessDesktop::emit(name, payload);
    if (ingestor_ != nullptr && name == kImportProgressEvent &&
        payload.find("\"processedFiles\":" + std::to_string(files_before_) + ",") !=
            std::string_view::npos &&
        payload.find("正在分析") != std::string_view::npos) {
      ingestor_->import_running().store(true);  // as during a job started by the commands
      cancel_history_import(*ingestor_);
    }
  }
  const Ingestor* ingestor_ = nullptr;
  int files_before_ = 2;  // cancels inside the file after this many
};

TEST(HistoryImportTest, CancelInTheThirdOfFiveFilesKeepsWhatWasReadAndResumes) {
  auto desktop = std::make_shared<CancelInThirdFile>();
  IngestEnv env(desktop);
  desktop->ingestor_ = &env.ingestor();
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    write_file(env.day_folder() / ("f" + n + ".jsonl"),
               turn("f" + n + "a") + filler(1'500'000) + turn("f" + n + "b"));
  }
  ASSERT_TRUE(import(env).ok());
  const Record last = records_of(env).back();
  EXPECT_EQ(last.status, "cancelled");
  EXPECT_EQ(last.message, "后台分析已取消，已保留安全进度");
  EXPECT_EQ(last.processed_files, 2u);
  EXPECT_EQ(last.imported_turns, 5u);  // two whole files and the third's first turn
  EXPECT_EQ(stored_receipts(env.database()).size(), 5u);

  desktop->ingestor_ = nullptr;
  env.ingestor().import_running().store(false);
  env.ingestor().cancel_requested().store(false);  // as the next start does
  ASSERT_TRUE(import(env, "all", "incremental").ok());
  const std::vector<Record> resumed = records_of(env);
  EXPECT_EQ(resumed.front().total_files, 3u);
  EXPECT_EQ(resumed.back().imported_turns, 5u);
  EXPECT_EQ(stored_receipts(env.database()).size(), 10u);
}

// Ends the process (as a kill would) at the first report the parser makes inside a file.
class DieInsideAFile : public shell::HeadlessDesktop {
 public:
  void emit(std::string_view name, std::string_view payload) override {
    if (name == kImportProgressEvent && payload.find("正在分析 ") != std::string_view::npos) {
      ::kill(::getpid(), SIGKILL);
    }
    HeadlessDesktop::emit(name, payload);
  }
};

std::optional<std::string> stored_parser_version(const db::Database& database) {
  Result<db::Connection> connection = db::open_connection(database.ledger_path);
  EXPECT_TRUE(connection.ok());
  Result<db::Statement> select =
      connection->prepare("SELECT value FROM metadata WHERE key = 'receipt_parser_version'");
  EXPECT_TRUE(select.ok());
  Result<bool> row = select->step();
  if (!row.ok() || !*row) return std::nullopt;
  return *select->text(0);
}

// A first import records the parser version however it ends, so the ledger it built never asks
// for a rebuild; a ledger holding an older parser's receipts still does.
TEST(HistoryImportTest, AnImportStartedOnAnEmptyLedgerRecordsTheParserVersion) {
  enum class End { kDone, kCancelled, kKilledThenResumed };
  struct Case {
    const char* name;
    const char* operation;
    End end;
    size_t receipts;  // stored at the end
  };
  const Case cases[] = {
      {"initial, done", "initial", End::kDone, 2},
      {"initial, cancelled in its file", "initial", End::kCancelled, 1},
      {"initial, cancelled before its first line", "initial", End::kCancelled, 0},
      {"initial, killed, then the next start's import", "initial", End::kKilledThenResumed, 2},
      {"incremental, done", "incremental", End::kDone, 2},
  };
  for (const Case& c : cases) {
    auto cancelling = std::make_shared<CancelInThirdFile>();
    IngestEnv env(cancelling);
    const bool cancel_at_once = c.end == End::kCancelled && c.receipts == 0;
    write_file(env.day_folder() / "a.jsonl", turn("a1") + filler(1'500'000) + turn("a2"));
    if (c.end == End::kCancelled && !cancel_at_once) {
      // The file is the job's first: cancel at its first report.
      cancelling->ingestor_ = &env.ingestor();
      cancelling->files_before_ = 0;
    }
    if (cancel_at_once) env.ingestor().cancel_requested().store(true);
    if (c.end == End::kKilledThenResumed) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Ingestor dying =
            Ingestor::create(std::make_shared<DieInsideAFile>(), env.database(), env.home());
        (void)run_history_import(
            dying, HistoryJob{"history-1-1", HistoryScope::kAll, false,
                              *parse_import_operation(c.operation), Initiator::kUser});
        ::_exit(0);  // not reached: the job dies inside the file
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
      EXPECT_TRUE(stored_receipts(env.database()).empty()) << c.name;
      env.reset_ingestor();
      ASSERT_TRUE(import(env, "all", "incremental").ok()) << c.name;  // as the next start runs
    } else {
      ASSERT_TRUE(import(env, "all", c.operation).ok()) << c.name;
    }
    EXPECT_EQ(stored_receipts(env.database()).size(), c.receipts) << c.name;
    EXPECT_EQ(stored_parser_version(env.database()), std::string(db::kReceiptParserVersion))
        << c.name;
    Result<bool> rebuild = db::history_rebuild_required(env.database(), db::kReceiptParserVersion);
    ASSERT_TRUE(rebuild.ok()) << c.name;
    EXPECT_FALSE(*rebuild) << c.name;
  }
}

TEST(HistoryImportTest, ALedgerOfAnOlderParserStillAsksForARebuild) {
  struct Case {
    const char* name;
    const char* operation;
    bool cancelled;
  };
  const Case cases[] = {
      {"incremental, done", "incremental", false},
      {"incremental, cancelled", "incremental", true},
      {"initial, cancelled", "initial", true},
  };
  for (const Case& c : cases) {
    IngestEnv env;
    db::Receipt old;
    old.turn_id = "old";
    old.started_at = old.completed_at = "2026-12-01T07:00:00Z";
    ASSERT_TRUE(db::store_batch(env.database(), {old}, {}).ok());
    ASSERT_TRUE(db::set_metadata(env.database(), db::kReceiptParserVersionKey, "3").ok());
    write_file(env.day_folder() / "a.jsonl", turn("a1"));
    if (c.cancelled) env.ingestor().cancel_requested().store(true);
    ASSERT_TRUE(import(env, "all", c.operation).ok()) << c.name;
    EXPECT_EQ(stored_parser_version(env.database()), std::string("3")) << c.name;
    Result<bool> rebuild = db::history_rebuild_required(env.database(), db::kReceiptParserVersion);
    ASSERT_TRUE(rebuild.ok()) << c.name;
    EXPECT_TRUE(*rebuild) << c.name;
  }
}

TEST(HistoryImportTest, OneJobAtATimeAndJobNumbersGrow) {
  IngestEnv env;
  Runtime runtime(Runtime::Options{1, 1});
  std::optional<PoisonMutex::Guard> hold;
  hold.emplace(env.ingestor().ingest_lock());  // keeps the first job waiting
  Result<ImportProgress> first =
      start_history_import(env.ingestor(), runtime, HistoryScope::kAll, false,
                           ImportOperation::kInitial, Initiator::kUser, WatcherAfterJob::kLeave);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->job_id.ends_with("-1"));
  EXPECT_EQ(first->message, "后台账本分析已启动");
  const size_t events = env.desktop().events().size();
  Result<ImportProgress> second =
      start_history_import(env.ingestor(), runtime, HistoryScope::kAll, false,
                           ImportOperation::kInitial, Initiator::kUser, WatcherAfterJob::kLeave);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, "已有后台账本分析正在进行");
  EXPECT_EQ(env.desktop().events().size(), events);
  EXPECT_TRUE(cancel_history_import(env.ingestor()));
  hold.reset();
  while (env.ingestor().import_running().load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Result<ImportProgress> third =
      start_history_import(env.ingestor(), runtime, HistoryScope::kAll, false,
                           ImportOperation::kInitial, Initiator::kUser, WatcherAfterJob::kLeave);
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third->job_id.ends_with("-2"));
  runtime.shutdown();
  EXPECT_FALSE(cancel_history_import(env.ingestor()));
}

TEST(HistoryImportTest, WorkerReportsAFailedJob) {
  IngestEnv env;
  db::Database broken = env.database();
  broken.ledger_path = env.home() / "no-such-folder" / "ledger.sqlite3";
  Ingestor ingestor = Ingestor::create(
      std::shared_ptr<shell::HeadlessDesktop>(&env.desktop(), [](auto*) {}), broken, env.home());
  write_file(env.day_folder() / "a.jsonl", turn("a1"));
  ingestor.import_running().store(true);
  env.desktop().clear();
  history_import_worker(ingestor,
                        HistoryJob{"history-5-5", HistoryScope::kAll, false,
                                   ImportOperation::kInitial, Initiator::kUser},
                        WatcherAfterJob::kLeave);
  EXPECT_FALSE(ingestor.import_running().load());
  std::vector<Record> records = records_of(env);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, "error");
  ASSERT_TRUE(records[0].message.has_value());
  EXPECT_TRUE(records[0].message->starts_with("后台分析失败：")) << *records[0].message;
}

// The failed job's record counts the receipts that reached the ledger, not those it found:
// none when the ledger refused them (its disk full, as a trigger makes every insert fail), all
// of them when only the parser version's write after them failed.
TEST(HistoryImportTest, AFailedJobCountsWhatItStored) {
  struct Case {
    const char* refused_table;
    uint64_t stored;
  };
  for (const Case& c : {Case{"receipts", 0}, Case{"metadata", 2}}) {
    SCOPED_TRACE(c.refused_table);
    IngestEnv env;
    write_file(env.day_folder() / "a.jsonl", turn("a1"));
    write_file(env.day_folder() / "b.jsonl", turn("b1"));
    Result<db::Connection> connection = db::open_connection(env.database().ledger_path);
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(connection
                    ->execute(std::string("CREATE TRIGGER full_disk BEFORE INSERT ON ") +
                              c.refused_table +
                              " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                    .ok());
    env.desktop().clear();
    env.ingestor().import_running().store(true);
    history_import_worker(env.ingestor(),
                          HistoryJob{"history-5-5", HistoryScope::kAll, false,
                                     ImportOperation::kInitial, Initiator::kUser},
                          WatcherAfterJob::kLeave);
    std::vector<Record> records = records_of(env);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "error");
    EXPECT_EQ(records.back().message, "后台分析失败：database or disk is full");
    EXPECT_EQ(records.back().processed_files, 2u);
    EXPECT_EQ(records.back().imported_turns, c.stored);
    EXPECT_EQ(stored_receipts(env.database()).size(), c.stored);
  }
}

// A log that cannot be opened fails only itself: the import reports its error, stores the
// others, keeps no checkpoint for it, and the next import reads it.
TEST(HistoryImportTest, AnUnreadableLogIsReportedAndTheOthersAreStored) {
  IngestEnv env;
  where_modes_bind(env.home().parent_path(), [&] {
    const std::filesystem::path locked = env.day_folder() / "b.jsonl";
    write_file(env.day_folder() / "a.jsonl", turn("a1"));
    write_file(locked, turn("b1"));
    write_file(env.day_folder() / "c.jsonl", turn("c1"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    ASSERT_TRUE(import(env).ok());
    std::vector<Record> records = records_of(env);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "complete");
    EXPECT_EQ(records.back().imported_turns, 2u);
    size_t reported = 0;
    for (const Record& r : records) {
      if (r.message && r.message->starts_with("无法打开 " + locked.string() + "：")) ++reported;
    }
    EXPECT_EQ(reported, 1u);
    EXPECT_EQ(stored_receipts(env.database()).size(), 2u);
    Result<std::optional<db::FileProgress>> progress =
        db::load_file_progress(env.database(), locked);
    ASSERT_TRUE(progress.ok());
    EXPECT_FALSE(progress->has_value());

    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    ASSERT_TRUE(import(env, "all", "incremental").ok());
    EXPECT_EQ(records_of(env).back().imported_turns, 1u);
    EXPECT_EQ(stored_receipts(env.database()).size(), 3u);
  });
}

// What the second import of the same logs plans: nothing, whatever the spelling of the home or
// the bytes of a log's name.
// A day folder that cannot be read is reported as a log that cannot be, and the others are
// stored; once it can be read, the next import stores its logs.
TEST(HistoryImportTest, AnUnreadableFolderIsReportedAndTheOthersAreStored) {
  IngestEnv env;
  where_modes_bind(env.home().parent_path(), [&] {
    const std::filesystem::path locked = env.day_folder("2026/12/15");
    write_file(env.day_folder() / "a.jsonl", turn("a1"));
    write_file(locked / "b.jsonl", turn("b1"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    ASSERT_TRUE(import(env).ok());
    std::vector<Record> records = records_of(env);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "complete");
    size_t reported = 0;
    for (const Record& r : records) {
      if (r.message == "无法读取 " + locked.string() + "：Permission denied (os error 13)") {
        ++reported;
      }
    }
    EXPECT_EQ(reported, 1u);
    EXPECT_EQ(stored_receipts(env.database()).size(), 1u);

    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    ASSERT_TRUE(import(env, "all", "incremental").ok());
    EXPECT_EQ(stored_receipts(env.database()).size(), 2u);
  });
}

TEST(HistoryImportTest, ASecondImportFindsEveryLogByItsStoredKey) {
  struct Case {
    const char* name;
    std::string log_name;
    bool relative_home;
  };
  const Case cases[] = {
      {"name not UTF-8", std::string("rollout-\xff\xfe.jsonl"), false},
      {"relative, unnormal home then absolute", "rollout-a.jsonl", true},
  };
  for (const Case& c : cases) {
    IngestEnv env;
    write_file(env.day_folder() / c.log_name, turn("t1"));
    const std::filesystem::path cwd = std::filesystem::current_path();
    if (c.relative_home) {
      std::filesystem::current_path(env.home().parent_path());
      Ingestor relative =
          Ingestor::create(nullptr, env.database(), std::filesystem::path("./codex/../codex/"));
      ASSERT_TRUE(
          run_history_import(relative, HistoryJob{"history-1-1", HistoryScope::kAll, false,
                                                  ImportOperation::kInitial, Initiator::kUser})
              .ok())
          << c.name;
      std::filesystem::current_path(cwd);
    } else {
      ASSERT_TRUE(import(env).ok()) << c.name;
    }
    ASSERT_EQ(stored_receipts(env.database()).size(), 1u) << c.name;

    ASSERT_TRUE(import(env, "all", "incremental").ok()) << c.name;
    std::vector<Record> again = records_of(env);
    ASSERT_FALSE(again.empty()) << c.name;
    EXPECT_EQ(again[0].total_files, 0u) << c.name;
    EXPECT_EQ(again[0].total_bytes, 0u) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::ingest
