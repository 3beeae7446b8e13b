// zorvane-driver invoke COMMAND ARGS_JSON --data DIR --codex-home DIR: one page command through
// the real dispatcher on the headless desktop, over the ledger in DIR. Events are printed as
// they come; the answer is printed as one JSON line, a rejection goes to stderr (exit 1). A
// started history job is waited for until it ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "records/page_events.h"
#include "shell/headless_desktop.h"
#include "util/json_read.h"
#include "util/runtime.h"

namespace zorvane::app {
namespace {

bool starts_history_job(std::string_view command) {
  return command == "initialize_history" || command == "reimport_history" ||
         command == "rebuild_history";
}

// Waits until the newest "import-progress" says the job is no longer running.
void wait_for_job_end(const shell::HeadlessDesktop& desktop, const AppState& state) {
  auto ended = [](const std::vector<shell::RecordedEvent>& events) {
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
      if (e->name == kImportProgressEvent) {
        return e->payload_json.find(R"("status":"running")") == std::string::npos;
      }
    }
    return false;
  };
  while (!desktop.wait_for(ended, std::chrono::hours(1))) {
  }
  while (state.ingestor->import_running().load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  if (answer.ok && starts_history_job(command)) wait_for_job_end(*desktop, **state);
  if (!answer.ok) return driver::fail(answer.json);
  driver::print_line(answer.json);
  if ((*state)->ingestor->watcher_started().load()) {
    // The live watcher runs for the life of the process and is never joined.
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace
}  // namespace zorvane::app

ZORVANE_DRIVER_COMMAND("invoke", "COMMAND [ARGS_JSON] --data DIR --codex-home DIR",
                       zorvane::app::invoke);
