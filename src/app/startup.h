// Start-up: `setup_app` opens the ledger, starts the price refresh, reads the settings and the
// newest quota snapshot, builds the Ingestor, the tray and the performance state, registers
// AppState, brings the taskbar strip in line with the settings, starts the sampler and the
// two keeper threads and, once onboarding is complete, the incremental import and the live
// watcher. The first failing step ends start-up with its text; what earlier steps started
// keeps running.
//
// One owning thread: setup_app runs once, on the desktop's UI thread (or a test's thread).
#ifndef ZORVANE_APP_STARTUP_H_
#define ZORVANE_APP_STARTUP_H_

#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_state.h"
#include "app/application.h"
#include "db/database.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "util/result.h"

namespace zorvane::app {

// Builds AppState (steps 7 to 10): the Ingestor for `codex_home`, the desktop-layer flag, the
// tray with the texts of `snapshot` and the performance state set from `settings`. Registers
// nothing and starts nothing.
Result<std::shared_ptr<AppState>> make_app_state(
    Application& app, db::Database database, const records::AppSettings& settings,
    const std::optional<records::UsageSnapshot>& snapshot, std::filesystem::path codex_home);

// The whole start-up, in order. `ledger_path` replaces database_path() when given.
Status setup_app(Application& app, std::optional<std::filesystem::path> ledger_path = std::nullopt);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_STARTUP_H_
