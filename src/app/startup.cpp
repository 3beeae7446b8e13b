/*
 * Runs start-up in order, passing the loaded settings and the newest snapshot into make_app_state,
 * which fills AppState before the Application manages it. The detached threads capture shared
 * pointers to the performance state, AppState and the desktop-layer flag. This keeps what they use
 * alive after setup_app returns.
 */
#include "app/startup.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "db/settings_store.h"
#include "ingest/history_import.h"
#include "ingest/live_watcher.h"
#include "performance/performance_sampler.h"
#include "performance/performance_state.h"
#include "util/text.h"

namespace zorvane::app {

namespace {

inline constexpr const char* kThreadFailed = "failed to spawn thread";

// Starts a detached thread running `body`.
template <typename F>
Status spawn_detached(F&& body) {
  // std::thread reports a failure to start as std::system_error. That exception is turned into the
  // plain kThreadFailed error here instead of escaping.
  try {
    // The body is moved into the thread. The thread is detached and never joined.
    std::thread(std::forward<F>(body)).detach();
  } catch (const std::system_error&) {
    return make_error(kThreadFailed);
  }
  return {};
}

Result<records::AppSettings> load_settings_at_start(const db::Database& database) {
  Result<records::AppSettings> settings = db::load_app_settings(database);
  // The read error is passed back unchanged after the message is printed, so setup_app stops at
  // this step.
  if (!settings.ok()) {
    // The stored record stays as it is (nothing writes defaults over it): say where it is.
    std::fprintf(stderr, "the stored settings in %s do not read: %s\n",
                 database.ledger_path.c_str(), settings.error().message.c_str());
  }
  return settings;
}

}  // namespace

Result<std::shared_ptr<AppState>> make_app_state(
    Application& app, db::Database database, const records::AppSettings& settings,
    const std::optional<records::UsageSnapshot>& snapshot, std::filesystem::path codex_home) {
  // The Database is moved into the state, so every later step reads it as state->database.
  auto state = std::make_shared<AppState>(std::move(database));
  // This reads codex_home, which is moved into the state only at the end, so this call must stay
  // before that move.
  state->ingestor = ingest::Ingestor::create(app.desktop_handle(), state->database, codex_home);
  state->window_layer_bottom->set_from(settings);
  // If the tray factory fails, this returns before the quota lines and the performance state are
  // set, and the partly filled state is dropped.
  ZV_ASSIGN_OR_RETURN(TrayQuotaLines tray,
                      build_tray(app.desktop(), snapshot, app.services().build_tray));
  state->tray_usage_remaining = std::move(tray.remaining);
  state->tray_usage_reset = std::move(tray.reset);
  performance::apply_performance_metrics(*state->performance, settings);
  state->codex_home = std::move(codex_home);
  return state;
}

Status setup_app(Application& app, std::optional<std::filesystem::path> ledger_path) {
  if (!ledger_path) {
    // With no path given, database_path() supplies it, and its error ends start-up.
    ZV_ASSIGN_OR_RETURN(ledger_path, database_path());
  }
  ZV_ASSIGN_OR_RETURN(db::Database database, db::open_database(*ledger_path));
  app.start_price_refresh(database.pricing);
  ZV_ASSIGN_OR_RETURN(records::AppSettings settings, load_settings_at_start(database));
  ZV_ASSIGN_OR_RETURN(std::optional<records::UsageSnapshot> snapshot,
                      db::latest_app_server_snapshot(database));
  ZV_ASSIGN_OR_RETURN(
      std::shared_ptr<AppState> state,
      make_app_state(app, std::move(database), settings, snapshot, codex_home_dir()));
  // A copy taken before app.manage shares the state. The import and the watcher below are started
  // with this copy.
  const ingest::Ingestor ingestor = *state->ingestor;  // the start-up copy
  app.manage(state);

  const Services& services = app.services();
  // This uses the settings read at start rather than a fresh load.
  ZV_RETURN_IF_ERROR(services.sync_taskbar_monitor_window(app.desktop(), settings));
  ZV_RETURN_IF_ERROR(spawn_detached(
      [performance = state->performance] { performance::run_performance_sampler(performance); }));
  // A null keeper is simply not started. That is not an error.
  if (services.run_taskbar_monitor_keeper) {
    ZV_RETURN_IF_ERROR(
        spawn_detached([run = services.run_taskbar_monitor_keeper, desktop = app.desktop_handle(),
                        state] { run(desktop, state->database); }));
  }
  if (services.run_desktop_widget_keeper) {
    ZV_RETURN_IF_ERROR(
        spawn_detached([run = services.run_desktop_widget_keeper, desktop = app.desktop_handle(),
                        flag = state->window_layer_bottom] { run(desktop, flag); }));
  }
  // Without completed onboarding, neither the import nor the live watcher starts here.
  if (settings.onboarding_complete) {
    // Its answer (the first progress, or the refusal of a running job) is not needed here.
    (void)ingest::start_history_import(
        ingestor, app.runtime(), ingest::stored_history_scope(settings.history_scope),
        settings.include_titles, ingest::ImportOperation::kIncremental,
        ingest::Initiator::kStartUp);
    ingest::start_live_watcher(ingestor);
  }
  return {};
}

}  // namespace zorvane::app
