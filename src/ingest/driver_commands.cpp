// zorvane-driver import / watch: one history import job, or the live watcher for a while,
// with every event printed as a JSON line.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "driver/command.h"
#include "driver/ledger.h"
#include "ingest/history_import.h"
#include "ingest/ingestor.h"
#include "ingest/live_watcher.h"
#include "shell/headless_desktop.h"
#include "util/runtime.h"

namespace zorvane::ingest {
namespace {

// The Ingestor is optional so a Setup can be made empty and filled step by step; callers
// dereference it only once set_up has succeeded.
struct Setup {
  std::shared_ptr<shell::HeadlessDesktop> desktop;
  std::optional<Ingestor> ingestor;
};

// Opens the ledger in `--data` and builds the Ingestor for `--codex-home`.
Result<Setup> set_up(const driver::Args& args) {
  std::optional<std::string> data = args.get("data");
  std::optional<std::string> codex_home = args.get("codex-home");
  // Both flags are checked before open_ledger, so a missing one fails without opening anything.
  if (!data || !codex_home) return make_error("--data DIR and --codex-home DIR are required");
  ZV_ASSIGN_OR_RETURN(db::Database database, driver::open_ledger(args));
  Setup setup;
  setup.desktop = std::make_shared<shell::HeadlessDesktop>(stdout);
  setup.ingestor = Ingestor::create(setup.desktop, std::move(database), *codex_home);
  return setup;
}

int run_import(int argc, char** argv) {
  const driver::Args args = driver::parse_args(argc, argv, {"titles"});
  const std::string scope_text = args.get("scope").value_or("all");
  const std::string operation_text = args.get("operation").value_or("initial");
  const std::optional<HistoryScope> scope = parse_history_scope(scope_text);
  const std::optional<ImportOperation> operation = parse_import_operation(operation_text);
  if (!scope) return driver::fail("unknown --scope " + scope_text);
  if (!operation) return driver::fail("unknown --operation " + operation_text);
  Result<Setup> setup = set_up(args);
  if (!setup.ok()) return driver::fail(setup.error().message);
  const Ingestor& ingestor = *setup->ingestor;
  Runtime runtime(Runtime::Options{1, 1});
  Result<ImportProgress> started =
      start_history_import(ingestor, runtime, *scope, args.has("titles"), *operation,
                           Initiator::kUser, WatcherAfterJob::kLeave);
  if (!started.ok()) return driver::fail(started.error().message);
  // The job is the runtime's only task: shutting the runtime down waits for its end, with no
  // wake-up per event it sends.
  runtime.shutdown();
  // The last record emitted decides the exit: an error record fails with its message, kComplete
  // gives 0, and any other status, such as kCancelled, gives 1.
  std::optional<ImportProgress> last = ingestor.current_import_progress();
  if (!last) return driver::fail("the import job reported nothing");
  if (last->status == ImportStatus::kError) return driver::fail(last->message.value_or("error"));
  return last->status == ImportStatus::kComplete ? 0 : 1;
}

int run_watch(int argc, char** argv) {
  const driver::Args args = driver::parse_args(argc, argv);
  const std::string seconds_text = args.get("seconds").value_or("");
  char* end = nullptr;
  const double seconds = std::strtod(seconds_text.c_str(), &end);
  // An empty text is rejected on its own because strtod parses nothing there and still leaves end
  // at the terminator; trailing text fails the end check, and !(seconds >= 0) rejects NaN as well
  // as negatives. Example: "2.5" passes, "2s" and "-1" fail.
  if (seconds_text.empty() || *end != '\0' || !(seconds >= 0)) {
    return driver::fail("--seconds N is required (a number of seconds)");
  }
  Result<Setup> setup = set_up(args);
  if (!setup.ok()) return driver::fail(setup.error().message);
  // Shared with the watcher thread, which keeps its own reference to the flag.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // std::thread copies its arguments, so the thread runs on its own copy of the Ingestor.
  std::thread watcher(run_session_log_watcher, *setup->ingestor, stop, ChangeHandled());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // The flag asks the watcher to end; join waits for it, since a std::thread still joinable at
  // destruction would end the program.
  stop->store(true);
  watcher.join();
  return 0;
}

}  // namespace

ZORVANE_DRIVER_COMMAND("import",
                       "--data DIR --codex-home DIR [--scope all|30d|now] "
                       "[--operation initial|incremental|rebuild] [--titles]",
                       run_import);
ZORVANE_DRIVER_COMMAND("watch", "--data DIR --codex-home DIR --seconds N", run_watch);

}  // namespace zorvane::ingest
