// Writing and reading receipts and per-file reading progress: `store_batch` (the only way
// receipts enter the ledger), the progress loads and `clear_ledger`.
//
// Each operation opens its own connection, answers its result or one error text and closes
// the connection; a failed write leaves the ledger as it was. Thread-safe: callers on any
// thread may call at once (SQLite arbitrates; writers of receipts are serialised by the
// ingestion's own lock, not here).
#ifndef ZORVANE_DB_LEDGER_STORE_H_
#define ZORVANE_DB_LEDGER_STORE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/receipt.h"
#include "db/sqlite.h"
#include "util/result.h"

namespace zorvane::db {

// Inserts the receipts that are new (insert-or-ignore by turn id: a stored receipt keeps all
// its values) and upserts the progress rows, in one transaction, receipts first. Answers how
// many receipts were new; on any failure nothing of the batch stays. With `newly_stored`, also
// says for each receipt, in list order, whether this batch stored it.
Result<uint64_t> store_batch(const Database& database, const std::vector<Receipt>& receipts,
                             const std::vector<FileProgress>& progress,
                             std::vector<bool>* newly_stored = nullptr);

// The same through a connection the caller holds (the live watcher keeps one for all its
// readings, so the ledger's journal files are not made and removed with every reading).
Result<uint64_t> store_batch(Connection& connection, const std::vector<Receipt>& receipts,
                             const std::vector<FileProgress>& progress,
                             std::vector<bool>* newly_stored = nullptr);

// The receipts of one history import, set aside file by file in a private temporary table of
// one connection (memory stays flat however many there are) and stored with the import's
// progress rows in one transaction by `commit`, as `store_batch` would store them in the order
// they were added. Nothing reaches the ledger before `commit`. One owning thread.
class ImportBatch {
 public:
  static Result<ImportBatch> open(const Database& database);
  ImportBatch(ImportBatch&&) noexcept = default;

  Status add(const std::vector<Receipt>& receipts);
  // Whether the ledger holds no receipt at all (those added here not counted).
  Result<bool> ledger_empty();
  // Answers how many receipts were new; on any failure nothing of the batch stays.
  Result<uint64_t> commit(const std::vector<FileProgress>& progress);

  struct Committed {
    uint64_t stored = 0;  // receipts that were new
    Status metadata;      // the metadata write's own failure, if it failed
  };
  // The same, then writes `value` under the metadata `key` as a store operation of its own
  // would after the batch: a failing write leaves the batch stored and only answers its error.
  // Both go in one transaction, so the ledger file is synced once for them.
  Result<Committed> commit_then_write_metadata(const std::vector<FileProgress>& progress,
                                               std::string_view key, std::string_view value);

  // The batch's connection, for reads on the same thread between adds.
  Connection& connection() { return connection_; }

 private:
  Result<uint64_t> store(const std::vector<FileProgress>& progress);  // inside a transaction

  ImportBatch(Connection connection, Statement insert)
      : connection_(std::move(connection)), insert_(std::move(insert)) {}

  Connection connection_;
  Statement insert_;  // declared after the connection: finalised before it closes
};

// Marks each log as read up to its present end (offset = size, checkpoint "{}"), so only
// lines appended later are parsed. When any file's metadata cannot be read, answers the
// system's message ("{} (os error {})") and writes nothing.
Status mark_files_read_to_end(const Database& database,
                              const std::vector<std::filesystem::path>& paths);

// The stored progress of one log, or none when the path was never stored.
Result<std::optional<FileProgress>> load_file_progress(const Database& database,
                                                       const std::filesystem::path& path);

// The same through a connection the caller holds.
Result<std::optional<FileProgress>> load_file_progress(Connection& connection,
                                                       const std::filesystem::path& path);

// The path as the progress rows store it and as their loads key it: its bytes as UTF-8, each
// byte that starts no valid sequence replaced by U+FFFD.
std::filesystem::path stored_path(const std::filesystem::path& path);

// The text a path is stored under (stored_path's), from the path's bytes.
std::string stored_path_text(std::string_view native);

// The stored progress rows in the byte order of their path texts, read one at a time and
// without their checkpoints (`state_json` and `path` are left empty): what an import plans
// with, holding no row but the current one however many logs were read; load_progress_state
// then fetches the checkpoints of the logs it reads. One owning thread.
class ProgressInPathOrder {
 public:
  static Result<ProgressInPathOrder> open(const Database& database);

  // The row stored under `key` (a stored path text), or null. REQUIRES: keys come in strictly
  // ascending byte order. The row lasts until the next call.
  Result<const FileProgress*> find(std::string_view key);

 private:
  ProgressInPathOrder(Connection connection, Statement rows)
      : connection_(std::move(connection)), rows_(std::move(rows)) {}
  Status step();

  Connection connection_;
  Statement rows_;  // declared after the connection: finalised before it closes
  bool started_ = false;
  bool done_ = false;
  FileProgress row_;
};

// The stored checkpoint of one log, or none when the path was never stored.
Result<std::optional<std::string>> load_progress_state(Connection& connection,
                                                       const std::filesystem::path& path);

// (path, state_json) of the progress rows whose checkpoint holds an open turn (and maybe a few
// more, never fewer), found through an index of their own, so their number and not that of
// every log read decides the cost.
Result<std::vector<std::pair<std::filesystem::path, std::string>>> load_open_turn_states(
    const Database& database);

// Deletes every receipt and every progress row in one transaction; settings, snapshots and
// metadata stay.
Status clear_ledger(const Database& database);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_LEDGER_STORE_H_
