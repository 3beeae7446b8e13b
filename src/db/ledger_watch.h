// LedgerWatch: a read connection to the ledger kept open for a caller that reads the same rows
// again and again (the taskbar monitor, once a second), and that tells whether anything was
// committed to the ledger since its last look, so the caller reads again only then.
//
// Opening a connection costs far more than asking an open one (the file, the schema, the WAL
// index, three PRAGMAs); SQLite's data_version of a connection changes with every commit that
// another connection, of any process, makes to the file. A ledger replaced under the same name
// (another file) gets a new connection.
//
// Not thread-safe: one owner at a time (callers on several threads hold their own lock).
#ifndef ZORVANE_DB_LEDGER_WATCH_H_
#define ZORVANE_DB_LEDGER_WATCH_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "db/sqlite.h"
#include "util/result.h"

namespace zorvane::db {

class LedgerWatch {
 public:
  explicit LedgerWatch(std::filesystem::path ledger_path);

  struct Look {
    Connection* connection;  // valid until the next look or reset
    bool changed;            // the ledger may differ from what the last look saw
  };
  // Opens the connection when there is none (then `changed` is true) and otherwise asks it
  // whether another connection committed since the last look. Errors are open_connection's.
  Result<Look> look();
  // Drops the connection: the next look opens a new one and reports a change.
  void reset();

 private:
  std::optional<std::pair<dev_t, ino_t>> file_identity() const;

  const std::filesystem::path path_;
  std::optional<Connection> connection_;
  std::optional<std::pair<dev_t, ino_t>> file_;  // of the file the connection opened
  int64_t data_version_ = 0;
};

}  // namespace zorvane::db

#endif  // ZORVANE_DB_LEDGER_WATCH_H_
