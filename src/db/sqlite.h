// A thin RAII layer over the SQLite C API: one owned connection, statements that finalise
// themselves, bound parameters only, and column reads that check the storage class.
//
// Every failure becomes the text the ledger store answers: SQLite's own message for the
// connection, or "Error code {}: {}" (extended result code, short description) when SQLite has
// no message. A Connection is opened without SQLite's per-connection mutex, so it and its
// Statements belong to one owning thread; they are moved, never shared.
#ifndef ZORVANE_DB_SQLITE_H_
#define ZORVANE_DB_SQLITE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zorvane::db {

// The display text of a failure with result code `code` on `handle` (which may be null).
std::string sqlite_error_text(sqlite3* handle, int code);

// "Invalid column type {} at index: {}, name: {}".
inline constexpr const char* kInvalidColumnType = "Invalid column type {} at index: {}, name: {}";
inline constexpr const char* kQueryReturnedNoRows = "Query returned no rows";

class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  // Parameters count from 1, as in the SQL text (?1, ?2, ...).
  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, int64_t value);
  Status bind_null(int index);
  Status bind_optional_text(int index, const std::optional<std::string>& value);

  // Advances to the next row: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs a statement that yields no row to the end.
  Status run();
  // Makes the statement ready to run again with new bindings (bindings are kept until rebound).
  Status reset();

  // Column reads by position, counting from 0. A value of another storage class fails with
  // kInvalidColumnType; the optional forms read NULL as absent.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<int64_t> int64(int column) const;
  Result<std::optional<int64_t>> optional_int64(int column) const;
  // The same without a copy; the view lasts until the next step, reset or column read.
  Result<std::string_view> text_view(int column) const;
  Result<std::optional<std::string_view>> optional_text_view(int column) const;

  sqlite3_stmt* handle() const { return stmt_.get(); }

 private:
  friend class Connection;
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const;
  };
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Error error(int code) const;
  Error column_type_error(int column) const;

  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Connection {
 public:
  // Opens `path` (UTF-8) with `flags` (SQLITE_OPEN_*) on the default VFS, with extended result
  // codes. A failure answers "{message}: {path}".
  static Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;

  // Runs every statement of `sql` in order, discarding any rows.
  Status execute_batch(const char* sql);
  // One statement; the text must hold exactly one.
  Result<Statement> prepare(std::string_view sql);
  // Prepares and runs one statement that yields no row.
  Status execute(std::string_view sql);
  // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
  int64_t changes() const;
  // A number that changes whenever another connection, of any process, committed to the file
  // since this connection last asked (outside a transaction).
  Result<int64_t> data_version();

  sqlite3* handle() const { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, Close> db_;
};

// Runs `body` inside "BEGIN DEFERRED" ... "COMMIT". When the body or the commit fails the
// transaction is rolled back (a failing rollback is ignored) and the first failure answered.
template <typename T, typename F>
Result<T> in_transaction(Connection& connection, F&& body) {
  ZV_RETURN_IF_ERROR(connection.execute("BEGIN DEFERRED"));
  Result<T> result = body();
  if (result.ok()) {
    Status committed = connection.execute("COMMIT");
    if (committed.ok()) return result;
    result = std::move(committed).error();
  }
  (void)connection.execute("ROLLBACK");
  return result;
}

}  // namespace zorvane::db

#endif  // ZORVANE_DB_SQLITE_H_
