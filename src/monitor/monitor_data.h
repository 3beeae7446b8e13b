// MonitorData: what the taskbar monitor view draws at each poll (the newest stored quota
// snapshot and whether it counts as live, the monitor's settings and the latest performance
// sample), built afresh at every call, and its compact JSON form.
//
// Thread-safe: build_monitor_data holds no lock; the store opens its own connection per read.
#ifndef ZORVANE_MONITOR_MONITOR_DATA_H_
#define ZORVANE_MONITOR_MONITOR_DATA_H_

#include <chrono>
#include <optional>
#include <string>

#include "db/database.h"
#include "monitor/performance_snapshot.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::monitor {

// A snapshot counts as live for this many whole seconds after it was observed.
inline constexpr int64_t kSnapshotFreshSeconds = 150;

struct MonitorData {
  std::optional<records::UsageSnapshot> usage;
  bool available = false;
  std::string appearance;
  bool allow_dragging = false;  // the taskbar monitor's own dragging setting
  bool vertical = false;        // always false
  bool performance_monitor_enabled = false;
  records::PerformanceMetrics performance_metrics;
  PerformanceSnapshot performance;
};

// Reads the settings and the newest app-server snapshot (their failures are the store's
// texts) and the Codex model provider. `available` holds when `live_quota_ok`, the usage mode
// is "subscription" and the snapshot was observed 0 to 149 whole seconds before now. Takes
// over `performance`.
Result<MonitorData> build_monitor_data(const db::Database& database, bool live_quota_ok,
                                       PerformanceSnapshot performance);

// Whether `observed_at` lies 0 to 149 whole seconds (fraction dropped toward zero) before
// `now`: a time less than a second in the future counts as 0 s old.
bool is_snapshot_recent(rfc3339::Nanos observed_at, rfc3339::Nanos now);
bool is_snapshot_recent(rfc3339::Nanos observed_at);

// Appends {"usage":..,"available":..,"appearance":..,"allowDragging":..,"vertical":..,
// "performanceMonitorEnabled":..,"performanceMetrics":{..},"performance":{..}}.
void serialize_monitor_data(const MonitorData& data, std::string& out);

}  // namespace zorvane::monitor

#endif  // ZORVANE_MONITOR_MONITOR_DATA_H_
