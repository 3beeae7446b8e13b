// Driver subcommand of the live quota:
//   quota   runs the quota query; prints the UsageSnapshot
#include "driver/command.h"
#include "quota/rate_limit_query.h"

namespace zorvane::quota {
namespace {

int quota_command(int, char**) {
  Result<records::UsageSnapshot> snapshot = query_live_rate_limits();
  return driver::answer(snapshot, records::serialize_usage_snapshot);
}

}  // namespace
}  // namespace zorvane::quota

ZORVANE_DRIVER_COMMAND("quota", "", zorvane::quota::quota_command);
