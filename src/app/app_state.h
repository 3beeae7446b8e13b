// AppState: the one shared application state every command reaches (the ledger handle, the
// desktop-layer flag, the two quota lines of the tray, the performance state, the slot of the
// Ingestor, the live-quota flag, the taskbar strip's ledger reads), and the two folders
// everything else is found from.
//
// Thread-safe: built once by start-up and then shared by every command thread; the two flags
// are atomics, `performance`, `ingestor` and `monitor_ledger` sit behind their own mutexes, the
// settings writers
// take `settings_writers`, and the other fields are set once and only read.
#ifndef ZORVANE_APP_APP_STATE_H_
#define ZORVANE_APP_APP_STATE_H_

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/desktop_layer_keeper.h"
#include "app/tray_model.h"
#include "db/database.h"
#include "ingest/ingestor.h"
#include "performance/performance_state.h"
#include "records/settings.h"
#include "taskbar/monitor_data.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace zorvane::app {

struct AppState {
  explicit AppState(db::Database db) : database(std::move(db)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const db::Database database;
  // The taskbar strip's reads of the ledger, once a second: kept between polls until the
  // ledger changes.
  taskbar::MonitorLedger monitor_ledger{database.ledger_path};
  // Set exactly when the stored `windowLayer` is "bottom"; the desktop-layer keeper holds a
  // second reference and polls it.
  std::shared_ptr<WindowLayerFlag> window_layer_bottom = std::make_shared<WindowLayerFlag>();
  TrayLine tray_usage_remaining;
  TrayLine tray_usage_reset;
  std::shared_ptr<performance::PerformanceMonitorState> performance =
      std::make_shared<performance::PerformanceMonitorState>();
  PoisonMutex ingestor_mu;
  std::optional<ingest::Ingestor> ingestor;  // guarded by ingestor_mu
  // The last dashboard got a live quota snapshot without error.
  std::atomic<bool> live_quota_ok{false};
  // Where the Ingestor reads the session logs and the quota query's `config.toml` lives.
  std::filesystem::path codex_home;
  // Held by each settings writer (save_settings, save_monitor_position, initialize_history)
  // from its read of the stored record to its write, so no writer loses another's change.
  std::mutex settings_writers;
};

// The ledger file: LocalAppData (on Linux $XDG_DATA_HOME, else ~/.local/share) joined with the
// application identifier and "ledger.sqlite3". The folder is not created here.
Result<std::filesystem::path> database_path();
// paths::codex_home() ($CODEX_HOME unless unset or empty, else ~/.codex), else the relative
// ".codex" when there is no home folder.
std::filesystem::path codex_home_dir();

}  // namespace zorvane::app

#endif  // ZORVANE_APP_APP_STATE_H_
