// Reading every row of a query inside SQLite: a query such as "SELECT sink(a, b) FROM t"
// hands each row's values to a function of ours as SQLite meets them, in the order a plain
// SELECT would return them, without stepping each row out through the column interface (at a
// few columns per row that interface costs more than reading the table). Private to the
// ledger store. One owning thread (that of the connection).
#ifndef ZORVANE_DB_ROW_SINK_INTERNAL_H_
#define ZORVANE_DB_ROW_SINK_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

struct sqlite3_value;

namespace zorvane::db::internal {

// Registers the aggregate `name` with `columns` arguments on the connection while alive; each
// call of it passes the row's values to `on_row`. A row that `on_row` refuses (answers false)
// ends the query with kRowRefused. Queries that call it are prepared and run as any other.
class RowSink {
 public:
  using OnRow = std::function<bool(sqlite3_value** values)>;

  // Answers an error when SQLite refuses the function.
  static Result<RowSink> create(Connection& connection, const char* name, int columns,
                                OnRow on_row);
  RowSink(RowSink&& other) noexcept;
  RowSink& operator=(RowSink&&) = delete;
  ~RowSink();

  struct State;  // what the registered function reaches through its user data

 private:
  RowSink(Connection& connection, const char* name, int columns, State* state)
      : connection_(&connection), name_(name), columns_(columns), state_(state) {}

  Connection* connection_;
  const char* name_;
  int columns_;
  State* state_;  // owned; the connection holds a pointer to it while registered
};

inline constexpr const char* kRowRefused = "row refused";

// A value read as the ledger reads columns: an integer, a text, or a text or NULL; none when
// the value has another storage class.
std::optional<int64_t> integer_value(sqlite3_value* value);
std::optional<std::string_view> text_value(sqlite3_value* value);
std::optional<std::optional<std::string_view>> optional_text_value(sqlite3_value* value);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_ROW_SINK_INTERNAL_H_
