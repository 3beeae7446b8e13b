/*
 * Turns the app server's rate-limit answer into a UsageSnapshot, and writes and reads the
 * snapshot's own JSON form. The answer is first read into private response structs, each through a
 * RecordReader whose key order fixes the switch indices; parse_rate_limits_response then chooses
 * one bucket and maps its two windows into UsageWindows. The stored snapshot reader is stricter
 * about windows than the answer reader, since every UsageWindow key is required there.
 * determine_usage_mode joins a snapshot with the configured provider.
 */
#include "records/usage_snapshot.h"

#include <algorithm>
#include <utility>

#include "records/assign_internal.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::records {
namespace {

using internal::assign;
using json::ReadContext;
using json::RecordReader;
using json::Value;

// These wrap read_optional so that each optional field takes a single reader call in the switches
// below.
Result<std::optional<std::string>> read_optional_string(const Value& v, const ReadContext& ctx) {
  return json::read_optional<std::string>(v, ctx, json::read_string);
}

Result<std::optional<int64_t>> read_optional_i64(const Value& v, const ReadContext& ctx) {
  return json::read_optional<int64_t>(v, ctx, json::read_i64);
}

// Writes the key, then null for an absent window or else the nested window object.
void append_optional_window(json::Writer& w, std::string_view key,
                            const std::optional<UsageWindow>& window) {
  w.key(key);
  if (!window) {
    w.null();
    return;
  }
  w.value_by([&](std::string& out) { serialize_usage_window(*window, out); });
}

// The app server's answer, as far as it is read.
struct WindowResponse {
  double used_percent = 0;
  // Both may be absent; make_window turns absence into 0.
  std::optional<int64_t> window_duration_mins;
  std::optional<int64_t> resets_at;
};

struct BucketResponse {
  std::optional<std::string> limit_id;
  std::optional<std::string> limit_name;
  std::optional<std::string> plan_type;
  std::optional<WindowResponse> primary;
  std::optional<WindowResponse> secondary;
};

// Only usedPercent is required; a window without it fails the whole answer.
Result<WindowResponse> read_window_response(const Value& value, const ReadContext& ctx) {
  WindowResponse w;
  RecordReader reader(value, ctx, "struct RateLimitWindowResponse",
                      "struct RateLimitWindowResponse with 3 elements",
                      {"usedPercent", "windowDurationMins", "resetsAt"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return assign(w.used_percent, json::read_f64(v, ctx));
      case 1:
        return assign(w.window_duration_mins, read_optional_i64(v, ctx));
      case 2:
        return assign(w.resets_at, read_optional_i64(v, ctx));
    }
    return {};
  }));
  ZV_RETURN_IF_ERROR(reader.require(0));
  return w;
}

// No key is required here, so an empty bucket reads with every field absent.
Result<BucketResponse> read_bucket_response(const Value& value, const ReadContext& ctx) {
  BucketResponse b;
  RecordReader reader(value, ctx, "struct RateLimitBucketResponse",
                      "struct RateLimitBucketResponse with 5 elements",
                      {"limitId", "limitName", "planType", "primary", "secondary"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return assign(b.limit_id, read_optional_string(v, ctx));
      case 1:
        return assign(b.limit_name, read_optional_string(v, ctx));
      case 2:
        return assign(b.plan_type, read_optional_string(v, ctx));
      case 3:
      case 4:
        return assign(field == 3 ? b.primary : b.secondary,
                      json::read_optional<WindowResponse>(v, ctx, read_window_response));
    }
    return {};
  }));
  return b;
}

// `rateLimits` and the bucket of `rateLimitsByLimitId` keyed exactly "codex", when there is one.
struct RateLimitsResponse {
  BucketResponse rate_limits;
  std::optional<BucketResponse> codex_bucket;
};

