/*
 * Tests the ledger store's write and read calls against a fresh ledger for each test. Most results
 * are checked through a side SQL connection rather than through the store's own readers.
 * store_batch writes receipts and file progress rows together and answers how many receipts were
 * new. load_file_progress and load_open_turn_states read progress rows back, and
 * mark_files_read_to_end records files as read to their end. Some tests add a trigger or backdate
 * a column by raw SQL to force failures or stale values that the store's calls cannot produce.
 */
#include "db/ledger_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "db/ledger_testing.h"
#include "db/settings_store.h"

namespace zorvane::db {
namespace {

using ledger_test::exec_sql;
using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::query_column;
using ledger_test::query_int;

// The file size is always ten bytes past the offset, and the state and modification time are
// fixed, so rows differ only in path, offset and latest event time.
FileProgress progress(std::filesystem::path path, uint64_t offset,
                      std::optional<std::string> max_event_at = std::nullopt) {
  FileProgress p;
  p.path = std::move(path);
  p.offset = offset;
  p.state_json = R"({"session_id":"s"})";
  p.file_size = offset + 10;
  p.modified_at = 1767225600;
  p.max_event_at = std::move(max_event_at);
  return p;
}

class StoreBatchTest : public LedgerTest {};

// An empty batch with no progress rows still succeeds and counts zero new receipts.
TEST_F(StoreBatchTest, EmptyBatchAnswersZero) {
  Result<uint64_t> stored = store_batch(db(), {}, {});
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(*stored, 0u);
}

// By turn id the first write wins. The already stored "t1" keeps its title, its total of 1000 +
// 500 = 1500 and its model despite the changed copy. Of the two copies of "t3" in one batch, only
// the first is kept. So the count is 2, for t2 and t3.
TEST_F(StoreBatchTest, StoredTurnsKeepTheirValuesAndAreNotCounted) {
  store({make_receipt("t1", "2026-01-01T10:00:00Z")});
  Receipt changed = make_receipt("t1", "2026-01-02T10:00:00Z", "o3", 1, 1);
  changed.title = "new title";
  Receipt twice = make_receipt("t3", "2026-01-03T10:00:00Z");
  Receipt twice_again = twice;
  twice_again.title = "second copy";
  Result<uint64_t> stored = store_batch(
      db(), {changed, make_receipt("t2", "2026-01-02T10:00:00Z"), twice, twice_again}, {});
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(*stored, 2u);
  EXPECT_EQ(query_column(ledger(),
                         "SELECT title || ' ' || total_tokens || ' ' || model FROM "
                         "receipts WHERE turn_id = 't1'"),
            std::vector<std::string>{"a turn 1500 gpt-5.4"});
  EXPECT_EQ(query_column(ledger(), "SELECT title FROM receipts WHERE turn_id = 't3'"),
            std::vector<std::string>{"a turn"});
}

// Every column is stored verbatim, negative counts included, and reset optionals become SQL NULL,
// which quote() renders as NULL. started_at is set apart from completed_at to show each one lands
// in its own column.
TEST_F(StoreBatchTest, AllColumnsAreStoredAsGivenWithNullForAbsentTexts) {
  Receipt r = make_receipt("t1", "2026-01-01T10:00:00.123Z", std::nullopt, -5, 7);
  r.project_path.reset();
  r.project_name.reset();
  r.title.reset();
  r.started_at = "2026-01-01T09:59:00Z";
  r.usage = {1, 2, 3, 4, 5, -6};
  store({r});
  EXPECT_EQ(query_column(ledger(),
                         "SELECT turn_id || '|' || session_id || '|' || started_at || '|' || "
                         "completed_at || '|' || quote(project_path) || quote(project_name) || "
                         "quote(model) || quote(title) || '|' || input_tokens || ',' || "
                         "cached_input_tokens || ',' || cache_write_input_tokens || ',' || "
                         "output_tokens || ',' || reasoning_output_tokens || ',' || total_tokens "
                         "FROM receipts"),
            std::vector<std::string>{"t1|session-1|2026-01-01T09:59:00Z|2026-01-01T10:00:00.123Z|"
                                     "NULLNULLNULLNULL|1,2,3,4,5,-6"});
}

// The trigger aborts only the second progress row, after both receipts and the first row were
// written. Zero rows in both tables show the batch is all or nothing, and SQLite's RAISE text
// comes back as the error message.
TEST_F(StoreBatchTest, FailingProgressRowLeavesNothingOfTheBatch) {
  exec_sql(ledger(),
           "CREATE TRIGGER refuse BEFORE INSERT ON file_progress WHEN NEW.path = '/refused' "
           "BEGIN SELECT RAISE(ABORT, 'progress refused'); END;");
  Result<uint64_t> stored = store_batch(
      db(),
      {make_receipt("t1", "2026-01-01T10:00:00Z"), make_receipt("t2", "2026-01-01T11:00:00Z")},
      {progress("/fine", 10), progress("/refused", 20)});
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().message, "progress refused");
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM receipts"), 0);
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM file_progress"), 0);
  // The connection was rolled back and closed: the next batch goes through.
  ASSERT_TRUE(store_batch(db(), {make_receipt("t1", "2026-01-01T10:00:00Z")}, {}).ok());
}

// A second write for the same path replaces every field, including max_event_at, which goes from a
// value to none. updated_at is first backdated by raw SQL so that a refreshed value can be told
// apart. changed_at needs more than 32 bits.
TEST_F(StoreBatchTest, ProgressRowReplacesEveryValueAndRefreshesUpdatedAt) {
  ASSERT_TRUE(store_batch(db(), {}, {progress("/log", 10, "2026-01-01T00:00:00Z")}).ok());
  exec_sql(ledger(), "UPDATE file_progress SET updated_at = '2000-01-01 00:00:00'");
  FileProgress next = progress("/log", 99);
  next.state_json = "{}";
  next.file_size = 120;
  next.modified_at = 42;
  next.head_digest = 5;
  next.tail_scanned = 3;
  next.changed_at = 1'765'000'000'123'456'789;
  ASSERT_TRUE(store_batch(db(), {}, {next}).ok());

  Result<std::optional<FileProgress>> loaded = load_file_progress(db(), "/log");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, next);
  std::string updated = query_column(ledger(), "SELECT updated_at FROM file_progress").at(0);
  EXPECT_NE(updated, "2000-01-01 00:00:00");
  // The timestamp is the time of writing, so only its shape is checked: nineteen characters,
  // "YYYY-MM-DD HH:MM:SS".
  EXPECT_EQ(updated.size(), 19u);  // "2026-12-16 08:30:00"
}

