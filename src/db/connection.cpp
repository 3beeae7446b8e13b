#include "db/connection.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/date_function_internal.h"
#include "db/sum_function_internal.h"
#include "util/text.h"

namespace zorvane::db {
namespace {

// Switching a brand-new ledger to WAL needs the write lock while the statement already holds a
// read lock, and SQLite then answers "database is locked" at once rather than calling the busy
// handler (waiting there could deadlock). Processes that open a new ledger together retry
// within the busy timeout instead; once the file is in WAL mode the statement changes nothing
// and never waits.
Status enter_wal_mode(Connection& connection) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(kBusyTimeoutMs);
  for (;;) {
    int code = sqlite3_exec(connection.handle(), kJournalModePragma, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return {};
    if ((code & 0xff) != SQLITE_BUSY || steady_clock::now() >= deadline) {
      return make_error(sqlite_error_text(connection.handle(), code));
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

Status install_sum(Connection& connection) {
  if (internal::install_sum_function(connection.handle())) return {};
  return make_error(sqlite_error_text(connection.handle(), sqlite3_errcode(connection.handle())));
}

}  // namespace

static_assert(kOpenFlags ==
              (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));

Result<Connection> open_connection(const std::filesystem::path& ledger_path) {
  const std::string& native = ledger_path.native();
  if (!text::is_valid_utf8(native)) {
    return make_error(text::format("Invalid path: {}", {native}));
  }
  // URI names are on, so a relative path spelt like "file:..." would be read as a URI with
  // options; as a path it always means the file of that name.
  std::string name = native.rfind("file:", 0) == 0 ? "./" + native : native;
  ZV_ASSIGN_OR_RETURN(Connection connection, Connection::open(name, kOpenFlags));
  ZV_RETURN_IF_ERROR(connection.execute_batch(kBusyTimeoutPragma));
  ZV_RETURN_IF_ERROR(enter_wal_mode(connection));
  ZV_RETURN_IF_ERROR(connection.execute_batch(kForeignKeysPragma));
  // The dashboard converts every receipt's time several times per refresh; our date() answers
  // exactly what SQLite's does, faster. Without it the built-in serves, so a refusal is no
  // failure.
  (void)internal::install_date_function(connection.handle());
  // A ledger may hold counts whose sum leaves 64 bits; its figures must load all the same.
  ZV_RETURN_IF_ERROR(install_sum(connection));
  return connection;
}

}  // namespace zorvane::db
