/*
 * Tests build_monitor_data, which gathers the taskbar monitor's latest usage snapshot, its
 * availability, the monitor settings and a performance sample from the ledger, and
 * serialize_monitor_data, which writes the result as JSON. A snapshot makes the monitor available
 * only when all of these hold: the last query was live, the configured model provider is absent or
 * OpenAI (capitals accepted), its window has a known length, and is_snapshot_recent accepts its
 * age. Store errors pass through with the store's own text. MonitorLedger answers from the file
 * what a fresh read would. The driver's monitor-data command prints the same data.
 */
#include "taskbar/monitor_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "db/database.h"
#include "db/settings_store.h"
#include "testing/testing.h"
#include "util/rfc3339.h"

namespace zorvane::taskbar {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A ledger in a temporary folder, and a Codex home whose config.toml the test controls.
class Ledger {
 public:
  // Opens the ledger file under the temporary folder's data directory; on failure the error is
  // reported and database_ stays empty.
  Ledger() {
    auto opened = db::open_database(dir_ / "data" / db::kLedgerFileName);
    EXPECT_TRUE(opened.ok()) << opened.error().message;
    if (opened.ok()) database_.emplace(std::move(opened).value());
  }
  const db::Database& database() const { return *database_; }
  std::filesystem::path data_dir() const { return dir_ / "data"; }
  std::filesystem::path codex_home() const { return dir_ / "codex"; }

  // Writes config.toml in the Codex home with the given line first, ahead of a table header, so
  // the line is a top-level key.
  void set_provider(const std::string& line) {
    testing::write_file(codex_home() / "config.toml", line + "\n[profiles.x]\n");
  }
  // Records an app-server snapshot observed at the given time, formatted to whole seconds in UTC,
  // whose primary window has the given length in minutes.
  void store_snapshot(rfc3339::Nanos observed, int64_t window_minutes = 300) {
    records::UsageSnapshot s;
    s.observed_at = rfc3339::format_utc_seconds_z(observed);
    s.source = "app-server";
    s.limit_id = "codex";
    s.primary = records::UsageWindow{"primary", 37.0, 63.0, window_minutes, 1797408181};
    auto stored = db::record_usage_snapshot(database(), s);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
  }
  // Runs SQL through a SQLite connection of its own, as another process would, bypassing the store
  // and database_.
  void exec(const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir() / db::kLedgerFileName).c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }

 private:
  testing::TempDir dir_;
  // CODEX_HOME points into the temporary folder for the Ledger's lifetime. dir_ is declared first
  // so the folder exists before this member uses it, and database_ last so it is closed first.
  testing::ScopedEnv codex_home_{"CODEX_HOME", (dir_ / "codex").string()};
  std::optional<db::Database> database_;
};