// Every entry of the map is read, so a malformed one fails the whole answer.
Result<std::optional<BucketResponse>> read_codex_bucket(const Value& v, const ReadContext& ctx) {
  // A null map means no codex bucket; any other non-object is refused as "a map".
  if (v.is_null()) return std::optional<BucketResponse>();
  if (!v.is_object()) return ctx.invalid_type(v, "a map");
  std::optional<BucketResponse> codex;
  for (const auto& [key, entry] : v.members()) {
    // Entries under other keys are read and then dropped; they matter only in that their errors
    // still fail the read.
    ZV_ASSIGN_OR_RETURN(BucketResponse bucket, read_bucket_response(entry, ctx));
    // A repeated key keeps its later value, like the generic value the answer was read into.
    if (key == "codex") codex = std::move(bucket);
  }
  return codex;
}

// rateLimits must be present; rateLimitsByLimitId may be absent or null.
Result<RateLimitsResponse> read_rate_limits_response(const Value& value, const ReadContext& ctx) {
  RateLimitsResponse r;
  RecordReader reader(value, ctx, "struct RateLimitsResponse",
                      "struct RateLimitsResponse with 2 elements",
                      {"rateLimits", "rateLimitsByLimitId"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    if (field == 0) return assign(r.rate_limits, read_bucket_response(v, ctx));
    return assign(r.codex_bucket, read_codex_bucket(v, ctx));
  }));
  ZV_RETURN_IF_ERROR(reader.require(0));
  return r;
}

std::optional<UsageWindow> make_window(const std::optional<WindowResponse>& response,
                                       std::string scope) {
  if (!response) return std::nullopt;
  UsageWindow w;
  w.scope = std::move(scope);
  w.used_percent = response->used_percent;
  // remainingPercent is 100 minus used, clamped to 0..100: used 37.5 gives 62.5, used 120 gives 0,
  // used -5 gives 100; used_percent itself is kept unclamped.
  w.remaining_percent = std::min(100.0, std::max(0.0, 100.0 - response->used_percent));
  // A missing duration becomes 0 minutes, which has_known_length treats as no known length; a
  // missing reset time becomes 0.
  w.window_minutes = response->window_duration_mins.value_or(0);
  w.resets_at = response->resets_at.value_or(0);
  return w;
}

bool has_known_length(const std::optional<UsageWindow>& window) {
  // A window counts only if it is present with a positive length in minutes.
  return window && window->window_minutes > 0;
}

}  // namespace

void serialize_usage_window(const UsageWindow& window, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .key("scope")
      .string(window.scope)
      .field("usedPercent", window.used_percent)
      .field("remainingPercent", window.remaining_percent)
      .field("windowMinutes", window.window_minutes)
      .field("resetsAt", window.resets_at)
      .end_object();
}

void serialize_usage_snapshot(const UsageSnapshot& snapshot, std::string& out) {
  json::Writer w(out);
  // primary and secondary are always written, as null when absent.
  w.begin_object()
      .key("observedAt")
      .string(snapshot.observed_at)
      .key("source")
      .string(snapshot.source)
      .field("limitId", snapshot.limit_id)
      .field("limitName", snapshot.limit_name)
      .field("planType", snapshot.plan_type);
  append_optional_window(w, "primary", snapshot.primary);
  append_optional_window(w, "secondary", snapshot.secondary);
  w.end_object();
}

// Unlike read_window_response, all five keys are required here, checked one by one after the
// visit.
Result<UsageWindow> deserialize_usage_window(const Value& value, const ReadContext& ctx) {
  UsageWindow w;
  RecordReader reader(value, ctx, "struct UsageWindow", "struct UsageWindow with 5 elements",
                      {"scope", "usedPercent", "remainingPercent", "windowMinutes", "resetsAt"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return assign(w.scope, json::read_string(v, ctx));
      case 1:
        return assign(w.used_percent, json::read_f64(v, ctx));
      case 2:
        return assign(w.remaining_percent, json::read_f64(v, ctx));
      case 3:
        return assign(w.window_minutes, json::read_i64(v, ctx));
      case 4:
        return assign(w.resets_at, json::read_i64(v, ctx));
    }
    return {};
  }));
  for (size_t field = 0; field < 5; ++field) ZV_RETURN_IF_ERROR(reader.require(field));
  return w;
}

