/*
 * Tests open_database: folder creation, the schema, migration of older tables, and its failure
 * texts. It also covers the connection and busy-timeout behavior that the ledger store depends on.
 * Older layouts are built with exec_sql before opening, and results are read back through
 * query_column and query_int, so assertions see what is on disk. The Concurrency fixture has a
 * side thread take the write lock with BEGIN IMMEDIATE, then measures how long store_batch waits
 * behind it and what it returns.
 */
#include "db/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/connection.h"
#include "db/ledger_store.h"
#include "db/ledger_testing.h"
#include "db/sqlite.h"
#include "testing/testing.h"

namespace zorvane::db {
namespace {

using ledger_test::exec_sql;
using ledger_test::make_receipt;
using ledger_test::query_column;
using ledger_test::query_int;
using zorvane::testing::TempDir;

std::vector<std::string> columns(const std::filesystem::path& ledger, const std::string& table) {
  // Returns the table's column names in declaration order. `table` is spliced into the SQL text as
  // a quoted literal.
  return query_column(ledger, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// The receipts table of the first layout, before cache-write counts were kept.
constexpr const char* kReceiptsWithoutCacheWrites =
    "CREATE TABLE receipts (turn_id TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
    "started_at TEXT NOT NULL, completed_at TEXT NOT NULL, project_path TEXT, "
    "project_name TEXT, model TEXT, title TEXT, input_tokens INTEGER NOT NULL, "
    "cached_input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, "
    "reasoning_output_tokens INTEGER NOT NULL, total_tokens INTEGER NOT NULL);";

TEST(OpenDatabase, CreatesFoldersSchemaAndAddedColumnsOnceOnly) {
  TempDir dir;
  // Two missing parent folders check that opening creates the whole chain.
  std::filesystem::path ledger = dir / "a" / "b" / kLedgerFileName;
  Result<Database> db = open_database(ledger);
  ASSERT_TRUE(db.ok()) << db.error().message;
  EXPECT_EQ(db->ledger_path, ledger);
  // The pricing cache file sits in the same folder as the ledger.
  EXPECT_EQ(db->pricing.cache_path(), dir / "a" / "b" / "pricing-cache.json");

  // Lists schema objects in creation order, skipping SQLite's internal ones, so a reordered or
  // missing CREATE shows up.
  const std::string objects =
      "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY "
      "rowid";
  std::vector<std::string> expected = {"table receipts",
                                       "index idx_receipts_completed_at",
                                       "index idx_receipts_project",
                                       "index idx_receipts_completed_at_filters",
                                       "table usage_snapshots",
                                       "table settings",
                                       "table file_progress",
                                       "table metadata",
                                       "index idx_file_progress_open_turn"};
  EXPECT_EQ(query_column(ledger, objects), expected);
  EXPECT_EQ(columns(ledger, "file_progress"),
            (std::vector<std::string>{"path", "offset", "state_json", "updated_at", "file_size",
                                      "modified_at", "max_event_at", "head_digest", "tail_scanned",
                                      "changed_at"}));
  EXPECT_EQ(query_column(ledger, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  // The schema text is snapshotted before a second open, so the check shows that reopening adds no
  // columns or objects.
  std::vector<std::string> schema = query_column(ledger, "SELECT sql FROM sqlite_master");
  ASSERT_TRUE(open_database(ledger).ok());
  EXPECT_EQ(query_column(ledger, "SELECT sql FROM sqlite_master"), schema);
}

TEST(OpenDatabase, OldReceiptsTableGainsCacheWriteColumnAtTheEnd) {
  TempDir dir;
  std::filesystem::path ledger = dir / kLedgerFileName;
  // Builds the older receipts layout with one row in it, then opens the ledger over it.
  exec_sql(
      ledger,
      std::string(kReceiptsWithoutCacheWrites) +
          "INSERT INTO receipts VALUES ('old', 's', 'a', 'b', NULL, NULL, NULL, NULL, 1, 2, 3, "
          "4, 10);");
  Result<Database> db = open_database(ledger);
  ASSERT_TRUE(db.ok()) << db.error().message;
  EXPECT_EQ(columns(ledger, "receipts").back(), "cache_write_input_tokens");
  // The existing row reads 0 in the added column, not NULL.
  EXPECT_EQ(query_int(ledger, "SELECT cache_write_input_tokens FROM receipts"), 0);

  Receipt fresh = make_receipt("new", "2026-01-01T00:00:00Z");
  fresh.usage.cache_write_input_tokens = 77;
  ASSERT_TRUE(store_batch(*db, {fresh}, {}).ok());
  EXPECT_EQ(
      query_int(ledger, "SELECT cache_write_input_tokens FROM receipts WHERE turn_id = 'new'"), 77);
}

TEST(OpenDatabase, PartlyMigratedProgressGainsExactlyTheMissingColumns) {
  TempDir dir;
  std::filesystem::path ledger = dir / kLedgerFileName;
  // A progress table with only its first five columns. Opening must add exactly the other five and
  // keep the existing row.
  exec_sql(ledger,
           "CREATE TABLE file_progress (path TEXT PRIMARY KEY, offset INTEGER NOT NULL, "
           "state_json TEXT NOT NULL, updated_at TEXT NOT NULL, file_size INTEGER NOT NULL "
           "DEFAULT 0);"
           "INSERT INTO file_progress VALUES ('/log', 5, '{}', 'x', 9);");
  ASSERT_TRUE(open_database(ledger).ok());
  EXPECT_EQ(columns(ledger, "file_progress"),
            (std::vector<std::string>{"path", "offset", "state_json", "updated_at", "file_size",
                                      "modified_at", "max_event_at", "head_digest", "tail_scanned",
                                      "changed_at"}));
  // Reads the added values for the old row: file_size 9 is kept, modified_at and tail_scanned are
  // 0, and the rest are NULL, shown as the text 'NULL' through coalesce.
  EXPECT_EQ(query_column(ledger,
                         "SELECT file_size || ',' || modified_at || ',' || "
                         "coalesce(max_event_at, 'NULL') || ',' || coalesce(head_digest, 'NULL') "
                         "|| ',' || tail_scanned || ',' || coalesce(changed_at, 'NULL') "
                         "FROM file_progress"),
            std::vector<std::string>{"9,0,NULL,NULL,0,NULL"});
}

TEST(OpenDatabase, FailingAlterKeepsEarlierAltersAndAnswersItsError) {
  TempDir dir;
  std::filesystem::path ledger = dir / kLedgerFileName;
  // A view by the progress table's name: the schema script leaves it, the ALTER refuses it.
  exec_sql(ledger,
           std::string(kReceiptsWithoutCacheWrites) +
               "CREATE VIEW file_progress AS SELECT 'p' AS path, 0 AS offset, '{}' AS state_json, "
               "'' AS updated_at;");
  Result<Database> db = open_database(ledger);
  ASSERT_FALSE(db.ok());
  // The error text comes straight from SQLite's refusal.
  EXPECT_EQ(db.error().message, "Cannot add a column to a view");
  // The receipts column added before the failing ALTER is still present.
  EXPECT_EQ(columns(ledger, "receipts").back(), "cache_write_input_tokens");
}

TEST(OpenDatabase, FailureTexts) {
  TempDir dir;
  zorvane::testing::write_file(dir / "plain-file", "x");
  Result<Database> under_file = open_database(dir / "plain-file" / "sub" / kLedgerFileName);
  ASSERT_FALSE(under_file.ok());
  // A path under a regular file fails with the operating system's text for ENOTDIR.
  EXPECT_EQ(under_file.error().message, "Not a directory (os error 20)");

  // A directory at the ledger's own path makes the open fail, and the message ends with that path.
  std::filesystem::create_directories(dir / "ledger-dir" / kLedgerFileName);
  std::filesystem::path folder_as_file = dir / "ledger-dir" / kLedgerFileName;
  Result<Database> on_folder = open_database(folder_as_file);
  ASSERT_FALSE(on_folder.ok());
  EXPECT_EQ(on_folder.error().message, "unable to open database file: " + folder_as_file.string());

  // A 0xff byte makes the folder name invalid UTF-8, which is reported as an invalid path.
  std::filesystem::path not_utf8 = dir / "bad\xff" / kLedgerFileName;
  Result<Database> bad = open_database(not_utf8);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Invalid path: " + not_utf8.string());
}

TEST(SqliteErrorText, WithoutAMessageNamesTheExtendedCode) {
  // With no connection, the text is the code number followed by SQLite's description of that code.
  // For SQLITE_IOERR_READ that number is 266.
  EXPECT_EQ(sqlite_error_text(nullptr, SQLITE_BUSY), "Error code 5: database is locked");
  EXPECT_EQ(sqlite_error_text(nullptr, SQLITE_IOERR_READ), "Error code 266: disk I/O error");
}

TEST(OpenConnection, RelativeUriLikeNameIsAFileNotAUri) {
  TempDir dir;
  std::filesystem::path previous = std::filesystem::current_path();
  // Changes into the temp folder so the relative name is created there. The inner scope closes the
  // connection before the directory is restored.
  std::filesystem::current_path(dir.path());
  {
    Result<Connection> c = open_connection("file:ledger?mode=memory");
    ASSERT_TRUE(c.ok()) << c.error().message;
  }
  std::filesystem::current_path(previous);
  // A file with the literal name exists, so the name was not read as an SQLite URI asking for an
  // in-memory database.
  EXPECT_TRUE(std::filesystem::exists(dir / "file:ledger?mode=memory"));
}

TEST(Columns, UnexpectedStorageClassNamesIndexAndColumn) {
  TempDir dir;
  Result<Database> db = open_database(dir / kLedgerFileName);
  ASSERT_TRUE(db.ok());
  // Writes text into the integer offset column, so loading must fail, naming column index 0 and
  // the column's name.
  exec_sql(db->ledger_path,
           "INSERT INTO file_progress (path, offset, state_json, updated_at) "
           "VALUES ('/log', 'ten', '{}', '')");
  Result<std::optional<FileProgress>> loaded = load_file_progress(*db, "/log");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message, "Invalid column type Text at index: 0, name: offset");
}

// A batch stored while a side connection holds the write lock for `hold`.
class Concurrency : public ledger_test::LedgerTest {
 protected:
  struct Attempt {
    Result<uint64_t> stored = uint64_t{0};
    std::chrono::steady_clock::duration waited{};
  };

  Attempt store_while_locked(std::chrono::milliseconds hold) {
    // Set by the holder after trying to lock, whether or not it succeeded, so the main thread's
    // wait below always ends.
    std::atomic<bool> ready{false};
    std::thread holder([&] {
      Result<Connection> c = open_connection(ledger());
      // BEGIN IMMEDIATE takes the write lock at once. The lock is held for `hold` and then
      // committed.
      bool locked = c.ok() && c->execute("BEGIN IMMEDIATE").ok();
      EXPECT_TRUE(locked);
      ready = true;
      if (!locked) return;
      std::this_thread::sleep_for(hold);
      EXPECT_TRUE(c->execute("COMMIT").ok());
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Attempt attempt;
    auto start = std::chrono::steady_clock::now();
    // Timing starts here, so `waited` covers only the store's blocking behind the lock.
    attempt.stored = store_batch(db(), {make_receipt("t1", "2026-01-01T00:00:00Z")}, {});
    attempt.waited = std::chrono::steady_clock::now() - start;
    // Joined before returning, because the lambda captures `ready`, `hold` and the fixture by
    // reference.
    holder.join();
    return attempt;
  }
};

TEST_F(Concurrency, SecondWriterWaitsForTheFirst) {
  Attempt attempt = store_while_locked(std::chrono::milliseconds(1500));
  ASSERT_TRUE(attempt.stored.ok()) << attempt.stored.error().message;
  EXPECT_EQ(*attempt.stored, 1u);
  // The lock is held for 1.5 s. The store must wait at least 1 s and then succeed, inserting one
  // receipt.
  EXPECT_GE(attempt.waited, std::chrono::milliseconds(1000));
}

TEST_F(Concurrency, WriterGivesUpAfterTheBusyTimeout) {
  // The lock is held for 7 s. The store must fail with SQLite's busy text after at least 4.5 s of
  // waiting, and no row may be stored.
  Attempt attempt = store_while_locked(std::chrono::milliseconds(7000));
  ASSERT_FALSE(attempt.stored.ok());
  EXPECT_EQ(attempt.stored.error().message, "database is locked");
  EXPECT_GE(attempt.waited, std::chrono::milliseconds(4500));
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM receipts"), 0);
}

}  // namespace
}  // namespace zorvane::db
