// The ledger connections' own date(): a fast form of SQLite's built-in date() with one
// argument, or two with the modifier 'localtime', which the dashboard's queries call several
// times per receipt. Private to the ledger store.
//
// The fast form reads the timestamp shapes the ledger holds ("YYYY-MM-DD", optionally followed
// by "THH:MM:SS", up to three fraction digits and "Z" or "+HH:MM") for years 1971 to 2037 and
// answers exactly what the built-in answers; every other input is handed to the built-in on a
// private in-memory connection, so the results never differ. A self-check against the built-in
// runs once per process; if it disagrees, the function is not installed at all. One owning
// thread (that of the connection).
#ifndef ZORVANE_DB_DATE_FUNCTION_INTERNAL_H_
#define ZORVANE_DB_DATE_FUNCTION_INTERNAL_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace zorvane::db::internal {

// Local UTC offsets by UTC day, for one connection or for the threads of one query (the time
// zone is read when a slot is filled). Thread-safe: each slot is one word holding a day and
// its offset, so no reader sees the one without the other; two threads filling a slot at once
// store the same value. Sharing it spares the system's conversion, which takes a lock of the
// C library on every call.
class OffsetCache {
 public:
  OffsetCache();

  // The offset in seconds that SQLite's 'localtime' applies at Unix second `t`, or none when
  // the system cannot convert it.
  std::optional<int64_t> offset_at(int64_t t);

 private:
  std::array<std::atomic<uint64_t>, 2048> slots_;  // day in the high half, offset in the low
};

// What the fast form answers for date(text) or date(text, 'localtime').
struct FastDate {
  enum Kind { kDeferred, kNull, kDate } kind = kDeferred;  // kDeferred: ask the built-in
  char date[10] = {};                                      // "YYYY-MM-DD" when kDate

  std::optional<std::string> value() const {  // for tests: the text, or none for NULL
    if (kind == kDate) return std::string(date, sizeof date);
    return std::nullopt;
  }
};
FastDate fast_date(std::string_view text, bool localtime, OffsetCache& cache);
// The same as a day number (days since 1970-01-01) instead of a text.
struct FastDay {
  FastDate::Kind kind = FastDate::kDeferred;
  int64_t day = 0;  // when kDate
};
FastDay fast_day(std::string_view text, bool localtime, OffsetCache& cache);

// SQLite's built-in date() on a private in-memory connection (opened on first use), for the
// inputs the fast form leaves.
class BuiltinDate {
 public:
  BuiltinDate() = default;
  ~BuiltinDate();
  BuiltinDate(const BuiltinDate&) = delete;
  BuiltinDate& operator=(const BuiltinDate&) = delete;

  // Sets the built-in's answer (value or error) as the result of `ctx`.
  void call(sqlite3_context* ctx, int argc, sqlite3_value** argv);
  // date(text) or date(text, 'localtime'): the text, none for NULL, or the built-in's error.
  Result<std::optional<std::string>> answer(std::string_view text, bool localtime);

 private:
  sqlite3_stmt* statement(int argc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[2] = {nullptr, nullptr};
};

// What date(text, 'localtime') answers, as a day number (days since 1970-01-01): day numbers
// order as the texts do for every date date() writes in years 0000 to 9999, and a year below 0
// comes before them in both.
struct LocalDay {
  enum Kind { kNone, kDay, kRefused } kind;  // kNone: NULL; kRefused: the built-in failed
  int64_t day;                               // when kDay
};

// date(text, 'localtime') for the rows of one query, read in the program rather than through
// an SQL call per row, with the answers of SQLite's built-in: the fast form where it applies
// (and passed its self-check), the built-in otherwise. One owning thread.
class LocalDateReader {
 public:
  // `offsets` may be shared with the readers of other threads; it outlives this reader.
  explicit LocalDateReader(OffsetCache& offsets) : offsets_(offsets) {}

  LocalDay local_day(std::string_view text);

 private:
  OffsetCache& offsets_;
  BuiltinDate builtin_;
};

// The day number of a text that date() writes ("YYYY-MM-DD", with a '-' before a year below
// 0), or none for any other text.
std::optional<int64_t> day_of_date_text(std::string_view date);

// Installs date() with one and two arguments on `db` (the built-in keeps other counts). Does
// nothing when the self-check failed. Answers false when SQLite refused the function.
bool install_date_function(sqlite3* db);

// Whether the self-check passed (it runs on first use).
bool date_function_enabled();

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_DATE_FUNCTION_INTERNAL_H_
