/*
 * Implements the ledger store over SQLite. Receipts and progress rows are written through prepared
 * statements that `insert_receipt` and `upsert_progress` rebind for each row, and are read back by
 * `read_progress`. `store_batch` writes straight into `receipts`. `ImportBatch` instead stages
 * receipts in a temporary table on its own connection and copies them into `receipts` with one
 * insert-or-ignore at commit. `ProgressInPathOrder` walks `file_progress` ordered by path as a
 * forward-only cursor, so it needs its lookup keys in ascending order. Every path is keyed by the
 * same lossy UTF-8 text, so written and looked-up keys match.
 */
#include "db/ledger_store.h"

#include <sys/stat.h>

#include <cerrno>

#include "db/connection.h"
#include "db/settings_store.h"
#include "db/sqlite.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/text.h"

namespace zorvane::db {
namespace {

// A row that conflicts with a stored one is skipped rather than failing, and `changes()` then
// reports 0, which `store_batch` reads to tell new receipts from old ones.
constexpr const char* kInsertReceipt =
    "INSERT OR IGNORE INTO receipts (turn_id, session_id, started_at, completed_at, "
    "project_path, project_name, model, title, input_tokens, cached_input_tokens, "
    "cache_write_input_tokens, output_tokens, reasoning_output_tokens, total_tokens) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

// `updated_at` comes from SQL `datetime('now')` rather than a parameter, so ?4 to ?9 map to the
// columns after it; `upsert_progress` binds by these numbers. On a conflicting path, every other
// column is replaced.
constexpr const char* kUpsertProgress =
    "INSERT INTO file_progress (path, offset, state_json, updated_at, file_size, modified_at, "
    "max_event_at, head_digest, tail_scanned, changed_at) VALUES (?1, ?2, ?3, datetime('now'), "
    "?4, ?5, ?6, ?7, ?8, ?9) "
    "ON CONFLICT(path) DO UPDATE SET offset = excluded.offset, "
    "state_json = excluded.state_json, updated_at = excluded.updated_at, "
    "file_size = excluded.file_size, modified_at = excluded.modified_at, "
    "max_event_at = excluded.max_event_at, head_digest = excluded.head_digest, "
    "tail_scanned = excluded.tail_scanned, changed_at = excluded.changed_at";

// The columns read_progress reads, in its order; the second form reads an empty text in place
// of the checkpoint.
constexpr const char* kProgressColumns =
    "offset, state_json, file_size, modified_at, max_event_at, head_digest, tail_scanned, "
    "changed_at";
// Same count and order of columns as `kProgressColumns`, so `read_progress` reads both at the same
// offsets; the literal `''` fills `state_json` without reading the stored checkpoint.
constexpr const char* kProgressHeadColumns =
    "offset, '', file_size, modified_at, max_event_at, head_digest, tail_scanned, changed_at";

// Used as both the insert list and the select list when copying from the temporary table, so the
// columns line up by position.
constexpr const char* kReceiptColumns =
    "turn_id, session_id, started_at, completed_at, project_path, project_name, model, title, "
    "input_tokens, cached_input_tokens, cache_write_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens";

// The import's receipts in the order they were added (seq), with the receipts' own columns.
constexpr const char* kCreatePending =
    "CREATE TEMP TABLE pending_receipts (seq INTEGER PRIMARY KEY, turn_id TEXT NOT NULL, "
    "session_id TEXT NOT NULL, started_at TEXT NOT NULL, completed_at TEXT NOT NULL, "
    "project_path TEXT, project_name TEXT, model TEXT, title TEXT, input_tokens INTEGER NOT NULL, "
    "cached_input_tokens INTEGER NOT NULL, cache_write_input_tokens INTEGER NOT NULL, "
    "output_tokens INTEGER NOT NULL, reasoning_output_tokens INTEGER NOT NULL, "
    "total_tokens INTEGER NOT NULL)";

// The path's bytes as UTF-8, each byte that starts no valid sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  // Shared by writes, lookups, `stored_path` and `stored_path_text`, so a path is keyed by
  // identical text everywhere.
  return text::to_lossy_utf8(path.native());
}

// The reset lets one prepared statement serve each receipt in turn; parameter numbers follow
// `kInsertReceipt`'s ?1 to ?14.
Status insert_receipt(Statement& insert, const Receipt& r) {
  ZV_RETURN_IF_ERROR(insert.reset());
  ZV_RETURN_IF_ERROR(insert.bind_text(1, r.turn_id));
  ZV_RETURN_IF_ERROR(insert.bind_text(2, r.session_id));
  ZV_RETURN_IF_ERROR(insert.bind_text(3, r.started_at));
  ZV_RETURN_IF_ERROR(insert.bind_text(4, r.completed_at));
  ZV_RETURN_IF_ERROR(insert.bind_optional_text(5, r.project_path));
  ZV_RETURN_IF_ERROR(insert.bind_optional_text(6, r.project_name));
  ZV_RETURN_IF_ERROR(insert.bind_optional_text(7, r.model));
  ZV_RETURN_IF_ERROR(insert.bind_optional_text(8, r.title));
  ZV_RETURN_IF_ERROR(insert.bind_int64(9, r.usage.input_tokens));
  ZV_RETURN_IF_ERROR(insert.bind_int64(10, r.usage.cached_input_tokens));
  ZV_RETURN_IF_ERROR(insert.bind_int64(11, r.usage.cache_write_input_tokens));
  ZV_RETURN_IF_ERROR(insert.bind_int64(12, r.usage.output_tokens));
  ZV_RETURN_IF_ERROR(insert.bind_int64(13, r.usage.reasoning_output_tokens));
  ZV_RETURN_IF_ERROR(insert.bind_int64(14, r.usage.total_tokens));
  return insert.run();
}

// Unsigned fields are cast to int64 for SQLite and `read_progress` casts them back. A
// `tail_scanned` stored negative reads back as 0, though. An absent digest or `changed_at` is
// bound as NULL.
Status upsert_progress(Statement& upsert, const FileProgress& p) {
  ZV_RETURN_IF_ERROR(upsert.reset());
  ZV_RETURN_IF_ERROR(upsert.bind_text(1, path_text(p.path)));
  ZV_RETURN_IF_ERROR(upsert.bind_int64(2, static_cast<int64_t>(p.offset)));
  ZV_RETURN_IF_ERROR(upsert.bind_text(3, p.state_json));
  ZV_RETURN_IF_ERROR(upsert.bind_int64(4, static_cast<int64_t>(p.file_size)));
  ZV_RETURN_IF_ERROR(upsert.bind_int64(5, p.modified_at));
  ZV_RETURN_IF_ERROR(upsert.bind_optional_text(6, p.max_event_at));
  if (p.head_digest) {
    ZV_RETURN_IF_ERROR(upsert.bind_int64(7, static_cast<int64_t>(*p.head_digest)));
  } else {
    ZV_RETURN_IF_ERROR(upsert.bind_null(7));
  }
  ZV_RETURN_IF_ERROR(upsert.bind_int64(8, static_cast<int64_t>(p.tail_scanned)));
  if (p.changed_at) {
    ZV_RETURN_IF_ERROR(upsert.bind_int64(9, *p.changed_at));
  } else {
    ZV_RETURN_IF_ERROR(upsert.bind_null(9));
  }
  return upsert.run();
}

// Reads the columns of kProgressColumns from `first` on.
Result<FileProgress> read_progress(const Statement& row, int first, std::filesystem::path path) {
  // The path is not read from the row; the caller supplies it (`ProgressInPathOrder` passes an
  // empty one).
  FileProgress p;
  p.path = std::move(path);
  ZV_ASSIGN_OR_RETURN(int64_t offset, row.int64(first));
  ZV_ASSIGN_OR_RETURN(p.state_json, row.text(first + 1));
  ZV_ASSIGN_OR_RETURN(int64_t file_size, row.int64(first + 2));
  ZV_ASSIGN_OR_RETURN(p.modified_at, row.int64(first + 3));
  ZV_ASSIGN_OR_RETURN(p.max_event_at, row.optional_text(first + 4));
  ZV_ASSIGN_OR_RETURN(std::optional<int64_t> digest, row.optional_int64(first + 5));
  ZV_ASSIGN_OR_RETURN(int64_t tail, row.int64(first + 6));
  ZV_ASSIGN_OR_RETURN(p.changed_at, row.optional_int64(first + 7));
  p.offset = static_cast<uint64_t>(offset);
  p.file_size = static_cast<uint64_t>(file_size);
  if (digest) p.head_digest = static_cast<uint64_t>(*digest);
  // A stored tail of 0 or below reads as 0, e.g. -5 becomes 0.
  p.tail_scanned = tail > 0 ? static_cast<uint64_t>(tail) : 0;
  return p;
}

}  // namespace

