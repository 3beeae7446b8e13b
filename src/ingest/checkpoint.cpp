/*
 * Writes and reads ParserCheckpoint and its nested records as JSON. The writers build compact
 * objects with json::Writer; each inner record is serialized into its own string and inserted with
 * raw. The readers first use record_fields to gather one pointer per known key, rejecting
 * non-objects and repeated keys. Small field readers then check presence and JSON type, and any
 * failure makes the whole reader answer nothing. Absent optionals are written as null and read
 * back from either null or a missing key.
 */
#include "ingest/checkpoint.h"

#include <array>
#include <cstdint>

#include "util/json_write.h"

namespace zorvane::ingest {
namespace {

// The members of `object` that belong to a record with the keys `names`, each found at most
// once; unknown keys are skipped. Nothing when `object` is not an object or a key repeats.
template <size_t N>
std::optional<std::array<const json::Value*, N>> record_fields(
    const json::Value& object, const std::array<std::string_view, N>& names) {
  if (!object.is_object()) return std::nullopt;
  // Value-initialized, so a key never seen stays nullptr, which the readers treat as missing.
  std::array<const json::Value*, N> found{};
  for (const auto& [key, value] : object.members()) {
    for (size_t i = 0; i < N; ++i) {
      if (key != names[i]) continue;
      // A second copy of a known key rejects the record, for example two "turn_id" members.
      if (found[i] != nullptr) return std::nullopt;
      found[i] = &value;
      break;
    }
  }
  return found;
}

std::optional<int64_t> read_count(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  // A missing field, or any value read_i64 refuses, gives none, and the caller rejects the whole
  // record.
  Result<int64_t> count = json::read_i64(*value, json::ReadContext(json::Source::kStoredText));
  if (!count.ok()) return std::nullopt;
  return *count;
}

// A required text: present and a JSON string.
bool read_text(const json::Value* value, std::string& out) {
  // A missing key or a non-string fails; the empty string is accepted.
  if (value == nullptr || !value->is_string()) return false;
  out = value->as_string();
  return true;
}

// An optional text: absent or null gives none; any other non-string is invalid.
bool read_optional_text(const json::Value* value, std::optional<std::string>& out) {
  // The reset makes a missing or null value mean no text, even if out held one.
  if (value == nullptr || value->is_null()) {
    out.reset();
    return true;
  }
  if (!value->is_string()) return false;
  out = value->as_string();
  return true;
}

bool is_absent(const json::Value* value) { return value == nullptr || value->is_null(); }

void write_optional_text(json::Writer& w, std::string_view key,
                         const std::optional<std::string>& value) {
  w.key(key);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

std::string usage_json(const TokenUsage& usage) {
  std::string out;
  records::serialize_token_usage(usage, out);
  return out;
}

std::string fingerprint_json(const std::optional<TokenCountFingerprint>& fingerprint) {
  // An absent fingerprint becomes the literal null, so the key is still written.
  if (!fingerprint) return "null";
  std::string out;
  serialize_token_count_fingerprint(*fingerprint, out);
  return out;
}

}  // namespace

void serialize_token_count_fingerprint(const TokenCountFingerprint& fingerprint, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  // last_usage is always written; total_usage is null when absent.
  w.key("last_usage").raw(usage_json(fingerprint.last_usage));
  w.key("total_usage");
  if (fingerprint.total_usage) {
    w.raw(usage_json(*fingerprint.total_usage));
  } else {
    w.null();
  }
  w.end_object();
}

void serialize_active_turn(const ActiveTurn& turn, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("turn_id", std::string_view(turn.turn_id));
  w.field("started_at", std::string_view(turn.started_at));
  write_optional_text(w, "title", turn.title);
  w.key("usage").raw(usage_json(turn.usage));
  w.key("last_token_event").raw(fingerprint_json(turn.last_token_event));
  w.end_object();
}

void serialize_parser_checkpoint(const ParserCheckpoint& checkpoint, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("session_id", std::string_view(checkpoint.session_id));
  write_optional_text(w, "project_path", checkpoint.project_path);
  write_optional_text(w, "model", checkpoint.model);
  w.key("active_turn");
  // The active turn is serialized into its own string, then inserted raw as this key's value.
  if (checkpoint.active_turn) {
    std::string turn;
    serialize_active_turn(*checkpoint.active_turn, turn);
    w.raw(turn);
  } else {
    w.null();
  }
  // The file-wide last event is always written, null when there is none.
  w.key("last_token_event").raw(fingerprint_json(checkpoint.last_token_event));
  w.end_object();
}

std::string serialize_parser_checkpoint(const ParserCheckpoint& checkpoint) {
  std::string out;
  serialize_parser_checkpoint(checkpoint, out);
  return out;
}

std::optional<TokenUsage> deserialize_token_usage(const json::Value& value) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "inputTokens",  "cachedInputTokens",     "cacheWriteInputTokens",
      "outputTokens", "reasoningOutputTokens", "totalTokens"};
  auto fields = record_fields(value, kNames);
  if (!fields) return std::nullopt;
  // Zeroed, so a count that is skipped stays 0.
  std::array<int64_t, 6> counts{};
  for (size_t i = 0; i < kNames.size(); ++i) {
    const json::Value* field = (*fields)[i];
    // Only a missing cacheWriteInputTokens (index 2) is let through, as 0. Any other missing count
    // reaches read_count as nullptr and rejects the usage.
    if (field == nullptr && i == 2) continue;  // cacheWriteInputTokens came later: 0
    std::optional<int64_t> count = read_count(field);
    if (!count) return std::nullopt;
    counts[i] = *count;
  }
  // The counts are passed in kNames order: input, cached, cache-write, output, reasoning, total.
  return TokenUsage{counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]};
}

