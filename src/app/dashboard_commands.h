// The three read commands: `get_dashboard` (the live quota, stored on the way, the tray's
// quota lines, sums, seven days, the twelve newest receipts, the settings, the import state
// and the rebuild flag, in one answer), `list_receipts` (one ledger page) and
// `get_monitor_data` (the taskbar strip's poll). Nothing is cached between calls, except
// that the strip's poll reads the ledger again only after something was committed to it.
//
// Thread-safe: run on the shell's call workers, several at once; get_dashboard holds its
// thread for up to the quota query's time-out.
#ifndef ZORVANE_APP_DASHBOARD_COMMANDS_H_
#define ZORVANE_APP_DASHBOARD_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/application.h"
#include "db/daily_usage.h"
#include "db/receipt.h"
#include "db/receipt_page.h"
#include "db/summary.h"
#include "ingest/import_progress.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "taskbar/monitor_data.h"
#include "util/result.h"

namespace zorvane::app {

inline constexpr uint32_t kDashboardDays = 7;
inline constexpr uint32_t kRecentReceipts = 12;

struct Dashboard {
  std::optional<records::UsageSnapshot> usage;
  records::UsageMode usage_mode = records::UsageMode::kUnknown;
  db::DashboardSummary summary;
  std::vector<db::DailyUsage> daily_usage;
  std::vector<db::Receipt> recent_receipts;
  records::AppSettings settings;
  std::string source_status;  // "connected" or "error"
  std::optional<std::string> last_success_at;
  std::optional<std::string> usage_error;
  uint64_t active_task_count = 0;
  std::optional<ingest::ImportProgress> import_progress;
  bool history_rebuild_required = false;
};

// {"usage":..,"usageMode":..,"summary":..,"dailyUsage":[..],"recentReceipts":[..],
// "settings":..,"sourceStatus":..,"lastSuccessAt":..,"usageError":..,"activeTaskCount":..,
// "importProgress":..,"historyRebuildRequired":..}
void serialize_dashboard(const Dashboard& dashboard, std::string& out);

Result<Dashboard> get_dashboard(Application& app, AppState& state);
Result<db::ReceiptPage> list_receipts(const db::ReceiptQuery& query, AppState& state);
Result<taskbar::MonitorData> get_monitor_data(AppState& state);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_DASHBOARD_COMMANDS_H_