// The odd path holds the bytes 0xff and 0xc3, which are not valid UTF-8. Each becomes the
// three-byte U+FFFD, so two bad bytes give two replacements, while the Chinese path passes through
// unchanged. Ordering by offset fixes which row comes first.
TEST_F(StoreBatchTest, PathsAreStoredAsUtf8WithReplacementCharacters) {
  std::filesystem::path odd = "/logs/bad\xff\xc3name.jsonl";
  ASSERT_TRUE(store_batch(db(), {}, {progress(odd, 1), progress("/logs/日志.jsonl", 2)}).ok());
  std::vector<std::string> paths =
      query_column(ledger(), "SELECT path FROM file_progress ORDER BY offset");
  EXPECT_EQ(paths, (std::vector<std::string>{"/logs/bad\xEF\xBF\xBD\xEF\xBF\xBDname.jsonl",
                                             "/logs/日志.jsonl"}));
}

TEST_F(StoreBatchTest, LoadsAnswerWhatWasStored) {
  FileProgress a = progress("/a.jsonl", 1, "2026-01-01T00:00:00Z");
  a.head_digest = 0xfedcba9876543210u;  // above the signed limit: stored as its bit pattern
  a.tail_scanned = 7u << 30;
  FileProgress b = progress("/b.jsonl", 2);
  ASSERT_TRUE(store_batch(db(), {}, {a, b}).ok());

  // A path never written loads as success with no value, not as an error.
  Result<std::optional<FileProgress>> missing = load_file_progress(db(), "/never.jsonl");
  ASSERT_TRUE(missing.ok()) << missing.error().message;
  EXPECT_FALSE(missing->has_value());

  // Both rows round-trip whole, including the head digest above the signed 64-bit limit.
  for (const FileProgress& stored : {a, b}) {
    Result<std::optional<FileProgress>> loaded = load_file_progress(db(), stored.path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, stored);
  }
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM file_progress"), 2);
}

