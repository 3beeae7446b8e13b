// zorvane-driver invoke COMMAND ARGS_JSON --data DIR --codex-home DIR: one page command through
// the real dispatcher on the headless desktop, over the ledger in DIR. Events are printed as
// they come; the answer is printed as one JSON line, a rejection goes to stderr (exit 1). A
// started history job is waited for until it ends; the record of its end is then the last line,
// and a job that did not complete ends the run with its message on stderr (exit 1).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "app/startup.h"
#include "db/database.h"
#include "db/settings_store.h"
#include "driver/command.h"
#include "ingest/import_progress.h"
#include "shell/headless_desktop.h"
#include "util/json_read.h"
#include "util/runtime.h"

namespace zorvane::app {
namespace {

bool starts_history_job(std::string_view command) {
  return command == "initialize_history" || command == "reimport_history" ||
         command == "rebuild_history";
}

// Waits until the job `job_id` has ended and answers the record of its end. The Ingestor keeps
// each record before it sends it, so every event is a moment to look.
ingest::ImportProgress wait_for_job_end(const shell::HeadlessDesktop& desktop,
                                        const AppState& state, const std::string& job_id) {
  std::optional<ingest::ImportProgress> end;
  auto ended = [&](const std::vector<shell::RecordedEvent>&) {
    end = state.ingestor->current_import_progress();
    return end && end->job_id == job_id && end->status != ingest::ImportStatus::kRunning;
  };
  while (!desktop.wait_for(ended, std::chrono::hours(1))) {
  }
  while (state.ingestor->import_running().load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *end;
}

// The exit of a run whose job ended as `end` says: a job that failed or was cancelled did not
// do what the command asked.
int job_exit(const ingest::ImportProgress& end) {
  if (end.status == ingest::ImportStatus::kComplete) return 0;
  return driver::fail(end.message.value_or("the history job did not complete"));
}

// The job a command's answer reports it started, or none.
std::optional<std::string> started_job_id(const std::string& answer) {
  json::ParseResult record = json::parse(answer);
  const json::Value* id =
      record.ok() && record.value->is_object() ? record.value->find("jobId") : nullptr;
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return id->as_string();
}

int invoke(int argc, char** argv) {
  const driver::Args args = driver::parse_args(argc, argv);
  std::optional<std::string> data = args.get("data");
  std::optional<std::string> codex_home = args.get("codex-home");
  if (args.positional.empty() || !data || !codex_home) {
    return driver::fail("usage: invoke COMMAND [ARGS_JSON] --data DIR --codex-home DIR");
  }
  const std::string& command = args.positional[0];
  const std::string args_text = args.positional.size() > 1 ? args.positional[1] : "{}";
  json::ParseResult parsed = json::parse(args_text);
  if (!parsed.ok() || !parsed.value->is_object()) {
    return driver::fail("ARGS_JSON must be one JSON object");
  }

  Result<db::Database> database =
      db::open_database(std::filesystem::path(*data) / db::kLedgerFileName);
  if (!database.ok()) return driver::fail(database.error().message);
  // The commands read the stored records themselves; a broken one only shapes the tray and
  // the flags here, so it reaches the command instead of ending the run.
  const records::AppSettings settings =
      db::load_app_settings(*database).value_or(records::default_app_settings());
  const std::optional<records::UsageSnapshot> snapshot =
      db::latest_app_server_snapshot(*database).value_or(std::nullopt);

  auto desktop = std::make_shared<shell::HeadlessDesktop>(stdout);
  Runtime runtime;
  auto app = std::make_shared<Application>(desktop, runtime, default_services());
  Result<std::shared_ptr<AppState>> state =
      make_app_state(*app, std::move(*database), settings, snapshot, *codex_home);
  if (!state.ok()) return driver::fail(state.error().message);
  app->manage(*state);

  Dispatcher dispatcher(app);
  Answer answer = call_and_wait(dispatcher, command, std::move(*parsed.value));
  if (!answer.ok) return driver::fail(answer.json);
  std::optional<std::string> job_id =
      starts_history_job(command) ? started_job_id(answer.json) : std::nullopt;
  std::optional<ingest::ImportProgress> job_end;
  if (job_id) job_end = wait_for_job_end(*desktop, **state, *job_id);
  driver::print_line(answer.json);
  // What the job came to is the run's last word: the start record above only says it began.
  int exit_status = 0;
  if (job_end) {
    std::string end_record;
    ingest::serialize_import_progress(*job_end, end_record);
    driver::print_line(end_record);
    exit_status = job_exit(*job_end);
  }
  if ((*state)->ingestor->watcher_started().load()) {
    // The live watcher runs for the life of the process and is never joined.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_status);
  }
  return exit_status;
}

}  // namespace
}  // namespace zorvane::app

ZORVANE_DRIVER_COMMAND("invoke", "COMMAND [ARGS_JSON] --data DIR --codex-home DIR",
                       zorvane::app::invoke);
