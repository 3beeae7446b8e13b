/*
 * Wraps SQLite's C handles in owning Connection and Statement types whose calls mostly answer a
 * Result or Status instead of a code. A connection prepares statements that must hold exactly one
 * SQL statement. A statement binds values, steps through rows and reads a column only when its
 * storage class matches; otherwise it answers an error naming the class, the column index and the
 * column name. Error texts come from the connection's message when it has one, and from the code
 * otherwise.
 */
#include "db/sqlite.h"

#include <sqlite3.h>

#include <string>

#include "util/text.h"

namespace zorvane::db {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    default:
      return "Blob";
  }
}

}  // namespace

std::string sqlite_error_text(sqlite3* handle, int code) {
  if (handle != nullptr) {
    const char* message = sqlite3_errmsg(handle);
    // SQLite reports "not an error" when the failure came from outside the connection's last
    // call; that is no message of its own.
    if (message != nullptr && *message != '\0' && sqlite3_errcode(handle) != SQLITE_OK) {
      return message;
    }
  }
  // Used when the handle is null or holds no current error: the text becomes "Error code N: "
  // followed by SQLite's generic description of N.
  return text::format("Error code {}: {}", {std::to_string(code), sqlite3_errstr(code)});
}

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Error Statement::error(int code) const {
  // sqlite3_db_handle gives the statement's own connection, so its last message describes the call
  // that failed.
  return make_error(sqlite_error_text(sqlite3_db_handle(stmt_.get()), code));
}

Status Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the view need not outlive the call; the
  // length is passed as 64 bits.
  int rc = sqlite3_bind_text64(stmt_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) return error(rc);
  return {};
}

Status Statement::bind_int64(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return error(rc);
  return {};
}

Status Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_.get(), index);
  if (rc != SQLITE_OK) return error(rc);
  return {};
}

Status Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, busy or locked among them, is answered as an error; nothing here retries.
  return error(rc);
}

Status Statement::run() {
  // Steps until done and discards any rows, so a statement that returns rows still runs to its
  // end.
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, step());
    if (!row) return {};
  }
}

Status Statement::reset() {
  int rc = sqlite3_reset(stmt_.get());
  if (rc != SQLITE_OK) return error(rc);
  return {};
}

Error Statement::column_type_error(int column) const {
  const char* name = sqlite3_column_name(stmt_.get(), column);
  return make_error(text::format(kInvalidColumnType,
                                 {storage_class_name(sqlite3_column_type(stmt_.get(), column)),
                                  std::to_string(column), name != nullptr ? name : ""}));
}

Result<std::string_view> Statement::text_view(int column) const {
  // Only TEXT passes: an integer, real or NULL column is refused rather than converted to text.
  if (sqlite3_column_type(stmt_.get(), column) != SQLITE_TEXT) return column_type_error(column);
  const unsigned char* data = sqlite3_column_text(stmt_.get(), column);
  int size = sqlite3_column_bytes(stmt_.get(), column);
  // The view borrows SQLite's buffer and stays valid only until the statement steps, resets or is
  // finalised; a null pointer for an empty text reads as an empty view.
  if (data == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

Result<std::optional<std::string_view>> Statement::optional_text_view(int column) const {
  // NULL answers none; any other class that is not text still answers a type error.
  if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) {
    return std::optional<std::string_view>();
  }
  ZV_ASSIGN_OR_RETURN(std::string_view value, text_view(column));
  return std::optional<std::string_view>(value);
}

Result<std::string> Statement::text(int column) const {
  ZV_ASSIGN_OR_RETURN(std::string_view value, text_view(column));
  return std::string(value);
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) {
    return std::optional<std::string>();
  }
  ZV_ASSIGN_OR_RETURN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

Result<std::optional<int64_t>> Statement::optional_int64(int column) const {
  if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) return std::optional<int64_t>();
  ZV_ASSIGN_OR_RETURN(int64_t value, int64(column));
  return std::optional<int64_t>(value);
}

// No conversion: a REAL, or a TEXT that holds digits, is refused with a type error.
Result<int64_t> Statement::int64(int column) const {
  if (sqlite3_column_type(stmt_.get(), column) != SQLITE_INTEGER) {
    return column_type_error(column);
  }
  return static_cast<int64_t>(sqlite3_column_int64(stmt_.get(), column));
}

void Connection::Close::operator()(sqlite3* db) const {
  // Every Statement is finalised by its owner first; close_v2 also copes with a straggler.
  sqlite3_close_v2(db);
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Wrapped before the check because SQLite may hand back a handle even on failure; that handle
  // must be closed, and its message is read next.
  Connection connection(raw);
  if (rc != SQLITE_OK) {
    std::string message = sqlite_error_text(raw, rc);
    return make_error(text::format("{}: {}", {message, path}));
  }
  sqlite3_extended_result_codes(raw, 1);
  return connection;
}

Status Connection::execute_batch(const char* sql) {
  int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return make_error(sqlite_error_text(db_.get(), rc));
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length is passed explicitly, so sql need not end in a null byte; tail marks where parsing
  // stopped.
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) return make_error(sqlite_error_text(db_.get(), rc));
  if (raw == nullptr) return make_error("Query is empty");
  // The store's statements are fixed texts of one statement each; anything after it is a bug.
  std::string_view rest =
      text::trim(std::string_view(tail, static_cast<size_t>(sql.data() + sql.size() - tail)));
  // Only whitespace or one trailing semicolon may follow, so "SELECT 1; SELECT 2" is refused.
  if (!rest.empty() && rest != ";") {
    return make_error("Multiple statements provided");
  }
  return statement;
}

Status Connection::execute(std::string_view sql) {
  ZV_ASSIGN_OR_RETURN(Statement statement, prepare(sql));
  return statement.run();
}

int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

// data_version changes when another connection commits to the file, not for this connection's own
// commits; comparing a read taken before with one taken after shows whether the ledger changed in
// between.
Result<int64_t> Connection::data_version() {
  ZV_ASSIGN_OR_RETURN(Statement pragma, prepare("PRAGMA data_version"));
  ZV_ASSIGN_OR_RETURN(bool row, pragma.step());
  if (!row) return make_error(kQueryReturnedNoRows);
  return pragma.int64(0);
}

}  // namespace zorvane::db
