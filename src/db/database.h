// The ledger store's handle and its start-up: `Database` (ledger path and the shared pricing
// store), `open_database` (data folder, schema, column checks) and the ledger's default place.
//
// A Database holds no connection and no lock; copies share one pricing state and may be used
// from any thread at once (thread-safe). Every store operation opens its own connection with
// open_connection (db/connection.h) and closes it before it returns.
#ifndef ZORVANE_DB_DATABASE_H_
#define ZORVANE_DB_DATABASE_H_

#include <filesystem>
#include <optional>

#include "pricing/pricing_state.h"
#include "util/result.h"

namespace zorvane::db {

inline constexpr const char* kLedgerFileName = "ledger.sqlite3";
// The index of the receipt list's filtered pages: completion time, newest first, with the
// project and model beside it, so a filter is tested on the index alone.
inline constexpr const char* kFilterIndex = "idx_receipts_completed_at_filters";

struct Database {
  std::filesystem::path ledger_path;
  pricing::PricingStore pricing;  // cache file beside the ledger, shared PricingState
};

// Makes the ledger's folder (with its parents), loads the pricing state from
// "pricing-cache.json" beside the ledger, creates the schema and adds the columns that older
// ledgers lack. Answers the first failure's text: the system's message for the folder, SQLite's
// for the file. Whatever was made before a failure stays.
Result<Database> open_database(const std::filesystem::path& ledger_path);

// The application data folder (LocalAppData on Linux: $XDG_DATA_HOME, else ~/.local/share,
// joined with the application identifier) joined with kLedgerFileName; none without a home.
std::optional<std::filesystem::path> default_ledger_path();

}  // namespace zorvane::db

#endif  // ZORVANE_DB_DATABASE_H_
