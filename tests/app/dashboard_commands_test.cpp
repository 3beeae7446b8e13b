/*
 * Drives the get_dashboard and get_monitor_data commands through AppHarness and checks their
 * answers together with what they leave behind: the stored snapshot, the tray texts, the live
 * quota flag and the "usage-updated" events. Each test manages a fresh harness state, sets the
 * quota source with set_quota and calls commands by name; quota_calls and a blocking quota source
 * count how often the quota is asked. The cases cover an empty ledger, a live quota, a failing
 * query with and without a stored snapshot, the provider in config.toml, a damaged settings row,
 * concurrent calls sharing one query, and stale performance samples.
 */
#include "app/dashboard_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_testing.h"
#include "db/ledger_testing.h"
#include "db/settings_store.h"
#include "testing/sleeping_threads.h"
#include "testing/testing.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;
using testing::live_snapshot;
using testing::parsed;

// "<missing>" keeps an absent key apart from a member that is JSON null, which dumps as "null".
std::string field(const json::Value& v, std::string_view key) {
  const json::Value* f = v.find(key);
  return f == nullptr ? "<missing>" : f->dump();
}

// The provider is quoted as given, unescaped, and an empty [profiles] table follows it.
void write_provider(const AppHarness& h, const std::string& provider) {
  zorvane::testing::write_file(h.codex_home() / "config.toml",
                               "model_provider = \"" + provider + "\"\n[profiles]\n");
}

TEST(GetDashboard, AnswersEveryKeyInOrderOverAnEmptyLedger) {
  AppHarness h;
  h.manage();
  Answer a = h.call("get_dashboard");
  ASSERT_TRUE(a.ok) << a.json;
  json::Value d = parsed(a);
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.members()) keys.push_back(key);
  // Keys are collected in members() order, so this checks their order as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"usage", "usageMode", "summary", "dailyUsage",
                                            "recentReceipts", "settings", "sourceStatus",
                                            "lastSuccessAt", "usageError", "activeTaskCount",
                                            "importProgress", "historyRebuildRequired"}));
  // The daily series has seven entries even with no receipts at all.
  EXPECT_EQ(d.find("dailyUsage")->items().size(), 7u);
  EXPECT_EQ(field(d, "recentReceipts"), "[]");
  EXPECT_EQ(field(d, "activeTaskCount"), "0");
  EXPECT_EQ(field(d, "importProgress"), "null");
  EXPECT_EQ(field(d, "historyRebuildRequired"), "false");
}

TEST(GetDashboard, LiveQuotaIsStoredShownAndTrusted) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  const records::UsageSnapshot live = live_snapshot(73.6, 1717545600);
  h.set_quota([live] { return Result<records::UsageSnapshot>(live); });
  json::Value d = parsed(h.call("get_dashboard"));
  std::string usage;
  records::serialize_usage_snapshot(live, usage);
  EXPECT_EQ(field(d, "usage"), usage);
  EXPECT_EQ(field(d, "usageMode"), "\"subscription\"");
  EXPECT_EQ(field(d, "sourceStatus"), "\"connected\"");
  EXPECT_EQ(field(d, "lastSuccessAt"), "\"" + live.observed_at + "\"");
  EXPECT_EQ(field(d, "usageError"), "null");
  EXPECT_TRUE(state->live_quota_ok.load());
  EXPECT_EQ(db::latest_app_server_snapshot(state->database).value(), live);
  std::vector<shell::TrayItem> tray = h.tray_items();
  ASSERT_EQ(tray.size(), 6u);
  // The remaining percentage 73.6 shows in the tray as 74%.
  EXPECT_EQ(tray[0].text, "额度剩余：74%");
  EXPECT_EQ(tray[1].text, format_tray_quota_texts(live).reset);
}

