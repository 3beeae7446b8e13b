/*
 * Registers an aggregate SQLite function whose step hands each row's argument values to a stored
 * callback and whose final call answers NULL. The callback lives in a heap State passed as the
 * function's user data. RowSink owns that State and unregisters the function before deleting it.
 * The value readers check the storage class before they read.
 */
#include "db/row_sink_internal.h"

#include <sqlite3.h>

#include <utility>

namespace zorvane::db::internal {

struct RowSink::State {
  OnRow on_row;
};

namespace {

void step(sqlite3_context* ctx, int, sqlite3_value** values) {
  auto* state = static_cast<RowSink::State*>(sqlite3_user_data(ctx));
  // A false answer sets an error on the context, which makes SQLite stop the running query with
  // kRowRefused as its message; -1 takes the text up to its terminator.
  if (!state->on_row(values)) sqlite3_result_error(ctx, kRowRefused, -1);
}

void finish(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

}  // namespace

Result<RowSink> RowSink::create(Connection& connection, const char* name, int columns,
                                OnRow on_row) {
  // Held by raw pointer because SQLite keeps only the pointer and is given no destructor; it is
  // freed here on failure and otherwise by ~RowSink.
  auto* state = new State{std::move(on_row)};
  int rc = sqlite3_create_function_v2(connection.handle(), name, columns, SQLITE_UTF8, state,
                                      nullptr, step, finish, nullptr);
  if (rc != SQLITE_OK) {
    delete state;
    return make_error(sqlite_error_text(connection.handle(), rc));
  }
  return RowSink(connection, name, columns, state);
}

// The moved-from sink's state becomes null, so only one destructor unregisters the function and
// deletes the state.
RowSink::RowSink(RowSink&& other) noexcept
    : connection_(other.connection_),
      name_(other.name_),
      columns_(other.columns_),
      state_(std::exchange(other.state_, nullptr)) {}

RowSink::~RowSink() {
  if (state_ == nullptr) return;
  // Unregistered before the state goes, so the connection never calls into freed memory.
  sqlite3_create_function_v2(connection_->handle(), name_, columns_, SQLITE_UTF8, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
  delete state_;
}

std::optional<int64_t> integer_value(sqlite3_value* value) {
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return std::nullopt;
  return static_cast<int64_t>(sqlite3_value_int64(value));
}

std::optional<std::string_view> text_value(sqlite3_value* value) {
  if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
  const unsigned char* data = sqlite3_value_text(value);
  if (data == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(data),
                          static_cast<size_t>(sqlite3_value_bytes(value)));
}

std::optional<std::optional<std::string_view>> optional_text_value(sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return std::optional<std::string_view>();
  std::optional<std::string_view> text = text_value(value);
  if (!text) return std::nullopt;
  return text;
}

}  // namespace zorvane::db::internal
