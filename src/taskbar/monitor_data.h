// MonitorData: what the taskbar strip's page draws at each poll (the newest stored quota
// snapshot and whether it counts as live, the strip's settings and the latest performance
// sample), built afresh at every call, and its compact JSON form.
//
// Thread-safe: build_monitor_data from a Database holds no lock (the store opens its own
// connection per read); from a MonitorLedger it holds the ledger's lock while it reads.
#ifndef ZORVANE_TASKBAR_MONITOR_DATA_H_
#define ZORVANE_TASKBAR_MONITOR_DATA_H_

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "db/database.h"
#include "db/ledger_watch.h"
#include "performance/performance_snapshot.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::taskbar {

// A snapshot counts as live for this many whole seconds after it was observed.
inline constexpr int64_t kSnapshotFreshSeconds = 150;

struct MonitorData {
  std::optional<records::UsageSnapshot> usage;
  bool available = false;
  std::string appearance;
  bool allow_dragging = false;  // the taskbar strip's own dragging setting
  bool vertical = false;        // always false
  bool performance_monitor_enabled = false;
  records::PerformanceMetrics performance_metrics;
  performance::PerformanceSnapshot performance;
};

// What the strip reads of the ledger at every poll (the settings and the newest app-server
// snapshot) through one connection kept open, read again only when something was committed to
// the ledger since the last read: an answer is always what a fresh read would give. A failed
// read is not kept, so the next one reads again. Thread-safe.
class MonitorLedger {
 public:
  explicit MonitorLedger(std::filesystem::path ledger_path);

  struct Rows {
    records::AppSettings settings;
    std::optional<records::UsageSnapshot> snapshot;
  };
  // Both, the settings first; the first failure is the store's text.
  Result<Rows> read();
  // The settings alone (a snapshot that does not read does not fail them).
  Result<records::AppSettings> settings();

 private:
  // Under mu_: the connection, after forgetting what was read when the ledger changed.
  Result<db::Connection*> look();
  // Under mu_: the kept settings, read through `connection` when there are none.
  Result<records::AppSettings> settings_on(db::Connection& connection);

  std::mutex mu_;
  db::LedgerWatch watch_;                                          // guarded by mu_
  std::optional<records::AppSettings> settings_;                   // guarded by mu_
  std::optional<std::optional<records::UsageSnapshot>> snapshot_;  // guarded by mu_
};

// Reads the settings and the newest app-server snapshot (their failures are the store's
// texts) and the Codex model provider. `available` holds when `live_quota_ok`, the usage mode
// is "subscription" and the snapshot was observed 0 to 149 whole seconds before now. Takes
// over `performance`.
Result<MonitorData> build_monitor_data(const db::Database& database, bool live_quota_ok,
                                       performance::PerformanceSnapshot performance);
// The same with the ledger's rows from `ledger`.
Result<MonitorData> build_monitor_data(MonitorLedger& ledger, bool live_quota_ok,
                                       performance::PerformanceSnapshot performance);

// Whether `observed_at` lies 0 to 149 whole seconds (fraction dropped toward zero) before
// `now`: a time less than a second in the future counts as 0 s old.
bool is_snapshot_recent(rfc3339::Nanos observed_at, rfc3339::Nanos now);
bool is_snapshot_recent(rfc3339::Nanos observed_at);

// Appends {"usage":..,"available":..,"appearance":..,"allowDragging":..,"vertical":..,
// "performanceMonitorEnabled":..,"performanceMetrics":{..},"performance":{..}}.
void serialize_monitor_data(const MonitorData& data, std::string& out);

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_MONITOR_DATA_H_