std::filesystem::path stored_path(const std::filesystem::path& path) {
  return std::filesystem::path(path_text(path));
}

Result<uint64_t> store_batch(const Database& database, const std::vector<Receipt>& receipts,
                             const std::vector<FileProgress>& progress,
                             std::vector<bool>* newly_stored) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return store_batch(connection, receipts, progress, newly_stored);
}

// `fresh` is filled only when the caller asked for it. It is handed over only after the
// transaction succeeded, so on failure the caller's vector is left untouched.
Result<uint64_t> store_batch(Connection& connection, const std::vector<Receipt>& receipts,
                             const std::vector<FileProgress>& progress,
                             std::vector<bool>* newly_stored) {
  std::vector<bool> fresh;
  Result<uint64_t> stored = in_transaction<uint64_t>(connection, [&]() -> Result<uint64_t> {
    uint64_t inserted = 0;
    if (!receipts.empty()) {
      ZV_ASSIGN_OR_RETURN(Statement insert, connection.prepare(kInsertReceipt));
      for (const Receipt& receipt : receipts) {
        ZV_RETURN_IF_ERROR(insert_receipt(insert, receipt));
        // `changes()` counts the rows the last statement changed: 1 when inserted, 0 when ignored.
        // For receipts A, B, A2 with A2 sharing A's turn, this answers 2 with fresh = {true, true,
        // false}.
        const bool added = connection.changes() > 0;
        if (added) ++inserted;
        if (newly_stored != nullptr) fresh.push_back(added);
      }
    }
    // Progress rows are written after the receipts, in the same transaction, so a failure in
    // either leaves neither.
    if (!progress.empty()) {
      ZV_ASSIGN_OR_RETURN(Statement upsert, connection.prepare(kUpsertProgress));
      for (const FileProgress& row : progress) {
        ZV_RETURN_IF_ERROR(upsert_progress(upsert, row));
      }
    }
    return inserted;
  });
  if (stored.ok() && newly_stored != nullptr) *newly_stored = std::move(fresh);
  return stored;
}

