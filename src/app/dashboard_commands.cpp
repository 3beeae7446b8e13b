/*
 * Builds the dashboard answer and its JSON, plus the two lighter reads. get_dashboard opens one
 * connection, reads the live quota through the shared query (storing it, or falling back to the
 * newest stored snapshot), updates the tray lines and the live flag, then gathers figures, the
 * first receipt page, the settings, the ingestor's state and the rebuild flag. Any store failure
 * on the way returns at once as the command's error. serialize_dashboard writes the fields in one
 * fixed order.
 */
#include "app/dashboard_commands.h"

#include <chrono>
#include <cstdio>

#include "db/connection.h"
#include "db/receipt_page.h"
#include "db/settings_store.h"
#include "db/summary.h"
#include "performance/performance_state.h"
#include "records/codex_config.h"
#include "records/page_events.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::app {

void serialize_dashboard(const Dashboard& d, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.key("usage");
  // A missing snapshot is written as null rather than left out, so the key is always present.
  if (d.usage) {
    w.value_by([&](std::string& o) { records::serialize_usage_snapshot(*d.usage, o); });
  } else {
    w.null();
  }
  w.field("usageMode", records::usage_mode_word(d.usage_mode));
  w.key("summary").value_by([&](std::string& o) { db::serialize_dashboard_summary(d.summary, o); });
  w.key("dailyUsage").begin_array();
  for (const db::DailyUsage& day : d.daily_usage) {
    w.value_by([&](std::string& o) { db::serialize_daily_usage(day, o); });
  }
  w.end_array();
  w.key("recentReceipts").begin_array();
  for (const db::Receipt& receipt : d.recent_receipts) {
    w.value_by([&](std::string& o) { db::serialize_receipt(receipt, o); });
  }
  w.end_array();
  w.key("settings").value_by([&](std::string& o) {
    records::serialize_app_settings(d.settings, o);
  });
  w.field("sourceStatus", d.source_status);
  w.key("lastSuccessAt").optional_string(d.last_success_at);
  w.key("usageError").optional_string(d.usage_error);
  w.field("activeTaskCount", d.active_task_count);
  w.key("importProgress");
  if (d.import_progress) {
    w.value_by([&](std::string& o) { ingest::serialize_import_progress(*d.import_progress, o); });
  } else {
    w.null();
  }
  w.field("historyRebuildRequired", d.history_rebuild_required);
  w.end_object();
}

namespace {

// The quota half of the dashboard (steps up to the tray and the live flag).
struct Quota {
  std::optional<records::UsageSnapshot> usage;
  std::string source_status = "connected";
  std::optional<std::string> usage_error;
};

// No configured provider counts as OpenAI, and the match ignores ASCII case, so "OpenAI" asks as
// well.
bool asks_live_quota(const std::optional<std::string>& provider) {
  return !provider || text::equals_ignore_ascii_case(*provider, "openai");
}

Result<Quota> read_quota(Application& app, db::Connection& connection,
                         const std::optional<std::string>& provider) {
  Quota quota;
  // Any other provider skips the query: usage stays empty, status stays "connected" and there is
  // no error.
  if (!asks_live_quota(provider)) return quota;
  Result<records::UsageSnapshot> live = app.live_quota().run();
  if (live.ok()) {
    // The flag tells whether this snapshot became the newest stored one; a store error fails the
    // whole dashboard even though the live answer arrived.
    ZV_ASSIGN_OR_RETURN(bool newest, db::record_usage_snapshot(connection, *live));
    // The taskbar strip shows the newest stored snapshot; it polls at once for a new one.
    if (newest) app.desktop().emit(kUsageUpdatedEvent, "null");
    quota.usage = std::move(live).value();
    return quota;
  }
  // On failure the message and status "error" are kept, and usage falls back to the latest stored
  // app-server snapshot, which may itself be empty.
  quota.usage_error = live.error().message;
  quota.source_status = "error";
  ZV_ASSIGN_OR_RETURN(quota.usage, db::latest_app_server_snapshot(connection));
  return quota;
}

void retext_tray(const AppState& state, const std::optional<records::UsageSnapshot>& usage) {
  TrayQuotaTexts texts = format_tray_quota_texts(usage);
  // The reset line is written only when the remaining line succeeded; a failure is only logged, so
  // the dashboard still answers.
  Status done = state.tray_usage_remaining.set_text(texts.remaining);
  if (done.ok()) done = state.tray_usage_reset.set_text(texts.reset);
  if (!done.ok()) {
    std::fprintf(stderr, "failed to refresh tray menu: %s\n", done.error().message.c_str());
  }
}

}  // namespace

