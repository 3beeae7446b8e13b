// Opening the one SQLite connection that each ledger operation uses, with the settings every
// connection gets: read-write, created when missing, URI names, no per-connection mutex, the
// WAL journal, foreign keys on and a 5,000 ms busy timeout. Thread-safe (each call opens its own
// connection, which then belongs to the calling thread).
#ifndef ZORVANE_DB_CONNECTION_H_
#define ZORVANE_DB_CONNECTION_H_

#include <cstdint>
#include <filesystem>

#include "db/sqlite.h"
#include "util/result.h"

namespace zorvane::db {

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX.
inline constexpr int kOpenFlags = 0x8046;
// The busy timeout comes first: switching to WAL already takes a lock, and without a busy
// handler a connection opened while another one writes fails at once with "database is
// locked" instead of waiting.
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr const char* kBusyTimeoutPragma = "PRAGMA busy_timeout=5000;";
inline constexpr const char* kJournalModePragma = "PRAGMA journal_mode=WAL;";
inline constexpr const char* kForeignKeysPragma = "PRAGMA foreign_keys=ON;";

// Opens the ledger at `ledger_path` and runs the three PRAGMAs. Errors: "Invalid path: {}" for
// a path that is not UTF-8, "{message}: {path}" when the file cannot be opened, SQLite's
// message when a PRAGMA fails (the connection is closed first).
Result<Connection> open_connection(const std::filesystem::path& ledger_path);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_CONNECTION_H_
