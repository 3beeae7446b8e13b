/*
 * Stores and reads the ledger's key-value rows and its usage snapshots. Each operation taking a
 * Database opens a fresh connection to the ledger path, and most then run the form taking a
 * Connection, which issues its statements on that connection with no transaction of its own.
 * Metadata and settings writes share one upsert helper. A snapshot is inserted at most once per
 * observation time, and the newest stored time is then recorded as the last success.
 */
#include "db/settings_store.h"

#include <string>

#include "db/connection.h"
#include "db/sqlite.h"

namespace zorvane::db {
namespace {

// The metadata and settings tables are both key-value rows; a new value replaces the old.
constexpr const char* kUpsertMetadata =
    "INSERT INTO metadata (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kUpsertSettings =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Prepares the given upsert afresh on each call and binds the key as ?1 and the value as ?2; run()
// steps until done, so a failing bind or step answers its error.
Status upsert_key_value(Connection& connection, const char* upsert_sql, std::string_view key,
                        std::string_view value) {
  ZV_ASSIGN_OR_RETURN(Statement upsert, connection.prepare(upsert_sql));
  ZV_RETURN_IF_ERROR(upsert.bind_text(1, key));
  ZV_RETURN_IF_ERROR(upsert.bind_text(2, value));
  return upsert.run();
}

}  // namespace

Status set_metadata(const Database& database, std::string_view key, std::string_view value) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return write_metadata(connection, key, value);
}

Status write_metadata(Connection& connection, std::string_view key, std::string_view value) {
  return upsert_key_value(connection, kUpsertMetadata, key, value);
}

Result<bool> history_rebuild_required(const Database& database, std::string_view current_version) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return history_rebuild_required(connection, current_version);
}

Result<bool> history_rebuild_required(Connection& connection, std::string_view current_version) {
  {
    // The EXISTS statement sits in its own block so it is finalised before the metadata select is
    // prepared; an empty ledger answers false here and the marker is never read.
    ZV_ASSIGN_OR_RETURN(Statement exists,
                        connection.prepare("SELECT EXISTS(SELECT 1 FROM receipts LIMIT 1)"));
    ZV_ASSIGN_OR_RETURN(bool row, exists.step());
    if (!row) return make_error(kQueryReturnedNoRows);
    ZV_ASSIGN_OR_RETURN(int64_t any, exists.int64(0));
    if (any == 0) return false;
  }
  ZV_ASSIGN_OR_RETURN(Statement select,
                      connection.prepare("SELECT value FROM metadata WHERE key = ?1"));
  ZV_RETURN_IF_ERROR(select.bind_text(1, kReceiptParserVersionKey));
  ZV_ASSIGN_OR_RETURN(bool row, select.step());
  // A ledger with receipts but no marker row counts as needing a rebuild.
  if (!row) return true;
  ZV_ASSIGN_OR_RETURN(std::string stored, select.text(0));
  // Compared as exact bytes: a stored "4" against a current "4 " or "04" still answers true.
  return stored != current_version;
}

Status store_app_settings(const Database& database, const records::AppSettings& settings) {
  // Serialised whole on each store; the settings row holds one JSON text under kAppSettingsKey,
  // replaced every time.
  std::string json;
  records::serialize_app_settings(settings, json);
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return upsert_key_value(connection, kUpsertSettings, kAppSettingsKey, json);
}

Result<records::AppSettings> load_app_settings(const Database& database) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return load_app_settings(connection);
}

Result<records::AppSettings> load_app_settings(Connection& connection) {
  ZV_ASSIGN_OR_RETURN(Statement select,
                      connection.prepare("SELECT value FROM settings WHERE key = ?1"));
  ZV_RETURN_IF_ERROR(select.bind_text(1, kAppSettingsKey));
  ZV_ASSIGN_OR_RETURN(bool row, select.step());
  if (!row) return records::default_app_settings();
  ZV_ASSIGN_OR_RETURN(std::string stored, select.text(0));
  return records::deserialize_app_settings(stored);
}

