// The history commands: `initialize_history` (ends onboarding: stores the choice, starts the
// live watcher and the first import; a scope other than "all", "30d" and "now" is refused and
// nothing is stored), `reimport_history` and `rebuild_history` (a new job with
// the stored choice), `cancel_history_import`, and `ensure_ingestor`, the one way they reach
// the process's Ingestor.
//
// Thread-safe: the commands only start their job (on the runtime's blocking pool) and return.
#ifndef ZORVANE_APP_HISTORY_COMMANDS_H_
#define ZORVANE_APP_HISTORY_COMMANDS_H_

#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "ingest/import_progress.h"
#include "ingest/ingestor.h"
#include "util/result.h"

namespace zorvane::app {

inline constexpr const char* kIngestorLockFailed = "采集器状态锁定失败";

// A copy of the process's Ingestor, created (once, under AppState's lock) when start-up made
// none.
Result<ingest::Ingestor> ensure_ingestor(Application& app, AppState& state);

Result<ingest::ImportProgress> initialize_history(const std::string& scope, bool include_titles,
                                                  Application& app, AppState& state);
Result<ingest::ImportProgress> reimport_history(Application& app, AppState& state);
Result<ingest::ImportProgress> rebuild_history(Application& app, AppState& state);
// Whether a job was running (it is then asked to stop; nothing waits for it).
Result<bool> cancel_history_import(Application& app, AppState& state);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_HISTORY_COMMANDS_H_