// The temporary table exists only on this new connection, so each batch has its own staging table;
// the insert statement is prepared once and reused by every `add`.
Result<ImportBatch> ImportBatch::open(const Database& database) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  ZV_RETURN_IF_ERROR(connection.execute(kCreatePending));
  ZV_ASSIGN_OR_RETURN(
      Statement insert,
      connection.prepare(text::format(
          "INSERT INTO temp.pending_receipts ({}) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "?10, ?11, ?12, ?13, ?14)",
          {kReceiptColumns})));
  return ImportBatch(std::move(connection), std::move(insert));
}

Status ImportBatch::add(const std::vector<Receipt>& receipts) {
  // An empty list answers success without opening a transaction.
  if (receipts.empty()) return {};
  // One transaction of the private table per file: nothing of the ledger is locked.
  return in_transaction<void>(connection_, [&]() -> Status {
    for (const Receipt& receipt : receipts) ZV_RETURN_IF_ERROR(insert_receipt(insert_, receipt));
    return {};
  });
}

// `EXISTS` yields 0 or 1, so the answer is true only for 0; the staged rows sit in
// `temp.pending_receipts` and are not counted.
Result<bool> ImportBatch::ledger_empty() {
  ZV_ASSIGN_OR_RETURN(Statement exists,
                      connection_.prepare("SELECT EXISTS(SELECT 1 FROM main.receipts LIMIT 1)"));
  ZV_ASSIGN_OR_RETURN(bool row, exists.step());
  if (!row) return make_error(kQueryReturnedNoRows);
  ZV_ASSIGN_OR_RETURN(int64_t any, exists.int64(0));
  return any == 0;
}

