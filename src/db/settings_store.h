// The ledger's small rows: metadata values (with the rebuild marker), the one settings row and
// the rate-limit snapshots. Each operation opens its own connection and answers its result or
// one error text. Thread-safe.
#ifndef ZORVANE_DB_SETTINGS_STORE_H_
#define ZORVANE_DB_SETTINGS_STORE_H_

#include <optional>
#include <string_view>

#include "db/database.h"
#include "db/sqlite.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "util/result.h"

namespace zorvane::db {

// The parser version whose receipts the ledger holds after an initial or rebuild import.
inline constexpr std::string_view kReceiptParserVersion = "4";
inline constexpr std::string_view kReceiptParserVersionKey = "receipt_parser_version";
inline constexpr std::string_view kLastSuccessAtKey = "last_success_at";
inline constexpr std::string_view kAppSettingsKey = "app_settings";

// Writes `value` under `key`, replacing an earlier value.
Status set_metadata(const Database& database, std::string_view key, std::string_view value);
// The same on an open connection (inside the caller's transaction, if any).
Status write_metadata(Connection& connection, std::string_view key, std::string_view value);

// Whether the stored receipts were made by another parser version than `current_version`:
// false for an empty ledger, true when receipts exist and the marker is missing or differs
// (byte for byte).
Result<bool> history_rebuild_required(const Database& database, std::string_view current_version);
Result<bool> history_rebuild_required(Connection& connection, std::string_view current_version);

// Stores the settings record whole as its JSON text.
Status store_app_settings(const Database& database, const records::AppSettings& settings);
// The stored settings, or the defaults when none were stored. A stored text that does not read
// answers the JSON reader's error (not the defaults).
Result<records::AppSettings> load_app_settings(const Database& database);
// The same through a connection the caller holds.
Result<records::AppSettings> load_app_settings(Connection& connection);

// Stores the snapshot unless one with the same `observedAt` is stored (the first payload
// stays). Answers true when its time is the newest stored time afterwards (and then writes
// `last_success_at`), false when a newer snapshot is already stored.
Result<bool> record_usage_snapshot(const Database& database,
                                   const records::UsageSnapshot& snapshot);
// The same on a connection the caller holds, `last_success_at` written on it too.
Result<bool> record_usage_snapshot(Connection& connection, const records::UsageSnapshot& snapshot);

// The newest stored snapshot whose source is "app-server", or none. A newer payload that does
// not read fails the call with the reader's error.
Result<std::optional<records::UsageSnapshot>> latest_app_server_snapshot(const Database& database);
Result<std::optional<records::UsageSnapshot>> latest_app_server_snapshot(Connection& connection);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_SETTINGS_STORE_H_
