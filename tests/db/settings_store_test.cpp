/*
 * Exercises the settings store on a LedgerTest ledger: metadata writes, the receipt-parser rebuild
 * marker, the app settings record and usage snapshots. Each test calls the store through db(),
 * then seeds or inspects the tables directly through ledger() with exec_sql, query_column and
 * query_int. Results are therefore checked as stored rows, not only through the store's own
 * readers.
 */
#include "db/settings_store.h"

#include <gtest/gtest.h>

#include "db/ledger_testing.h"

namespace zorvane::db {
namespace {

using ledger_test::exec_sql;
using ledger_test::LedgerTest;
using ledger_test::make_receipt;
using ledger_test::query_column;
using ledger_test::query_int;

class SettingsStoreTest : public LedgerTest {};

TEST_F(SettingsStoreTest, RebuildMarkerStates) {
  struct Case {
    const char* name;
    bool receipts;
    std::optional<std::string> stored;
    bool expected;
  };
  // A rebuild is required only when receipts exist and the stored marker differs from the current
  // version. An empty ledger never needs one, and "4 " or "4.0" count as different from "4", so
  // the marker is compared as exact text.
  const Case cases[] = {
      {"empty ledger, no marker", false, std::nullopt, false},
      {"empty ledger, other marker", false, "3", false},
      {"receipts, no marker", true, std::nullopt, true},
      {"receipts, current marker", true, "4", false},
      {"receipts, older marker", true, "3", true},
      {"receipts, marker with a space", true, "4 ", true},
      {"receipts, marker written as a float", true, "4.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's ledger persists across loop iterations, so both tables are emptied to keep one
    // case's receipts or marker out of the next.
    exec_sql(ledger(), "DELETE FROM receipts; DELETE FROM metadata;");
    if (c.receipts) store({make_receipt("t1", "2026-01-01T00:00:00Z")});
    if (c.stored) {
      ASSERT_TRUE(set_metadata(db(), kReceiptParserVersionKey, *c.stored).ok());
    }
    Result<bool> required = history_rebuild_required(db(), kReceiptParserVersion);
    ASSERT_TRUE(required.ok()) << required.error().message;
    EXPECT_EQ(*required, c.expected);
  }
}

TEST_F(SettingsStoreTest, MetadataKeepsTheLastValue) {
  ASSERT_TRUE(set_metadata(db(), "k", "one").ok());
  // The second write to the same key replaces the value rather than adding a row, which the
  // single-element column result confirms.
  ASSERT_TRUE(set_metadata(db(), "k", "two").ok());
  EXPECT_EQ(query_column(ledger(), "SELECT value FROM metadata WHERE key = 'k'"),
            std::vector<std::string>{"two"});
}

TEST_F(SettingsStoreTest, SettingsDefaultUntilStoredThenTheStoredRecord) {
  Result<records::AppSettings> fresh = load_app_settings(db());
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  EXPECT_EQ(*fresh, records::default_app_settings());
  // Loading the defaults must not write them: the settings table stays empty until a store.
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM settings"), 0);

  records::AppSettings settings;
  settings.history_scope = "30d";
  settings.taskbar_monitor_position = records::MonitorPosition{-20, 1040};
  settings.performance_metrics.disk = false;
  ASSERT_TRUE(store_app_settings(db(), settings).ok());
  settings.appearance = "liquid";
  ASSERT_TRUE(store_app_settings(db(), settings).ok());
  Result<records::AppSettings> loaded = load_app_settings(db());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(*loaded, settings);
  // The second store replaces the first record whole, so the single row holds both the earlier
  // fields and the later appearance change.
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM settings"), 1);
}

TEST_F(SettingsStoreTest, UnreadableSettingsAreAnErrorNotTheDefaults) {
  exec_sql(ledger(), "INSERT INTO settings (key, value) VALUES ('app_settings', 'not json')");
  Result<records::AppSettings> loaded = load_app_settings(db());
  ASSERT_FALSE(loaded.ok());
  // A stored value that fails to parse surfaces the JSON reader's message instead of falling back
  // to default_app_settings().
  EXPECT_EQ(loaded.error().message, "expected ident at line 1 column 2");
}

records::UsageSnapshot snapshot(std::string observed_at, std::string source = "app-server",
                                std::optional<std::string> plan = "plus") {
  records::UsageSnapshot s;
  s.observed_at = std::move(observed_at);
  s.source = std::move(source);
  s.plan_type = std::move(plan);
  s.primary = records::UsageWindow{"primary", 12.5, 87.5, 300, 1767225600};
  return s;
}

TEST_F(SettingsStoreTest, RecordingSnapshotsAnswersWhetherTheyAreTheNewest) {
  Result<bool> first = record_usage_snapshot(db(), snapshot("2026-01-01T10:00:00Z"));
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_TRUE(*first);
  EXPECT_EQ(query_column(ledger(), "SELECT value FROM metadata WHERE key = 'last_success_at'"),
            std::vector<std::string>{"2026-01-01T10:00:00Z"});

  // The same time again keeps the first payload and still counts as the newest.
  exec_sql(ledger(), "DELETE FROM metadata");
  Result<bool> again =
      record_usage_snapshot(db(), snapshot("2026-01-01T10:00:00Z", "app-server", "pro"));
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(*again);
  EXPECT_EQ(query_column(ledger(), "SELECT value FROM metadata WHERE key = 'last_success_at'"),
            std::vector<std::string>{"2026-01-01T10:00:00Z"});
  // After the metadata was cleared, the equal-time call rewrote last_success_at and returned true,
  // yet the plan is still "plus", so the earlier payload was not overwritten.
  EXPECT_EQ(query_column(ledger(),
                         "SELECT json_extract(payload_json, '$.planType') FROM "
                         "usage_snapshots"),
            std::vector<std::string>{"plus"});

  Result<bool> older = record_usage_snapshot(db(), snapshot("2026-01-01T09:00:00Z"));
  ASSERT_TRUE(older.ok());
  EXPECT_FALSE(*older);
  // There are two rows, not three: the equal-time snapshot added none. The older one is kept even
  // though it returns false and leaves last_success_at alone.
  EXPECT_EQ(query_int(ledger(), "SELECT COUNT(*) FROM usage_snapshots"), 2);
  EXPECT_EQ(query_column(ledger(), "SELECT value FROM metadata WHERE key = 'last_success_at'"),
            std::vector<std::string>{"2026-01-01T10:00:00Z"});
}

TEST_F(SettingsStoreTest, LatestAppServerSnapshotSkipsOtherSources) {
  Result<std::optional<records::UsageSnapshot>> none = latest_app_server_snapshot(db());
  ASSERT_TRUE(none.ok()) << none.error().message;
  EXPECT_FALSE(none->has_value());

  records::UsageSnapshot older = snapshot("2026-01-01T08:00:00Z");
  ASSERT_TRUE(record_usage_snapshot(db(), older).ok());
  ASSERT_TRUE(record_usage_snapshot(db(), snapshot("2026-01-01T09:00:00Z", "manual")).ok());
  // This raw row is newer but lacks a source, so, like the manual one, it is skipped and the 08:00
  // app-server snapshot wins.
  exec_sql(ledger(),
           "INSERT INTO usage_snapshots (observed_at, payload_json) VALUES "
           "('2026-01-01T10:00:00Z', '{\"observedAt\":\"2026-01-01T10:00:00Z\"}')");
  Result<std::optional<records::UsageSnapshot>> latest = latest_app_server_snapshot(db());
  ASSERT_TRUE(latest.ok()) << latest.error().message;
  ASSERT_TRUE(latest->has_value());
  EXPECT_EQ(**latest, older);
}

TEST_F(SettingsStoreTest, UnreadableNewerSnapshotFailsTheRead) {
  ASSERT_TRUE(record_usage_snapshot(db(), snapshot("2026-01-01T08:00:00Z")).ok());
  exec_sql(ledger(),
           "INSERT INTO usage_snapshots (observed_at, payload_json) VALUES "
           "('2026-01-01T10:00:00Z', '{\"source\":\"app-server\"}')");
  Result<std::optional<records::UsageSnapshot>> latest = latest_app_server_snapshot(db());
  ASSERT_FALSE(latest.ok());
  // A newer app-server row that fails to decode fails the whole read instead of yielding the 08:00
  // one. Column 23 is the closing brace of the 23-character payload.
  EXPECT_EQ(latest.error().message, "missing field `observedAt` at line 1 column 23");
}

}  // namespace
}  // namespace zorvane::db
