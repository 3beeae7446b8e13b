#include "db/connection.h"

#include <sqlite3.h>

#include <mutex>

#include "db/date_function_internal.h"
#include "util/text.h"

namespace zorvane::db {

static_assert(kOpenFlags ==
              (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));

namespace {

// Reads of the ledger file go through a memory map instead of copies into each connection's
// small page cache: the dashboard scans the receipts several times per refresh, on a new
// connection each time. This is SQLite's default-map-size build setting, set before SQLite
// starts; when something else started SQLite first, the library's own default stays.
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr sqlite3_int64 kMapBytes = sqlite3_int64{1} << 30;
    sqlite3_config(SQLITE_CONFIG_MMAP_SIZE, kMapBytes, kMapBytes);
    sqlite3_initialize();
  });
}

}  // namespace

Result<Connection> open_connection(const std::filesystem::path& ledger_path) {
  configure_sqlite_once();
  const std::string& native = ledger_path.native();
  if (!text::is_valid_utf8(native)) {
    return make_error(text::format("Invalid path: {}", {native}));
  }
  // URI names are on, so a relative path spelt like "file:..." would be read as a URI with
  // options; as a path it always means the file of that name.
  std::string name = native.rfind("file:", 0) == 0 ? "./" + native : native;
  ZV_ASSIGN_OR_RETURN(Connection connection, Connection::open(name, kOpenFlags));
  ZV_RETURN_IF_ERROR(connection.execute_batch(kConnectionPragmas));
  // The dashboard converts every receipt's time several times per refresh; our date() answers
  // exactly what SQLite's does, faster. Without it the built-in serves, so a refusal is no
  // failure.
  (void)internal::install_date_function(connection.handle());
  return connection;
}

}  // namespace zorvane::db
