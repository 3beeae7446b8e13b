/*
 * Builds what the taskbar strip draws. The settings and the newest app-server usage snapshot come
 * either straight from a Database or through a MonitorLedger, and assemble then decides whether
 * the quota counts as live. MonitorLedger caches both reads under mu_ and drops the cache whenever
 * its watch fails or reports a change, which is why read and settings both go through look first.
 * serialize_monitor_data writes the result as one JSON object.
 */
#include "taskbar/monitor_data.h"

#include "db/settings_store.h"
#include "records/codex_config.h"
#include "util/json_write.h"

namespace zorvane::taskbar {

bool is_snapshot_recent(rfc3339::Nanos observed_at, rfc3339::Nanos now) {
  // duration_cast truncates toward zero: −0.3 s is 0 s old, −1.3 s is −1 s.
  int64_t age = std::chrono::duration_cast<std::chrono::seconds>(now - observed_at).count();
  // With kSnapshotFreshSeconds at 150, a snapshot 149.9 s old (age 149) is recent and one 150.0 s
  // old is not.
  return age >= 0 && age < kSnapshotFreshSeconds;
}

bool is_snapshot_recent(rfc3339::Nanos observed_at) {
  return is_snapshot_recent(observed_at, rfc3339::now());
}

MonitorLedger::MonitorLedger(std::filesystem::path ledger_path) : watch_(std::move(ledger_path)) {}

Result<db::Connection*> MonitorLedger::look() {
  Result<db::LedgerWatch::Look> look = watch_.look();
  // A failed look also clears the cache, so nothing read earlier is served after the ledger could
  // not be checked.
  if (!look.ok() || look->changed) {
    settings_.reset();
    snapshot_.reset();
  }
  if (!look.ok()) return look.error();
  return look->connection;
}

Result<records::AppSettings> MonitorLedger::settings_on(db::Connection& connection) {
  // A failed load returns before settings_ is set, so the next call reads again.
  if (!settings_) {
    ZV_ASSIGN_OR_RETURN(records::AppSettings read, db::load_app_settings(connection));
    settings_ = std::move(read);
  }
  return *settings_;
}

Result<records::AppSettings> MonitorLedger::settings() {
  std::lock_guard lock(mu_);
  ZV_ASSIGN_OR_RETURN(db::Connection * connection, look());
  return settings_on(*connection);
}

Result<MonitorLedger::Rows> MonitorLedger::read() {
  std::lock_guard lock(mu_);
  ZV_ASSIGN_OR_RETURN(db::Connection * connection, look());
  // The settings come first, so read fails with their error before the snapshot is tried, and
  // settings_ is filled before it is dereferenced below.
  ZV_RETURN_IF_ERROR(settings_on(*connection));
  // The outer optional says whether the snapshot was read; the inner one holds the ledger's
  // answer, so an empty ledger is cached as well.
  if (!snapshot_) {
    ZV_ASSIGN_OR_RETURN(std::optional<records::UsageSnapshot> read,
                        db::latest_app_server_snapshot(*connection));
    snapshot_ = std::move(read);
  }
  return Rows{*settings_, *snapshot_};
}

namespace {

MonitorData assemble(records::AppSettings settings, std::optional<records::UsageSnapshot> snapshot,
                     bool live_quota_ok, performance::PerformanceSnapshot performance) {
  MonitorData data;
  // The Codex config is read only when it can decide something: the strip asks every second.
  if (live_quota_ok && snapshot &&
      records::determine_usage_mode(snapshot, records::read_model_provider()) ==
          records::UsageMode::kSubscription) {
    // A snapshot whose observed_at does not parse leaves available false, just as a failed outer
    // test does.
    if (std::optional<rfc3339::Timestamp> observed = rfc3339::parse(snapshot->observed_at)) {
      data.available = is_snapshot_recent(observed->utc);
    }
  }
  data.usage = std::move(snapshot);
  data.appearance = settings.appearance;
  data.allow_dragging = settings.taskbar_monitor_allow_dragging;
  data.vertical = false;
  data.performance_monitor_enabled = settings.performance_monitor_enabled;
  data.performance_metrics = settings.performance_metrics;
  data.performance = std::move(performance);
  return data;
}

}  // namespace

Result<MonitorData> build_monitor_data(const db::Database& database, bool live_quota_ok,
                                       performance::PerformanceSnapshot performance) {
  ZV_ASSIGN_OR_RETURN(records::AppSettings settings, db::load_app_settings(database));
  ZV_ASSIGN_OR_RETURN(std::optional<records::UsageSnapshot> snapshot,
                      db::latest_app_server_snapshot(database));
  return assemble(std::move(settings), std::move(snapshot), live_quota_ok, std::move(performance));
}

Result<MonitorData> build_monitor_data(MonitorLedger& ledger, bool live_quota_ok,
                                       performance::PerformanceSnapshot performance) {
  ZV_ASSIGN_OR_RETURN(MonitorLedger::Rows rows, ledger.read());
  return assemble(std::move(rows.settings), std::move(rows.snapshot), live_quota_ok,
                  std::move(performance));
}

void serialize_monitor_data(const MonitorData& data, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.key("usage");
  // A missing snapshot is written as JSON null; every other field is always present.
  if (data.usage) {
    w.value_by([&](std::string& o) { records::serialize_usage_snapshot(*data.usage, o); });
  } else {
    w.null();
  }
  w.field("available", data.available);
  w.field("appearance", data.appearance);
  w.field("allowDragging", data.allow_dragging);
  w.field("vertical", data.vertical);
  w.field("performanceMonitorEnabled", data.performance_monitor_enabled);
  w.key("performanceMetrics").value_by([&](std::string& o) {
    records::serialize_performance_metrics(data.performance_metrics, o);
  });
  w.key("performance").value_by([&](std::string& o) {
    performance::serialize_performance_snapshot(data.performance, o);
  });
  w.end_object();
}

}  // namespace zorvane::taskbar