// A snapshot is recent when its age, in whole seconds truncated toward zero, is from 0 to 149. So
// 149.999 s gives 149 and is recent, while 150 s is not. −0.999 s truncates to 0 and counts, but
// −1 s and −1.3 s give −1 and do not.
TEST(SnapshotRecent, WholeSecondsTruncatedTowardZero) {
  rfc3339::Nanos now(seconds(1797404552));
  struct Case {
    std::chrono::nanoseconds age;
    bool recent;
  } cases[] = {
      {seconds(0), true},         {seconds(149), true},         {milliseconds(149999), true},
      {seconds(150), false},      {seconds(10000), false},      {milliseconds(-500), true},
      {milliseconds(-999), true}, {milliseconds(-1000), false}, {milliseconds(-1300), false},
      {seconds(-2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_snapshot_recent(now - c.age, now), c.recent) << c.age.count() << " ns";
  }
}

TEST(MonitorData, NothingStoredGivesTheDefaults) {
  Ledger ledger;
  // Even a live query gives available false and usage null when neither a snapshot nor settings
  // are stored.
  Result<MonitorData> data = build_monitor_data(ledger.database(), true, {});
  ASSERT_TRUE(data.ok()) << data.error().message;
  std::string json;
  serialize_monitor_data(*data, json);
  EXPECT_EQ(json,
            "{\"usage\":null,\"available\":false,\"appearance\":\"modern\","
            "\"allowDragging\":false,\"vertical\":false,\"performanceMonitorEnabled\":true,"
            "\"performanceMetrics\":{\"cpu\":true,\"memory\":true,\"disk\":true,"
            "\"network\":true},\"performance\":{\"sampledAt\":null,\"cpuPercent\":null,"
            "\"memoryPercent\":null,\"diskPercent\":null,\"uploadBytesPerSecond\":null,"
            "\"downloadBytesPerSecond\":null,\"errors\":{}}}");
}

TEST(MonitorData, AvailableOnlyForALiveRecentSubscriptionSnapshot) {
  struct Case {
    const char* what;
    std::chrono::seconds age;
    int64_t window_minutes;
    bool live;
    std::optional<std::string> provider_line;
    bool available;
  } cases[] = {
      {"fresh, live, no provider", seconds(10), 300, true, std::nullopt, true},
      {"fresh but the last query failed", seconds(10), 300, false, std::nullopt, false},
      {"another provider", seconds(10), 300, true, "model_provider = \"azure\"", false},
      {"OpenAI in capitals", seconds(10), 300, true, "model_provider = \"OpenAI\"", true},
      {"no window of known length", seconds(10), 0, true, std::nullopt, false},
      {"older than 150 s", seconds(200), 300, true, std::nullopt, false},
      {"dated in the future", seconds(-5), 300, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Ledger ledger;  // a fresh ledger and Codex home per case
    if (c.provider_line) ledger.set_provider(*c.provider_line);
    // Each snapshot is observed its age before now, so a negative age dates it in the future.
    ledger.store_snapshot(rfc3339::now() - c.age, c.window_minutes);
    Result<MonitorData> data = build_monitor_data(ledger.database(), c.live, {});
    ASSERT_TRUE(data.ok()) << data.error().message;
    EXPECT_EQ(data->available, c.available) << c.what;
    ASSERT_TRUE(data->usage.has_value()) << c.what;  // shown even when not available
    EXPECT_EQ(data->usage->primary->window_minutes, c.window_minutes);
    EXPECT_FALSE(data->vertical);
  }
}

TEST(MonitorData, CarriesTheMonitorSettingsAndTheSample) {
  Ledger ledger;
  records::AppSettings settings;
  settings.appearance = "liquid";
  settings.allow_dragging = true;  // the main window's: not the monitor's
  settings.taskbar_monitor_allow_dragging = false;
  settings.performance_monitor_enabled = false;
  settings.performance_metrics.disk = false;
  ASSERT_TRUE(db::store_app_settings(ledger.database(), settings).ok());
  performance::PerformanceSnapshot sample;
  sample.cpu_percent = 12.5;
  sample.errors["disk"] = "磁盘读数无效";
  Result<MonitorData> data = build_monitor_data(ledger.database(), false, sample);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->appearance, "liquid");
  // allow_dragging is taken from taskbar_monitor_allow_dragging, so the main window's true is
  // ignored.
  EXPECT_FALSE(data->allow_dragging);
  EXPECT_FALSE(data->performance_monitor_enabled);
  EXPECT_FALSE(data->performance_metrics.disk);
  // The sample comes back unchanged, its per-metric errors included.
  EXPECT_EQ(data->performance, sample);

  settings.taskbar_monitor_allow_dragging = true;
  ASSERT_TRUE(db::store_app_settings(ledger.database(), settings).ok());
  EXPECT_TRUE(build_monitor_data(ledger.database(), false, {})->allow_dragging);
}

TEST(MonitorData, StoreFailuresAreTheStoresTexts) {
  Ledger ledger;
  // A number where appearance expects text makes the stored settings unreadable.
  ledger.exec(
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_settings', '{\"appearance\":5}')");
  Result<records::AppSettings> expected = db::load_app_settings(ledger.database());
  ASSERT_FALSE(expected.ok());
  Result<MonitorData> data = build_monitor_data(ledger.database(), true, {});
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message, expected.error().message);

  ledger.exec("DELETE FROM settings");
  ledger.exec(
      "INSERT INTO usage_snapshots (observed_at, payload_json) VALUES "
      "('2099-01-01T00:00:00Z', '{\"source\":\"app-server\"}')");
  Result<std::optional<records::UsageSnapshot>> snapshot =
      db::latest_app_server_snapshot(ledger.database());
  // If the store accepts a payload holding only a source, there is no store failure to compare, so
  // the rest is skipped.
  if (snapshot.ok()) GTEST_SKIP() << "the store skips unreadable payloads";
  data = build_monitor_data(ledger.database(), true, {});
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message, snapshot.error().message);
}