// Only checkpoints that hold an open turn come back (through an index of their own, which the
// query names, so a start does not read every log's row); the key's text inside a string does
// not count.
TEST_F(StoreBatchTest, OpenTurnStatesAreTheCheckpointsWithAnOpenTurn) {
  // The title of this state holds the text "active_turn":{ inside a string, and the closed row's
  // model holds it too. A plain text search for the key would therefore match both rows, but only
  // the one whose active_turn is an object may come back. The "{}" row has no active_turn key at
  // all.
  FileProgress open = progress("/open.jsonl", 1);
  open.state_json =
      R"({"session_id":"s","project_path":null,"model":null,"active_turn":{"turn_id":"t",)"
      R"("started_at":"","title":"\"active_turn\":{","usage":{"inputTokens":0,)"
      R"("cachedInputTokens":0,"cacheWriteInputTokens":0,"outputTokens":0,)"
      R"("reasoningOutputTokens":0,"totalTokens":0},"last_token_event":null}})";
  FileProgress closed = progress("/closed.jsonl", 2);
  closed.state_json =
      R"({"session_id":"s","project_path":null,"model":"\"active_turn\":{","active_turn":null})";
  FileProgress marked = progress("/marked.jsonl", 3);
  marked.state_json = "{}";
  ASSERT_TRUE(store_batch(db(), {}, {open, closed, marked}).ok());
  auto states = load_open_turn_states(db());
  ASSERT_TRUE(states.ok()) << states.error().message;
  EXPECT_EQ(*states, (std::vector<std::pair<std::filesystem::path, std::string>>{
                         {"/open.jsonl", open.state_json}}));
}

// Each file is recorded with offset and size equal to its length and an empty-object state. The
// full file has two 8-byte lines, hence 16. The modification time is compared in whole seconds of
// stat's st_mtim.
TEST_F(StoreBatchTest, MarkFilesReadToEnd) {
  zorvane::testing::write_file(dir_ / "empty.jsonl", "");
  zorvane::testing::write_file(dir_ / "full.jsonl", "{\"a\":1}\n{\"b\":2}\n");
  ASSERT_TRUE(mark_files_read_to_end(db(), {dir_ / "empty.jsonl", dir_ / "full.jsonl"}).ok());

  struct stat st;
  ASSERT_EQ(::stat((dir_ / "full.jsonl").c_str(), &st), 0);
  Result<std::optional<FileProgress>> empty_row = load_file_progress(db(), dir_ / "empty.jsonl");
  Result<std::optional<FileProgress>> full_row = load_file_progress(db(), dir_ / "full.jsonl");
  ASSERT_TRUE(empty_row.ok() && empty_row->has_value());
  ASSERT_TRUE(full_row.ok() && full_row->has_value());
  const FileProgress& empty = **empty_row;
  EXPECT_EQ(empty.offset, 0u);
  EXPECT_EQ(empty.file_size, 0u);
  EXPECT_EQ(empty.state_json, "{}");
  EXPECT_FALSE(empty.max_event_at.has_value());
  const FileProgress& full = **full_row;
  EXPECT_EQ(full.offset, 16u);
  EXPECT_EQ(full.file_size, 16u);
  EXPECT_EQ(full.modified_at, st.st_mtim.tv_sec);
}

// One missing file fails the whole call with the OS error text, and no row is written, not even
// the one for the file that exists.
TEST_F(StoreBatchTest, MarkFilesReadToEndWritesNothingWhenOneIsMissing) {
  zorvane::testing::write_file(dir_ / "one.jsonl", "x\n");
  Status marked = mark_files_read_to_end(db(), {dir_ / "one.jsonl", dir_ / "gone.jsonl"});
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM file_progress"), 0);
}

// Clearing removes receipts and progress rows only. The app settings and the parser version
// metadata set beforehand survive it.
TEST_F(StoreBatchTest, ClearLedgerKeepsSettingsSnapshotsAndMetadata) {
  store({make_receipt("t1", "2026-01-01T10:00:00Z")});
  ASSERT_TRUE(store_batch(db(), {}, {progress("/log", 3)}).ok());
  records::AppSettings settings;
  settings.onboarding_complete = true;
  ASSERT_TRUE(store_app_settings(db(), settings).ok());
  ASSERT_TRUE(set_metadata(db(), kReceiptParserVersionKey, "4").ok());

  ASSERT_TRUE(clear_ledger(db()).ok());
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM file_progress"), 0);
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM receipts"), 0);
  Result<records::AppSettings> loaded = load_app_settings(db());
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded->onboarding_complete);
  EXPECT_EQ(query_column(ledger(), "SELECT value FROM metadata"), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace zorvane::db