// `seq` is an INTEGER PRIMARY KEY, assigned ascending as rows are added, so `ORDER BY seq` replays
// the add order; `changes()` then counts only the rows this one copy inserted.
Result<uint64_t> ImportBatch::store(const std::vector<FileProgress>& progress) {
  // Insert-or-ignore in the order added: the first of two receipts of one turn wins.
  ZV_RETURN_IF_ERROR(connection_.execute(
      text::format("INSERT OR IGNORE INTO receipts ({}) SELECT {} FROM temp.pending_receipts "
                   "ORDER BY seq",
                   {kReceiptColumns, kReceiptColumns})));
  const uint64_t inserted = static_cast<uint64_t>(connection_.changes());
  if (!progress.empty()) {
    ZV_ASSIGN_OR_RETURN(Statement upsert, connection_.prepare(kUpsertProgress));
    for (const FileProgress& row : progress) ZV_RETURN_IF_ERROR(upsert_progress(upsert, row));
  }
  return inserted;
}

// `store` itself opens no transaction, so this wrapper makes the copy and the progress upserts
// succeed or fail together.
Result<uint64_t> ImportBatch::commit(const std::vector<FileProgress>& progress) {
  return in_transaction<uint64_t>(connection_, [&] { return store(progress); });
}

// The savepoint nests inside the outer transaction. `ROLLBACK TO` undoes only the metadata write,
// and `RELEASE` then closes the savepoint. Its error travels in `committed.metadata` instead of
// being returned, so the batch still commits. A failing `ROLLBACK TO` or `RELEASE` fails the whole
// transaction.
Result<ImportBatch::Committed> ImportBatch::commit_then_write_metadata(
    const std::vector<FileProgress>& progress, std::string_view key, std::string_view value) {
  return in_transaction<Committed>(connection_, [&]() -> Result<Committed> {
    Committed committed;
    ZV_ASSIGN_OR_RETURN(committed.stored, store(progress));
    // The savepoint keeps the batch when only the metadata write fails.
    ZV_RETURN_IF_ERROR(connection_.execute("SAVEPOINT import_metadata"));
    committed.metadata = write_metadata(connection_, key, value);
    if (!committed.metadata.ok()) {
      ZV_RETURN_IF_ERROR(connection_.execute("ROLLBACK TO import_metadata"));
    }
    ZV_RETURN_IF_ERROR(connection_.execute("RELEASE import_metadata"));
    return committed;
  });
}

// Every file is stat'ed before anything is written, so the first failure returns the system's
// error with no rows stored. Offset equals the present size, so the next read starts at the end. A
// modification time before the epoch is stored as 0.
Status mark_files_read_to_end(const Database& database,
                              const std::vector<std::filesystem::path>& paths) {
  std::vector<FileProgress> rows;
  rows.reserve(paths.size());
  for (const auto& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_error(errno);
    FileProgress p;
    p.path = path;
    p.offset = static_cast<uint64_t>(st.st_size);
    p.file_size = p.offset;
    p.state_json = "{}";
    p.modified_at = st.st_mtim.tv_sec < 0 ? 0 : static_cast<int64_t>(st.st_mtim.tv_sec);
    p.changed_at = unix_nanos(st.st_ctim);
    rows.push_back(std::move(p));
  }
  // No receipts are passed, so only the progress rows are upserted; the count of new receipts is
  // dropped.
  ZV_RETURN_IF_ERROR(store_batch(database, {}, rows));
  return {};
}

Result<std::optional<FileProgress>> load_file_progress(const Database& database,
                                                       const std::filesystem::path& path) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return load_file_progress(connection, path);
}

// The key is converted as `upsert_progress` converted it when storing. The returned progress
// carries the caller's path, not the stored text.
Result<std::optional<FileProgress>> load_file_progress(Connection& connection,
                                                       const std::filesystem::path& path) {
  ZV_ASSIGN_OR_RETURN(Statement select,
                      connection.prepare(text::format(
                          "SELECT {} FROM file_progress WHERE path = ?1", {kProgressColumns})));
  // Binding the converted text rather than the native path makes a path with invalid UTF-8 find
  // the row stored for it.
  ZV_RETURN_IF_ERROR(select.bind_text(1, path_text(path)));
  ZV_ASSIGN_OR_RETURN(bool row, select.step());
  if (!row) return std::optional<FileProgress>();
  ZV_ASSIGN_OR_RETURN(FileProgress progress, read_progress(select, 0, path));
  return std::optional<FileProgress>(std::move(progress));
}