namespace {

// Stores the snapshot on `connection`; answers the newest stored time when it is the
// snapshot's, else none.
Result<std::optional<std::string>> insert_usage_snapshot(Connection& connection,
                                                         const records::UsageSnapshot& snapshot) {
  std::string json;
  records::serialize_usage_snapshot(snapshot, json);
  {
    // OR IGNORE skips a row a constraint rejects without an error, so the call goes on to the
    // newest-time check whether or not the row went in.
    ZV_ASSIGN_OR_RETURN(Statement insert,
                        connection.prepare("INSERT OR IGNORE INTO usage_snapshots "
                                           "(observed_at, payload_json) VALUES (?1, ?2)"));
    ZV_RETURN_IF_ERROR(insert.bind_text(1, snapshot.observed_at));
    ZV_RETURN_IF_ERROR(insert.bind_text(2, json));
    ZV_RETURN_IF_ERROR(insert.run());
  }
  // Run after the insert on the same connection, so a row just inserted is among those compared.
  ZV_ASSIGN_OR_RETURN(Statement newest,
                      connection.prepare("SELECT observed_at FROM usage_snapshots "
                                         "ORDER BY observed_at DESC LIMIT 1"));
  ZV_ASSIGN_OR_RETURN(bool row, newest.step());
  if (!row) return make_error(kQueryReturnedNoRows);
  ZV_ASSIGN_OR_RETURN(std::string newest_time, newest.text(0));
  // Example: storing time T1 when a later T2 is already stored reads T2 here, so the answer is
  // none and last_success_at is left alone; storing a time equal to the newest stored one answers
  // that time, even when the insert was ignored.
  if (newest_time != snapshot.observed_at) return std::optional<std::string>();
  return std::optional<std::string>(std::move(newest_time));
}

}  // namespace

Result<bool> record_usage_snapshot(const Database& database,
                                   const records::UsageSnapshot& snapshot) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  ZV_ASSIGN_OR_RETURN(std::optional<std::string> newest,
                      insert_usage_snapshot(connection, snapshot));
  if (!newest) return false;
  // A second connection while the first is still open, as set_metadata always opens its own.
  ZV_RETURN_IF_ERROR(set_metadata(database, kLastSuccessAtKey, *newest));
  return true;
}

Result<bool> record_usage_snapshot(Connection& connection, const records::UsageSnapshot& snapshot) {
  ZV_ASSIGN_OR_RETURN(std::optional<std::string> newest,
                      insert_usage_snapshot(connection, snapshot));
  if (!newest) return false;
  // Unlike the Database form, both writes go through the caller's connection, so they share any
  // transaction it holds.
  ZV_RETURN_IF_ERROR(write_metadata(connection, kLastSuccessAtKey, *newest));
  return true;
}

Result<std::optional<records::UsageSnapshot>> latest_app_server_snapshot(const Database& database) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return latest_app_server_snapshot(connection);
}

Result<std::optional<records::UsageSnapshot>> latest_app_server_snapshot(Connection& connection) {
  ZV_ASSIGN_OR_RETURN(Statement select,
                      connection.prepare("SELECT payload_json FROM usage_snapshots "
                                         "ORDER BY observed_at DESC"));
  // Walks the snapshots newest first and stops at the first matching source; every payload met
  // before a match is deserialised whole, since the source is read from inside the JSON.
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, select.step());
    if (!row) return std::optional<records::UsageSnapshot>();
    ZV_ASSIGN_OR_RETURN(std::string payload, select.text(0));
    ZV_ASSIGN_OR_RETURN(records::UsageSnapshot snapshot,
                        records::deserialize_usage_snapshot(payload));
    if (snapshot.source == records::kAppServerSource) {
      return std::optional<records::UsageSnapshot>(std::move(snapshot));
    }
  }
}

}  // namespace zorvane::db
