// Driver subcommand of the taskbar strip:
//   monitor-data --data DIR [--live]        prints the MonitorData over DIR/ledger.sqlite3
//                                           (--live: the last dashboard got a live quota)
#include "driver/command.h"
#include "driver/ledger.h"
#include "taskbar/monitor_data.h"

namespace zorvane::taskbar {
namespace {

int monitor_data(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv, {"live"});
  Result<db::Database> database = driver::open_ledger(args);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<MonitorData> data = build_monitor_data(*database, args.has("live"), {});
  return driver::answer(data, serialize_monitor_data);
}

}  // namespace
}  // namespace zorvane::taskbar

ZORVANE_DRIVER_COMMAND("monitor-data", "--data DIR [--live]", zorvane::taskbar::monitor_data);
