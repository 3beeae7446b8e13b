/*
 * Implements the two settings commands. Each one reads the stored record, changes it and writes it
 * back while holding AppState's settings_writers lock, then announces the stored record. The lock
 * covers the whole read-modify-write, so the two commands cannot interleave their stores.
 */
#include "app/settings_commands.h"

#include <string>

#include "db/settings_store.h"
#include "performance/performance_state.h"

namespace zorvane::app {

namespace {

// Serializes the record into a fresh payload string, so every listener receives the full stored
// record.
void emit_settings(shell::Desktop& desktop, const records::AppSettings& settings) {
  std::string payload;
  records::serialize_app_settings(settings, payload);
  desktop.emit(kSettingsUpdatedEvent, payload);
}

}  // namespace

Status save_settings(records::AppSettings settings, Application& app, AppState& state) {
  {
    std::lock_guard<std::mutex> writers(state.settings_writers);
    ZV_ASSIGN_OR_RETURN(records::AppSettings stored, db::load_app_settings(state.database));
    // Only save_monitor_position moves the stored position; the page's copy may be stale.
    settings.taskbar_monitor_position = stored.taskbar_monitor_position;
    ZV_RETURN_IF_ERROR(db::store_app_settings(state.database, settings));
    performance::apply_performance_metrics(*state.performance, settings);
    state.window_layer_bottom->set_from(settings);
    // Announced under the lock, so the events come in the order of the stores.
    emit_settings(app.desktop(), settings);
  }
  // The record is reloaded after the lock is released, so the window follows whatever is stored by
  // then. That includes a position that a save_monitor_position wrote after this store.
  ZV_ASSIGN_OR_RETURN(records::AppSettings now, db::load_app_settings(state.database));
  return app.services().sync_taskbar_monitor_window(app.desktop(), now);
}

Status save_monitor_position(int32_t x, int32_t y, Application& app, AppState& state) {
  std::lock_guard<std::mutex> writers(state.settings_writers);
  ZV_ASSIGN_OR_RETURN(records::AppSettings settings, db::load_app_settings(state.database));
  // With dragging turned off, the drop is ignored: it succeeds, stores nothing and emits no event.
  if (!settings.taskbar_monitor_allow_dragging) return {};
  // If the constraint fails, the function returns before anything is stored or announced.
  ZV_ASSIGN_OR_RETURN(settings.taskbar_monitor_position,
                      app.services().constrain_monitor_position(app.desktop(), x, y));
  ZV_RETURN_IF_ERROR(db::store_app_settings(state.database, settings));
  emit_settings(app.desktop(), settings);
  return {};
}

}  // namespace zorvane::app