std::string stored_path_text(std::string_view native) { return text::to_lossy_utf8(native); }

Result<ProgressInPathOrder> ProgressInPathOrder::open(const Database& database) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  // The primary key's index gives the order; texts compare by their bytes (BINARY).
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(text::format(
                                          "SELECT path, {} FROM file_progress ORDER BY path",
                                          {kProgressHeadColumns})));
  return ProgressInPathOrder(std::move(connection), std::move(rows));
}

// `done_` records that the cursor has passed the last row; `find` stops there.
Status ProgressInPathOrder::step() {
  ZV_ASSIGN_OR_RETURN(bool row, rows_.step());
  done_ = !row;
  return {};
}

// A forward-only merge. With stored paths "a", "c", "e": `find("b")` steps past "a", stops on "c"
// and answers null, leaving the cursor on "c". `find("c")` then returns that row and advances to
// "e". A key below one already passed is never found, because the cursor does not rewind. The
// first call steps onto the first row.
Result<const FileProgress*> ProgressInPathOrder::find(std::string_view key) {
  if (!started_) {
    started_ = true;
    ZV_RETURN_IF_ERROR(step());
  }
  while (!done_) {
    // The view is used before the next step, so it stays valid for the comparison.
    ZV_ASSIGN_OR_RETURN(std::string_view path, rows_.text_view(0));
    if (path >= key) {
      if (path != key) return nullptr;
      // Reading starts at column 1 because column 0 is the path. The row is copied into `row_`,
      // which the next match overwrites, so the pointer lasts only until then.
      ZV_ASSIGN_OR_RETURN(row_, read_progress(rows_, 1, {}));
      ZV_RETURN_IF_ERROR(step());
      return &row_;
    }
    ZV_RETURN_IF_ERROR(step());
  }
  return nullptr;
}

Result<std::optional<std::string>> load_progress_state(Connection& connection,
                                                       const std::filesystem::path& path) {
  ZV_ASSIGN_OR_RETURN(Statement select,
                      connection.prepare("SELECT state_json FROM file_progress WHERE path = ?1"));
  ZV_RETURN_IF_ERROR(select.bind_text(1, path_text(path)));
  ZV_ASSIGN_OR_RETURN(bool row, select.step());
  if (!row) return std::optional<std::string>();
  ZV_ASSIGN_OR_RETURN(std::string state, select.text(0));
  return std::optional<std::string>(std::move(state));
}

namespace {

// (path, state_json) of every row `sql` selects, in the order SQLite returns them.
Result<std::vector<std::pair<std::filesystem::path, std::string>>> path_states(
    const Database& database, const char* sql) {
  // Opens a connection of its own for the one query; it closes when this function returns.
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  ZV_ASSIGN_OR_RETURN(Statement select, connection.prepare(sql));
  std::vector<std::pair<std::filesystem::path, std::string>> states;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, select.step());
    if (!row) break;
    ZV_ASSIGN_OR_RETURN(std::string path, select.text(0));
    ZV_ASSIGN_OR_RETURN(std::string state, select.text(1));
    // The stored text becomes the path's bytes directly, so the path is the stored text, not the
    // original native path.
    states.emplace_back(std::filesystem::path(std::move(path)), std::move(state));
  }
  return states;
}

}  // namespace

Result<std::vector<std::pair<std::filesystem::path, std::string>>> load_open_turn_states(
    const Database& database) {
  // INDEXED BY makes SQLite use that index or fail to prepare the statement. `instr` keeps the
  // rows whose checkpoint text contains `"active_turn":{`.
  return path_states(database,
                     "SELECT path, state_json FROM file_progress "
                     "INDEXED BY idx_file_progress_open_turn "
                     "WHERE instr(state_json, '\"active_turn\":{') > 0");
}

// Both deletes share one transaction, so the ledger never holds receipts without progress rows or
// the reverse partway through.
Status clear_ledger(const Database& database) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return in_transaction<void>(connection, [&]() -> Status {
    ZV_RETURN_IF_ERROR(connection.execute("DELETE FROM receipts"));
    return connection.execute("DELETE FROM file_progress");
  });
}

}  // namespace zorvane::db
