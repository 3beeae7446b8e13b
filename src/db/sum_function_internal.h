// The ledger connections' own sum(): SQLite's SUM, except that an integer sum beyond 64 bits
// answers the nearest 64-bit value instead of failing with "integer overflow". A log can hold
// any 64-bit count, and a ledger that holds two huge ones must still give its figures; a sum
// that saturates is the true sum clamped, whatever the order of the rows. Private to the
// ledger store. One owning thread (that of the connection).
#ifndef ZORVANE_DB_SUM_FUNCTION_INTERNAL_H_
#define ZORVANE_DB_SUM_FUNCTION_INTERNAL_H_

struct sqlite3;

namespace zorvane::db::internal {

// Replaces sum() with one argument on `db`; false when SQLite refused (the built-in then
// serves).
bool install_sum_function(sqlite3* db);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_SUM_FUNCTION_INTERNAL_H_