// Only observedAt is required; the other keys keep UsageSnapshot's defaults when absent.
Result<UsageSnapshot> usage_snapshot_from_value(const Value& value, const ReadContext& ctx) {
  UsageSnapshot s;
  RecordReader reader(
      value, ctx, "struct UsageSnapshot", "struct UsageSnapshot with 7 elements",
      {"observedAt", "source", "limitId", "limitName", "planType", "primary", "secondary"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return assign(s.observed_at, json::read_string(v, ctx));
      case 1:
        return assign(s.source, json::read_string(v, ctx));
      case 2:
        return assign(s.limit_id, read_optional_string(v, ctx));
      case 3:
        return assign(s.limit_name, read_optional_string(v, ctx));
      case 4:
        return assign(s.plan_type, read_optional_string(v, ctx));
      case 5:
      case 6:
        return assign(field == 5 ? s.primary : s.secondary,
                      json::read_optional<UsageWindow>(v, ctx, deserialize_usage_window));
    }
    return {};
  }));
  ZV_RETURN_IF_ERROR(reader.require(0));
  return s;
}

Result<UsageSnapshot> deserialize_usage_snapshot(std::string_view text) {
  return json::read_stored<UsageSnapshot>(text, usage_snapshot_from_value);
}

// Stamps the snapshot with the current time.
Result<UsageSnapshot> parse_rate_limits_response(const Value& result) {
  return parse_rate_limits_response(result, rfc3339::now());
}

Result<UsageSnapshot> parse_rate_limits_response(const Value& result, rfc3339::Nanos observed_at) {
  // The answer has already been read into a generic value, so mismatches carry no position.
  ReadContext ctx(json::Source::kArgument);
  Result<RateLimitsResponse> response = read_rate_limits_response(result, ctx);
  if (!response.ok()) {
    // Any mismatch is wrapped in one compatibility failure whose {} takes the reader's message.
    return make_error(text::format("Codex 实时额度格式不兼容：{}", {response.error().message}));
  }
  // A codex bucket replaces rateLimits entirely; the two are never merged, so a codex bucket
  // without windows gives a snapshot without windows even when rateLimits has them.
  const BucketResponse& bucket =
      response->codex_bucket ? *response->codex_bucket : response->rate_limits;

  UsageSnapshot s;
  s.observed_at = rfc3339::format_utc_seconds_z(observed_at);
  s.source = std::string(kAppServerSource);
  // A bucket without limitId gets "codex"; the name and plan stay absent when missing.
  s.limit_id = bucket.limit_id.value_or("codex");
  s.limit_name = bucket.limit_name;
  s.plan_type = bucket.plan_type;
  // The scope texts are fixed: "primary" and "secondary".
  s.primary = make_window(bucket.primary, "primary");
  s.secondary = make_window(bucket.secondary, "secondary");
  return s;
}

std::string_view usage_mode_word(UsageMode mode) {
  switch (mode) {
    case UsageMode::kSubscription:
      return "subscription";
    case UsageMode::kThirdParty:
      return "thirdParty";
    case UsageMode::kUnknown:
      return "unknown";
  }
  // Reached only by a value outside the three enumerators.
  return "unknown";
}

UsageMode determine_usage_mode(const std::optional<UsageSnapshot>& snapshot,
                               const std::optional<std::string>& provider) {
  // A provider other than "openai" (compared ignoring ASCII case, so "OpenAI" counts as openai)
  // means third party whatever the snapshot says. Otherwise no snapshot gives unknown, a window
  // of, say, 300 minutes gives subscription, and a snapshot whose windows are absent or have 0
  // minutes gives third party.
  if (provider && !text::equals_ignore_ascii_case(*provider, "openai")) {
    return UsageMode::kThirdParty;
  }
  if (!snapshot) return UsageMode::kUnknown;
  if (has_known_length(snapshot->primary) || has_known_length(snapshot->secondary)) {
    return UsageMode::kSubscription;
  }
  return UsageMode::kThirdParty;
}

}  // namespace zorvane::records
