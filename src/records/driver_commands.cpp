// Driver subcommands for the shared records:
//   settings-read   stdin: stored AppSettings text; prints the record as written back.
//   usage-snapshot  stdin: the `result` of the rate-limit answer; prints its UsageSnapshot.
#include <string>

#include "driver/command.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "util/json_read.h"
#include "util/text.h"

namespace zorvane::records {
namespace {

int settings_read(int, char**) {
  Result<AppSettings> settings = deserialize_app_settings(driver::read_stdin());
  return driver::answer(settings, serialize_app_settings);
}

int usage_snapshot(int, char**) {
  // Read like an app-server answer line: a repeated key keeps its later value.
  json::ParseOptions options;
  options.keep_last_duplicate = true;
  json::ParseResult parsed = json::parse(driver::read_stdin(), options);
  if (!parsed.ok()) {
    return driver::fail(
        text::format("Codex App Server 返回了无效 JSON：{}", {parsed.error.text()}));
  }
  Result<UsageSnapshot> snapshot = parse_rate_limits_response(*parsed.value);
  return driver::answer(snapshot, serialize_usage_snapshot);
}

}  // namespace
}  // namespace zorvane::records

ZORVANE_DRIVER_COMMAND("settings-read", "< settings.json", zorvane::records::settings_read);
ZORVANE_DRIVER_COMMAND("usage-snapshot", "< rate-limits-result.json",
                       zorvane::records::usage_snapshot);