// The kept rows answer what a fresh read gives after every kind of change: through the store,
// by another connection's own SQL, a row that no longer reads (and reads again), and a ledger
// file replaced under the same name.
TEST(MonitorLedger, AnswersWhatAFreshReadGivesAfterEveryChange) {
  Ledger ledger;
  // kept reads the same file by path, apart from the ledger's own connection used for the fresh
  // reads.
  MonitorLedger kept(ledger.data_dir() / db::kLedgerFileName);
  auto same_as_fresh = [&](const char* step) {
    Result<MonitorData> fresh = build_monitor_data(ledger.database(), true, {});
    Result<MonitorData> answer = build_monitor_data(kept, true, {});
    ASSERT_EQ(answer.ok(), fresh.ok()) << step;
    if (!fresh.ok()) {
      EXPECT_EQ(answer.error().message, fresh.error().message) << step;
      return;
    }
    std::string a, f;
    serialize_monitor_data(*answer, a);
    serialize_monitor_data(*fresh, f);
    EXPECT_EQ(a, f) << step;
  };
  same_as_fresh("nothing stored");
  same_as_fresh("asked again");

  records::AppSettings settings;
  settings.appearance = "retro";
  ASSERT_TRUE(db::store_app_settings(ledger.database(), settings).ok());
  same_as_fresh("settings stored");
  EXPECT_EQ(kept.settings()->appearance, "retro");

  ledger.store_snapshot(rfc3339::now() - seconds(5));
  same_as_fresh("snapshot stored");
  EXPECT_TRUE(build_monitor_data(kept, true, {})->available);

  ledger.exec("UPDATE settings SET value = '{\"appearance\":\"liquid\"}'");
  same_as_fresh("settings changed by another connection");
  EXPECT_EQ(build_monitor_data(kept, true, {})->appearance, "liquid");

  // An unreadable row must give the store's error, and again on a second ask, then valid data once
  // the row is fixed.
  ledger.exec("UPDATE settings SET value = '{\"appearance\":5}'");
  same_as_fresh("settings no longer read");
  same_as_fresh("still not");
  ledger.exec("UPDATE settings SET value = '{\"appearance\":\"modern\"}'");
  same_as_fresh("settings read again");

  // Another ledger put in place of the file: its rows, not the old file's.
  const std::filesystem::path file = ledger.data_dir() / db::kLedgerFileName;
  testing::TempDir other_dir;
  auto other = db::open_database(other_dir.path() / db::kLedgerFileName);
  ASSERT_TRUE(other.ok());
  settings.appearance = "liquid";
  settings.taskbar_monitor_allow_dragging = true;
  ASSERT_TRUE(db::store_app_settings(*other, settings).ok());
  // The old file's write-ahead log and shared-memory files are removed so that none of them is
  // left beside the file moved into its name.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
  std::filesystem::rename(other_dir.path() / db::kLedgerFileName, file);
  same_as_fresh("ledger replaced");
  EXPECT_TRUE(build_monitor_data(kept, true, {})->allow_dragging);
  // The replacement ledger has settings but no snapshots, so usage is gone.
  EXPECT_FALSE(build_monitor_data(kept, true, {})->usage.has_value());
}

// Runs the driver as a separate process with CODEX_HOME set. Whether the fresh snapshot is
// available depends on --live alone. Without --data the command exits 1 with a usage message.
TEST(MonitorData, DriverPrintsTheMonitorData) {
  Ledger ledger;
  ledger.store_snapshot(rfc3339::now() - seconds(5));
  std::vector<std::string> env = {"CODEX_HOME=" + ledger.codex_home().string()};
  testing::ProcessResult live = testing::run_driver(
      {"monitor-data", "--data", ledger.data_dir().string(), "--live"}, "", env);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_NE(live.out.find("\"available\":true,\"appearance\":\"modern\""), std::string::npos)
      << live.out;
  testing::ProcessResult idle =
      testing::run_driver({"monitor-data", "--data", ledger.data_dir().string()}, "", env);
  ASSERT_EQ(idle.exit_code, 0) << idle.err;
  EXPECT_NE(idle.out.find("\"available\":false"), std::string::npos) << idle.out;
  // Without --live the usage is still printed, and it comes first in the object.
  EXPECT_EQ(idle.out.rfind("{\"usage\":{\"observedAt\":", 0), 0u) << idle.out;

  testing::ProcessResult missing = testing::run_driver({"monitor-data"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "--data DIR is required\n");
}

}  // namespace
}  // namespace zorvane::taskbar
