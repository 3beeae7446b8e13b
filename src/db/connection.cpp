#include "db/connection.h"

#include <sqlite3.h>

#include "db/date_function_internal.h"
#include "util/text.h"

namespace zorvane::db {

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
  // The script sets the busy timeout last, but its first PRAGMA already needs the file: while
  // another connection closes the WAL it would fail at once with "database is locked". The
  // same timeout is in force from the start.
  sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
  ZV_RETURN_IF_ERROR(connection.execute_batch(kConnectionPragmas));
  // The dashboard converts every receipt's time several times per refresh; our date() answers
  // exactly what SQLite's does, faster. Without it the built-in serves, so a refusal is no
  // failure.
  (void)internal::install_date_function(connection.handle());
  return connection;
}

}  // namespace zorvane::db