// The strip polls on "usage-updated": it follows each live snapshot that is the newest stored,
// never an older one or a failed query.
TEST(GetDashboard, TheNewestLiveSnapshotIsAnnounced) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  auto usage_events = [&h] { return h.desktop().events_named(kUsageUpdatedEvent).size(); };
  records::UsageSnapshot live = live_snapshot();
  h.set_quota([&live] { return Result<records::UsageSnapshot>(live); });
  ASSERT_TRUE(h.call("get_dashboard").ok);
  ASSERT_EQ(usage_events(), 1u);
  // The event carries no payload; it only signals that the newest snapshot changed.
  EXPECT_EQ(h.desktop().events_named(kUsageUpdatedEvent)[0].payload_json, "null");

  // `live` is captured by reference, so the next query returns this older observation, which is
  // not the newest stored and so is not announced.
  live.observed_at = "2020-01-01T00:00:00Z";
  ASSERT_TRUE(h.call("get_dashboard").ok);
  EXPECT_EQ(usage_events(), 1u);

  h.set_quota([] { return Result<records::UsageSnapshot>(make_error("Codex 实时额度查询超时")); });
  ASSERT_TRUE(h.call("get_dashboard").ok);
  EXPECT_EQ(usage_events(), 1u);
}

TEST(GetDashboard, FailedQueryFallsBackToTheStoredSnapshot) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  h.set_quota([] { return Result<records::UsageSnapshot>(make_error("Codex 实时额度查询超时")); });
  // Nothing stored yet.
  json::Value none = parsed(h.call("get_dashboard"));
  EXPECT_EQ(field(none, "usage"), "null");
  EXPECT_EQ(field(none, "lastSuccessAt"), "null");
  EXPECT_EQ(field(none, "sourceStatus"), "\"error\"");
  EXPECT_EQ(field(none, "usageError"), "\"Codex 实时额度查询超时\"");
  // With the query failing and no snapshot stored, the mode is "unknown".
  EXPECT_EQ(field(none, "usageMode"), "\"unknown\"");
  EXPECT_EQ(h.tray_items()[0].text, "额度剩余：--%");
  EXPECT_EQ(h.tray_items()[1].text, "重置日期：--");

  // A stored snapshot is shown, but the live flag stays off.
  const records::UsageSnapshot stored = live_snapshot(40);
  ASSERT_TRUE(db::record_usage_snapshot(state->database, stored).ok());
  // Setting the flag by hand shows that a failed query clears it even when a stored snapshot is
  // shown.
  state->live_quota_ok = true;
  json::Value old = parsed(h.call("get_dashboard"));
  EXPECT_EQ(field(old, "lastSuccessAt"), "\"" + stored.observed_at + "\"");
  EXPECT_EQ(field(old, "sourceStatus"), "\"error\"");
  EXPECT_FALSE(state->live_quota_ok.load());
  EXPECT_EQ(h.tray_items()[0].text, "额度剩余：40%");
}

TEST(GetDashboard, ProviderDecidesWhetherTheQuotaIsAsked) {
  struct Case {
    const char* provider;  // nullptr: no config.toml
    bool asks;
  };
  // The provider is matched without regard to case, and a missing config.toml counts as asking.
  for (const Case c : {Case{nullptr, true}, Case{"openai", true}, Case{"OpenAI", true},
                       Case{"OPENAI", true}, Case{"azure", false}}) {
    AppHarness h;
    std::shared_ptr<AppState> state = h.manage();
    if (c.provider != nullptr) write_provider(h, c.provider);
    h.set_quota([] { return Result<records::UsageSnapshot>(live_snapshot()); });
    json::Value d = parsed(h.call("get_dashboard"));
    const std::string what = c.provider ? c.provider : "(none)";
    EXPECT_EQ(h.quota_calls(), c.asks ? 1 : 0) << what;
    if (!c.asks) {
      EXPECT_EQ(field(d, "usage"), "null") << what;
      EXPECT_EQ(field(d, "sourceStatus"), "\"connected\"") << what;
      EXPECT_EQ(field(d, "usageError"), "null") << what;
      EXPECT_EQ(field(d, "usageMode"), "\"thirdParty\"") << what;
      EXPECT_FALSE(state->live_quota_ok.load()) << what;
      EXPECT_EQ(h.tray_items()[0].text, "额度剩余：--%") << what;
    }
  }
}

