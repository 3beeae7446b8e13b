// Counts the ledger connections a process opens, from outside the store: a VFS of SQLite's own
// that forwards everything to the default one and counts each main database file it opens. For
// the tests and benches that check what an operation opens. Thread-safe.
#ifndef ZORVANE_TESTS_DB_OPEN_COUNTER_H_
#define ZORVANE_TESTS_DB_OPEN_COUNTER_H_

#include <cstdint>

namespace zorvane::db::testing {

// Makes the counting VFS the default (once per process; later calls do nothing) and answers
// whether it is in place. Connections opened before it are not counted.
bool count_database_opens();

// Main database files opened through the default VFS since count_database_opens().
uint64_t database_opens();

}  // namespace zorvane::db::testing

#endif  // ZORVANE_TESTS_DB_OPEN_COUNTER_H_
