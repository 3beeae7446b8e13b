/*
 * Implements the history commands over one Ingestor that ensure_ingestor creates on first need,
 * under AppState's ingestor lock, and hands out by copy. initialize_history validates the scope
 * and then writes the onboarding choice under the settings-writers lock. It then starts the live
 * watcher and an initial import. reimport and rebuild reread the stored choice and start an
 * incremental or rebuild job. Each returns the progress record that the import start yields.
 */
#include "app/history_commands.h"

#include "db/settings_store.h"
#include "ingest/history_import.h"
#include "ingest/live_watcher.h"
#include "records/settings.h"
#include "shell/bridge.h"

namespace zorvane::app {

Result<ingest::Ingestor> ensure_ingestor(Application& app, AppState& state) {
  PoisonMutex::Guard lock(state.ingestor_mu);
  // A poisoned lock is reported as kIngestorLockFailed instead of reading state.ingestor.
  if (lock.poisoned()) return make_error(kIngestorLockFailed);
  if (!state.ingestor) {
    state.ingestor =
        ingest::Ingestor::create(app.desktop_handle(), state.database, state.codex_home);
  }
  // A copy is returned, so callers use it after the lock is released.
  return *state.ingestor;
}

Result<ingest::ImportProgress> initialize_history(const std::string& scope, bool include_titles,
                                                  Application& app, AppState& state) {
  // A scope the import does not know would be stored and then read as "all".
  if (Status known = records::check_history_scope(scope); !known.ok()) {
    return make_error(
        shell::invalid_args_text("scope", "initialize_history", known.error().message));
  }
  {
    // Other writers holding this mutex cannot interleave their load and store with this one and
    // lose a field.
    std::lock_guard<std::mutex> writers(state.settings_writers);
    ZV_ASSIGN_OR_RETURN(records::AppSettings settings, db::load_app_settings(state.database));
    settings.onboarding_complete = true;
    settings.history_scope = scope;
    settings.include_titles = include_titles;
    ZV_RETURN_IF_ERROR(db::store_app_settings(state.database, settings));
  }
  // The settings are already stored at this point, so a failure from here on still leaves
  // onboarding marked complete.
  ZV_ASSIGN_OR_RETURN(ingest::Ingestor ingestor, ensure_ingestor(app, state));
  ingest::start_live_watcher(ingestor);
  return ingest::start_history_import(ingestor, app.runtime(), ingest::stored_history_scope(scope),
                                      include_titles, ingest::ImportOperation::kInitial,
                                      ingest::Initiator::kUser);
}

namespace {

Result<ingest::ImportProgress> start_with_stored_choice(Application& app, AppState& state,
                                                        ingest::ImportOperation operation) {
  // Reads the stored choice without settings_writers, since nothing is written here.
  ZV_ASSIGN_OR_RETURN(records::AppSettings settings, db::load_app_settings(state.database));
  ZV_ASSIGN_OR_RETURN(ingest::Ingestor ingestor, ensure_ingestor(app, state));
  return ingest::start_history_import(ingestor, app.runtime(),
                                      ingest::stored_history_scope(settings.history_scope),
                                      settings.include_titles, operation, ingest::Initiator::kUser);
}

}  // namespace

Result<ingest::ImportProgress> reimport_history(Application& app, AppState& state) {
  return start_with_stored_choice(app, state, ingest::ImportOperation::kIncremental);
}

Result<ingest::ImportProgress> rebuild_history(Application& app, AppState& state) {
  return start_with_stored_choice(app, state, ingest::ImportOperation::kRebuild);
}

Result<bool> cancel_history_import(Application& app, AppState& state) {
  // Creates the Ingestor if none exists yet, then reports whether a job was running.
  ZV_ASSIGN_OR_RETURN(ingest::Ingestor ingestor, ensure_ingestor(app, state));
  return ingest::cancel_history_import(ingestor);
}

}  // namespace zorvane::app
