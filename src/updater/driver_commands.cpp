// zorvane-driver check-update | download-update VERSION: the update commands against the
// vendor's update service (in a test build, the one the environment names).
#include "driver/command.h"
#include "updater/download.h"

namespace zorvane::updater {
namespace {

int check_update_command(int /*argc*/, char** /*argv*/) {
  Result<UpdateCheckResult> result = check_for_update(net::update_service());
  if (!result.ok()) return driver::fail(result.error().message);
  driver::print_line(to_json(*result));
  return 0;
}

int download_update_command(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  if (args.positional.size() != 1) return driver::fail("usage: download-update VERSION");
  Result<DownloadResult> result = download_update(args.positional[0]);
  if (!result.ok()) return driver::fail(result.error().message);
  driver::print_line(to_json(*result));
  return 0;
}

}  // namespace

ZORVANE_DRIVER_COMMAND("check-update", "", check_update_command);
ZORVANE_DRIVER_COMMAND("download-update", "VERSION", download_update_command);

}  // namespace zorvane::updater