TEST(GetDashboard, UnreadableSettingsRejectAfterTheQuotaWasStored) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  // The settings row written by hand, as a damaged ledger may hold it.
  db::ledger_test::exec_sql(h.ledger_path(),
                            "INSERT INTO settings (key, value) VALUES ('app_settings', "
                            "'{\"soundEnabled\":true,\"soundEnabled\":false}')");
  const records::UsageSnapshot live = live_snapshot(12.5);
  h.set_quota([live] { return Result<records::UsageSnapshot>(live); });
  Answer a = h.call("get_dashboard");
  EXPECT_FALSE(a.ok);
  // The settings fail to read only after the live quota was stored and shown in the tray, so the
  // rejection leaves both in place.
  EXPECT_EQ(a.json, "duplicate field `soundEnabled` at line 1 column 35");
  EXPECT_EQ(db::latest_app_server_snapshot(state->database).value(), live);
  EXPECT_EQ(h.tray_items()[0].text, "额度剩余：12%");
}

TEST(GetDashboard, ConcurrentCallsShareOneQuery) {
  AppHarness h;
  h.manage();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  h.set_quota([&started, released] {
    ++started;
    released.wait();
    return Result<records::UsageSnapshot>(live_snapshot());
  });
  auto first = std::async(std::launch::async, [&] { return h.call("get_dashboard"); });
  while (started.load() == 0) std::this_thread::yield();
  // The second call starts only once the first call's query is running, so it has to find that
  // query in flight.
  auto second = std::async(std::launch::async, [&] { return h.call("get_dashboard"); });
  // Once nothing runs any more, the second call waits: for the held query, or in a query of
  // its own.
  EXPECT_TRUE(zorvane::testing::wait_until_other_threads_sleep(std::chrono::seconds(30)));
  // A single start means the second call joined the held query rather than starting its own.
  EXPECT_EQ(started.load(), 1);
  release.set_value();
  json::Value a = parsed(first.get());
  json::Value b = parsed(second.get());
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(field(a, "usage"), field(b, "usage"));
  // Once it has ended, the next dashboard asks again.
  h.call("get_dashboard");
  // Sharing lasts only while a query runs: once it has ended, a new call starts another.
  EXPECT_EQ(started.load(), 2);
}

TEST(GetMonitorData, JoinsTheLiveFlagAndARecentSample) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  {
    std::lock_guard<std::mutex> lock(state->performance->mu);
    state->performance->sample.cpu_percent = 12.5;
    // A sample stamped now counts as recent and its CPU figure is shown.
    state->performance->sample_instant = std::chrono::steady_clock::now();
  }
  json::Value m = parsed(h.call("get_monitor_data"));
  EXPECT_EQ(field(m, "usage"), "null");
  EXPECT_EQ(field(m, "available"), "false");
  EXPECT_EQ(field(*m.find("performance"), "cpuPercent"), "12.5");
  {
    std::lock_guard<std::mutex> lock(state->performance->mu);
    // A sample three seconds old is no longer recent, so its CPU figure is answered as null.
    state->performance->sample_instant = std::chrono::steady_clock::now() - std::chrono::seconds(3);
  }
  json::Value stale = parsed(h.call("get_monitor_data"));
  EXPECT_EQ(field(*stale.find("performance"), "cpuPercent"), "null");

  // A fresh live quota makes the monitor available.
  h.set_quota([] { return Result<records::UsageSnapshot>(live_snapshot()); });
  ASSERT_TRUE(h.call("get_dashboard").ok);
  EXPECT_EQ(field(parsed(h.call("get_monitor_data")), "available"), "true");
}

}  // namespace
}  // namespace zorvane::app