Result<Dashboard> get_dashboard(Application& app, AppState& state) {
  const std::optional<std::string> provider = records::read_model_provider(state.codex_home);
  // One connection serves every store call of the refresh (the figures' second reader of a
  // large table aside).
  ZV_ASSIGN_OR_RETURN(db::Connection connection, db::open_connection(state.database.ledger_path));
  ZV_ASSIGN_OR_RETURN(Quota quota, read_quota(app, connection, provider));
  retext_tray(state, quota.usage);
  // True only for a live answer: a stored fallback carries an error, and a non-OpenAI provider
  // leaves usage empty, so both give false.
  state.live_quota_ok.store(quota.usage.has_value() && !quota.usage_error.has_value());

  Dashboard d;
  d.usage_mode = records::determine_usage_mode(quota.usage, provider);
  // Taken from whichever snapshot is shown, live or the stored fallback.
  if (quota.usage) d.last_success_at = quota.usage->observed_at;
  d.usage = std::move(quota.usage);
  d.source_status = std::move(quota.source_status);
  d.usage_error = std::move(quota.usage_error);
  ZV_ASSIGN_OR_RETURN(db::DashboardFigures figures,
                      db::dashboard_figures(connection, state.database, kDashboardDays));
  d.summary = std::move(figures.summary);
  d.daily_usage = std::move(figures.daily_usage);
  db::ReceiptQuery first_page;
  // Page 1 with kRecentReceipts (12) items gives the recent-receipts list.
  first_page.page = 1;
  first_page.page_size = kRecentReceipts;
  ZV_ASSIGN_OR_RETURN(db::ReceiptPage page,
                      db::query_receipt_page(connection, state.database, first_page));
  d.recent_receipts = std::move(page.items);
  ZV_ASSIGN_OR_RETURN(d.settings, db::load_app_settings(connection));
  {
    // A poisoned lock or no ingestor leaves the defaults (0 tasks, no progress) instead of
    // failing.
    PoisonMutex::Guard lock(state.ingestor_mu);
    if (!lock.poisoned() && state.ingestor)
      d.active_task_count = state.ingestor->active_task_count();
  }
  {
    // Locked separately from the count, so the count and the progress may come from different
    // moments.
    PoisonMutex::Guard lock(state.ingestor_mu);
    if (!lock.poisoned() && state.ingestor) {
      d.import_progress = state.ingestor->current_import_progress();
    }
  }
  ZV_ASSIGN_OR_RETURN(d.history_rebuild_required,
                      db::history_rebuild_required(connection, db::kReceiptParserVersion));
  return d;
}

Result<db::ReceiptPage> list_receipts(const db::ReceiptQuery& query, AppState& state) {
  // Uses the database overload, not a shared connection.
  return db::query_receipt_page(state.database, query);
}

Result<taskbar::MonitorData> get_monitor_data(AppState& state) {
  // The flag as the last dashboard left it; false until one has succeeded live.
  const bool live = state.live_quota_ok.load();
  performance::PerformanceSnapshot sample =
      performance::recent_performance_sample(*state.performance, std::chrono::steady_clock::now());
  return taskbar::build_monitor_data(state.monitor_ledger, live, std::move(sample));
}

}  // namespace zorvane::app
