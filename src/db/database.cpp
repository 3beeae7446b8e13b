#include "db/database.h"

#include <string>
#include <system_error>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "util/os_error.h"
#include "util/paths.h"
#include "util/text.h"

namespace zorvane::db {
namespace {

// Every statement is IF NOT EXISTS, so the script runs on every start. file_progress starts
// with four columns; the column check below adds the rest.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS receipts (
  turn_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  started_at TEXT NOT NULL,
  completed_at TEXT NOT NULL,
  project_path TEXT,
  project_name TEXT,
  model TEXT,
  title TEXT,
  input_tokens INTEGER NOT NULL,
  cached_input_tokens INTEGER NOT NULL,
  cache_write_input_tokens INTEGER NOT NULL DEFAULT 0,
  output_tokens INTEGER NOT NULL,
  reasoning_output_tokens INTEGER NOT NULL,
  total_tokens INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_receipts_completed_at ON receipts(completed_at DESC);
CREATE INDEX IF NOT EXISTS idx_receipts_project ON receipts(project_name);
CREATE INDEX IF NOT EXISTS idx_receipts_completed_at_filters
  ON receipts(completed_at DESC, project_name, model);
CREATE TABLE IF NOT EXISTS usage_snapshots (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  observed_at TEXT NOT NULL UNIQUE,
  payload_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS file_progress (
  path TEXT PRIMARY KEY,
  offset INTEGER NOT NULL,
  state_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS metadata (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

struct AddedColumn {
  const char* name;
  const char* definition;
};

constexpr AddedColumn kReceiptColumn = {"cache_write_input_tokens", "INTEGER NOT NULL DEFAULT 0"};

constexpr AddedColumn kProgressColumns[] = {
    {"file_size", "INTEGER NOT NULL DEFAULT 0"},
    {"modified_at", "INTEGER NOT NULL DEFAULT 0"},
    {"max_event_at", "TEXT"},
    {"head_digest", "INTEGER"},
    {"tail_scanned", "INTEGER NOT NULL DEFAULT 0"},
    {"changed_at", "INTEGER"},
};

// Made after the column check, so that a progress table the check cannot bring up to date
// fails there. The index holds only the logs whose checkpoint has an open turn (the compact
// checkpoint writes the key with an object only then), so a start finds them without reading
// every row.
constexpr const char* kOpenTurnIndex =
    "CREATE INDEX IF NOT EXISTS idx_file_progress_open_turn ON file_progress(path) "
    "WHERE instr(state_json, '\"active_turn\":{') > 0";

Result<std::vector<std::string>> column_names(Connection& connection, std::string_view pragma) {
  ZV_ASSIGN_OR_RETURN(Statement info, connection.prepare(pragma));
  std::vector<std::string> names;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, info.step());
    if (!row) return names;
    ZV_ASSIGN_OR_RETURN(std::string name, info.text(1));
    names.push_back(std::move(name));
  }
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Adds a column that the table lacks. Another process opening the same new ledger may add it
// between our check and our ALTER; a column that is there after a failed ALTER counts as added.
Status add_column(Connection& connection, const char* table, const AddedColumn& column) {
  Status added = connection.execute(
      text::format("ALTER TABLE {} ADD COLUMN {} {}", {table, column.name, column.definition}));
  if (added.ok()) return added;
  ZV_ASSIGN_OR_RETURN(std::vector<std::string> now,
                      column_names(connection, text::format("PRAGMA table_info({})", {table})));
  return contains(now, column.name) ? Status() : added;
}

Status migrate_columns(Connection& connection) {
  ZV_ASSIGN_OR_RETURN(std::vector<std::string> receipt_columns,
                      column_names(connection, "PRAGMA table_info(receipts)"));
  if (!contains(receipt_columns, kReceiptColumn.name)) {
    ZV_RETURN_IF_ERROR(add_column(connection, "receipts", kReceiptColumn));
  }
  ZV_ASSIGN_OR_RETURN(std::vector<std::string> progress_columns,
                      column_names(connection, "PRAGMA table_info(file_progress)"));
  for (const AddedColumn& column : kProgressColumns) {
    if (contains(progress_columns, column.name)) continue;
    ZV_RETURN_IF_ERROR(add_column(connection, "file_progress", column));
  }
  return connection.execute(kOpenTurnIndex);
}

Result<bool> has_receipts_table(Connection& connection) {
  ZV_ASSIGN_OR_RETURN(Statement found,
                      connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                         "name = 'receipts'"));
  return found.step();
}

// A ledger without tables gets its whole layout in one transaction: one commit, so one sync,
// where a statement at a time commits (and syncs) each table, index and column on its own. A
// process creating the same ledger meanwhile waits for the commit and then finds everything.
// An existing ledger is brought up to date a statement at a time, so that the columns added
// before a failing one stay added.
Status create_layout(Connection& connection) {
  ZV_ASSIGN_OR_RETURN(bool existing, has_receipts_table(connection));
  if (existing) {
    ZV_RETURN_IF_ERROR(connection.execute_batch(kSchema));
    return migrate_columns(connection);
  }
  ZV_RETURN_IF_ERROR(connection.execute_batch("BEGIN IMMEDIATE"));
  Status made = connection.execute_batch(kSchema);
  if (made.ok()) made = migrate_columns(connection);
  if (made.ok()) made = connection.execute_batch("COMMIT");
  if (!made.ok()) (void)connection.execute_batch("ROLLBACK");
  return made;
}

}  // namespace

Result<Database> open_database(const std::filesystem::path& ledger_path) {
  std::filesystem::path folder = ledger_path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
  }
  std::filesystem::path cache_path = ledger_path;
  cache_path.replace_filename(pricing::kCacheFileName);
  ZV_ASSIGN_OR_RETURN(pricing::PricingStore pricing, pricing::load_pricing_state(cache_path));

  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(ledger_path));
  ZV_RETURN_IF_ERROR(create_layout(connection));
  return Database{ledger_path, std::move(pricing)};
}

std::optional<std::filesystem::path> default_ledger_path() {
  std::optional<std::filesystem::path> folder = paths::app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / kLedgerFileName;
}

}  // namespace zorvane::db