std::optional<TokenCountFingerprint> deserialize_token_count_fingerprint(const json::Value& value) {
  static constexpr std::array<std::string_view, 2> kNames = {"last_usage", "total_usage"};
  auto fields = record_fields(value, kNames);
  // last_usage is required; without it the fingerprint is rejected before any usage is read.
  if (!fields || (*fields)[0] == nullptr) return std::nullopt;
  TokenCountFingerprint fingerprint;
  std::optional<TokenUsage> last = deserialize_token_usage(*(*fields)[0]);
  if (!last) return std::nullopt;
  fingerprint.last_usage = *last;
  // total_usage that is missing or null stays none; a present value that does not read rejects the
  // fingerprint.
  if (!is_absent((*fields)[1])) {
    fingerprint.total_usage = deserialize_token_usage(*(*fields)[1]);
    if (!fingerprint.total_usage) return std::nullopt;
  }
  return fingerprint;
}

namespace {

// An optional nested fingerprint: absent or null gives none; anything unreadable is invalid.
bool read_optional_fingerprint(const json::Value* value,
                               std::optional<TokenCountFingerprint>& out) {
  // Returns true without touching out; callers pass a freshly built record, so out is still none.
  if (is_absent(value)) return true;
  out = deserialize_token_count_fingerprint(*value);
  return out.has_value();
}

}  // namespace

std::optional<ActiveTurn> deserialize_active_turn(const json::Value& value) {
  static constexpr std::array<std::string_view, 5> kNames = {"turn_id", "started_at", "title",
                                                             "usage", "last_token_event"};
  auto fields = record_fields(value, kNames);
  if (!fields) return std::nullopt;
  ActiveTurn turn;
  // turn_id and started_at must both be present JSON strings.
  if (!read_text((*fields)[0], turn.turn_id)) return std::nullopt;
  if (!read_text((*fields)[1], turn.started_at)) return std::nullopt;
  if (!read_optional_text((*fields)[2], turn.title)) return std::nullopt;
  // usage has no default: a missing key rejects the turn.
  if ((*fields)[3] == nullptr) return std::nullopt;
  std::optional<TokenUsage> usage = deserialize_token_usage(*(*fields)[3]);
  if (!usage) return std::nullopt;
  turn.usage = *usage;
  if (!read_optional_fingerprint((*fields)[4], turn.last_token_event)) return std::nullopt;
  return turn;
}

std::optional<ParserCheckpoint> deserialize_parser_checkpoint(std::string_view text) {
  json::ParseResult parsed = json::parse(text);
  // Text that does not parse as JSON gives none, and the caller falls back to the empty
  // checkpoint.
  if (!parsed.ok()) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kNames = {"session_id", "project_path", "model",
                                                             "active_turn", "last_token_event"};
  // record_fields also rejects a top-level value that is not an object.
  auto fields = record_fields(*parsed.value, kNames);
  if (!fields) return std::nullopt;
  ParserCheckpoint checkpoint;
  if (!read_text((*fields)[0], checkpoint.session_id)) return std::nullopt;
  if (!read_optional_text((*fields)[1], checkpoint.project_path)) return std::nullopt;
  if (!read_optional_text((*fields)[2], checkpoint.model)) return std::nullopt;
  // A null or missing active_turn means no open turn; a present one must read completely or the
  // checkpoint fails.
  if (!is_absent((*fields)[3])) {
    checkpoint.active_turn = deserialize_active_turn(*(*fields)[3]);
    if (!checkpoint.active_turn) return std::nullopt;
  }
  // A checkpoint without last_token_event reads with none, the same as an explicit null.
  if (!read_optional_fingerprint((*fields)[4], checkpoint.last_token_event)) {
    return std::nullopt;
  }
  return checkpoint;
}

}  // namespace zorvane::ingest
