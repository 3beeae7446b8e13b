#include "tree_rollout_state.h"

#include <cstdint>
#include <utility>

#include "ingest/line_skim_internal.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::ingest::testing {
namespace {

const json::Value* member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

void copy_string(json::Writer& out, std::string_view key, const std::string* value) {
  if (value != nullptr) out.field(key, *value);
}

int64_t count_or_zero(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr) return 0;
  Result<int64_t> count = json::read_i64(*value, json::ReadContext(json::Source::kStoredText));
  return count.ok() && *count > 0 ? *count : 0;
}

// A log usage object as its six counts: each 0 unless a JSON integer within the signed 64-bit
// range, all 0 when the value is no object.
void copy_usage(json::Writer& out, std::string_view key, const json::Value* value) {
  if (value == nullptr) return;
  out.key(key).begin_object();
  for (std::string_view count : {"input_tokens", "cached_input_tokens", "cache_write_input_tokens",
                                 "output_tokens", "reasoning_output_tokens", "total_tokens"}) {
    out.field(count, value->is_object() ? count_or_zero(*value, count) : int64_t{0});
  }
  out.end_object();
}

// The prompt of an `item_completed` event whose item is the user's message: its text parts
// joined by line feeds, written as the item's one text part.
void copy_user_message_item(json::Writer& out, const json::Value& payload) {
  const json::Value* item = member(payload, "item");
  if (item == nullptr) return;
  const std::string* type = string_member(*item, "type");
  if (type == nullptr || *type != "UserMessage") return;
  std::string message;
  bool first = true;
  const json::Value* content = member(*item, "content");
  if (content != nullptr && content->is_array()) {
    for (const json::Value& part : content->items()) {
      const std::string* part_type = string_member(part, "type");
      const std::string* text = string_member(part, "text");
      if (part_type == nullptr || *part_type != "text" || text == nullptr) continue;
      if (!first) message.push_back('\n');
      message += *text;
      first = false;
    }
  }
  out.key("item").begin_object().field("type", "UserMessage").key("content").begin_array();
  out.begin_object().field("type", "text").field("text", message).end_object();
  out.end_array().end_object();
}

void copy_payload(json::Writer& out, std::string_view type, const json::Value& line,
                  const json::Value& payload) {
  out.key("payload").begin_object();
  if (type == "session_meta") {
    if (const json::Value* id = member(payload, "id")) {
      out.key("id");
      id->is_string() ? out.string(id->as_string()) : out.null();
    } else {
      copy_string(out, "session_id", string_member(payload, "session_id"));
    }
    copy_string(out, "cwd", string_member(payload, "cwd"));
  } else if (type == "turn_context") {
    const json::Value* model = line.pointer("/payload/model");
    if (model != nullptr && model->is_string()) out.field("model", model->as_string());
  } else if (type == "event_msg") {
    // The event's type first, where the skim of a line looks for it.
    copy_string(out, "type", string_member(payload, "type"));
    copy_string(out, "turn_id", string_member(payload, "turn_id"));
    copy_string(out, "message", string_member(payload, "message"));
    copy_user_message_item(out, payload);
    const json::Value* last = payload.pointer("/info/last_token_usage");
    const json::Value* total = payload.pointer("/info/total_token_usage");
    if (last != nullptr || total != nullptr) {
      out.key("info").begin_object();
      copy_usage(out, "last_token_usage", last);
      copy_usage(out, "total_token_usage", total);
      out.end_object();
    }
  }
  out.end_object();
}

}  // namespace

std::string plain_line(const json::Value& line) {
  std::string text;
  json::Writer out(text);
  if (!line.is_object()) {
    out.null();
    return text;
  }
  out.begin_object();
  copy_string(out, "timestamp", string_member(line, "timestamp"));
  if (const std::string* type = string_member(line, "type")) {
    static const json::Value kNull;
    const json::Value* payload = line.find("payload");
    out.field("type", *type);
    copy_payload(out, *type, line, payload != nullptr ? *payload : kNull);
  }
  out.end_object();
  return text;
}

bool TreeRolloutState::handle_line(std::string_view line) {
  // The lines the skim passes over are never read as trees by the parser either.
  if (internal::skim_line(line).verdict == internal::LineSkim::Verdict::kIgnore) {
    return state_.handle_line(line);
  }
  // A line with bytes that are not UTF-8 is read with each replaced by U+FFFD.
  json::ParseOptions options;
  options.numbers = json::NumberBound::kNone;
  json::ParseResult parsed = json::parse(line, options);
  if (!parsed.ok()) {
    if (text::is_valid_utf8(line)) return false;
    parsed = json::parse(text::to_lossy_utf8(line), options);
    if (!parsed.ok()) return false;
  }
  return state_.handle_line(plain_line(*parsed.value));
}

}  // namespace zorvane::ingest::testing
