// Driver subcommand of the live quota:
//   quota   runs the quota query; prints the UsageSnapshot
#include "driver/command.h"
#include "quota/rate_limit_query.h"

namespace zorvane::monitor {
namespace {

int quota(int, char**) {
  Result<records::UsageSnapshot> snapshot = query_live_rate_limits();
  return driver::answer(snapshot, records::serialize_usage_snapshot);
}

}  // namespace
}  // namespace zorvane::monitor

ZORVANE_DRIVER_COMMAND("quota", "", zorvane::monitor::quota);
