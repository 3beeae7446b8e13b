// One reading of the subscription quota (`UsageSnapshot` with up to two `UsageWindow`s), its
// compact JSON form and stored-text reader, the conversion of the Codex app server's
// rate-limit answer into a snapshot, and the usage mode the pages show. Plain value types and
// pure functions (parse_rate_limits_response also reads the clock); thread-safe.
#ifndef ZORVANE_RECORDS_USAGE_SNAPSHOT_H_
#define ZORVANE_RECORDS_USAGE_SNAPSHOT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_read.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::records {

// The `source` of a snapshot read from the Codex app server; the store picks its newest
// snapshot by this value.
inline constexpr std::string_view kAppServerSource = "app-server";

struct UsageWindow {
  std::string scope;             // "primary" or "secondary"
  double used_percent = 0;       // as the app server gave it, not clamped
  double remaining_percent = 0;  // 0 to 100
  int64_t window_minutes = 0;    // 0 when unknown
  int64_t resets_at = 0;         // Unix seconds; 0 when unknown

  bool operator==(const UsageWindow&) const = default;
};

struct UsageSnapshot {
  std::string observed_at;  // RFC 3339 UTC, whole seconds, "Z"
  std::string source;
  std::optional<std::string> limit_id;
  std::optional<std::string> limit_name;
  std::optional<std::string> plan_type;
  std::optional<UsageWindow> primary;
  std::optional<UsageWindow> secondary;

  bool operator==(const UsageSnapshot&) const = default;
};

// Appends {"observedAt":..,"source":..,"limitId":..,"limitName":..,"planType":..,
// "primary":..,"secondary":..}; absent values as null.
void serialize_usage_snapshot(const UsageSnapshot& snapshot, std::string& out);
// Appends {"scope":..,"usedPercent":..,"remainingPercent":..,"windowMinutes":..,"resetsAt":..};
// a percentage that is not finite as null.
void serialize_usage_window(const UsageWindow& window, std::string& out);

// Reads stored text (a `payload_json`). Errors end with " at line L column C".
Result<UsageSnapshot> deserialize_usage_snapshot(std::string_view text);
// Reads one snapshot or window from a parsed value, as object or array.
Result<UsageSnapshot> usage_snapshot_from_value(const json::Value& value,
                                                const json::ReadContext& ctx);
Result<UsageWindow> deserialize_usage_window(const json::Value& value,
                                             const json::ReadContext& ctx);

// Turns the `result` of the app server's "account/rateLimits/read" answer into a snapshot
// observed at `observed_at` (the current time when not given), source "app-server".
// Error: "Codex 实时额度格式不兼容：{}" with the reader's description of the mismatch (no
// position: the answer line was already parsed).
// REQUIRES: `result` was parsed with ParseOptions::keep_last_duplicate, as the app server's lines
// are (a key given twice keeps its later value instead of failing the read).
Result<UsageSnapshot> parse_rate_limits_response(const json::Value& result);
Result<UsageSnapshot> parse_rate_limits_response(const json::Value& result,
                                                 rfc3339::Nanos observed_at);

enum class UsageMode { kSubscription, kThirdParty, kUnknown };

// "subscription", "thirdParty", "unknown".
std::string_view usage_mode_word(UsageMode mode);

// A provider other than "openai" (ASCII case-insensitive) is thirdParty; otherwise unknown
// without a snapshot, subscription when a present window has windowMinutes > 0, else
// thirdParty.
UsageMode determine_usage_mode(const std::optional<UsageSnapshot>& snapshot,
                               const std::optional<std::string>& provider);

}  // namespace zorvane::records

#endif  // ZORVANE_RECORDS_USAGE_SNAPSHOT_H_
