#include "ingest/line_fields.h"

#include <cstdint>
#include <optional>

#include "util/json_pull.h"

namespace zorvane::ingest::internal {
namespace {

using json::PullReader;
using Kind = PullReader::Kind;

// Reads the value at the reader into `field` (a text is decoded, anything else only checked).
bool read_text_field(PullReader& reader, TextField& field) {
  field.present = true;
  if (reader.peek() != Kind::kString) return reader.skip();
  field.is_text = true;
  return reader.read_string(field.text);
}

// A first-wins member: read once, passed over when given again.
bool read_first(PullReader& reader, TextField& field) {
  return field.present ? reader.skip() : read_text_field(reader, field);
}

bool read_count(PullReader& reader, int64_t& count) {
  if (reader.peek() != Kind::kNumber) return reader.skip();
  std::optional<int64_t> value;
  if (!reader.read_number(value)) return false;
  count = value.value_or(0);
  return true;
}

// A log usage object: the first copy of each of its six keys counts.
bool read_usage(PullReader& reader, UsageField& field) {
  field = UsageField{true, {}};
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  records::TokenUsage& usage = field.usage;
  int64_t* const counts[] = {
      &usage.input_tokens,  &usage.cached_input_tokens,     &usage.cache_write_input_tokens,
      &usage.output_tokens, &usage.reasoning_output_tokens, &usage.total_tokens};
  static constexpr std::string_view kKeys[] = {
      "input_tokens",  "cached_input_tokens",     "cache_write_input_tokens",
      "output_tokens", "reasoning_output_tokens", "total_tokens"};
  bool seen[6] = {};
  std::string_view key;
  while (reader.next_member(key)) {
    size_t k = 0;
    while (k < 6 && kKeys[k] != key) ++k;
    if (k == 6 || seen[k]) {
      if (!reader.skip()) return false;
      continue;
    }
    seen[k] = true;
    if (!read_count(reader, *counts[k])) return false;
  }
  return !reader.failed();
}

// The payload's "info": each copy replaces what an earlier one gave, as a pointer lookup finds
// the last; within it the last "last_token_usage" and "total_token_usage" count.
bool read_info(PullReader& reader, LineFields& fields) {
  fields.last_usage = UsageField{};
  fields.total_usage = UsageField{};
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  std::string_view key;
  while (reader.next_member(key)) {
    bool ok;
    if (key == "last_token_usage") {
      ok = read_usage(reader, fields.last_usage);
    } else if (key == "total_token_usage") {
      ok = read_usage(reader, fields.total_usage);
    } else {
      ok = reader.skip();
    }
    if (!ok) return false;
  }
  return !reader.failed();
}

// The "content" parts of a UserMessage item: the text of each part of type "text".
bool read_item_content(PullReader& reader, LineFields& fields) {
  if (reader.peek() != Kind::kArray) return reader.skip();
  if (!reader.enter_array()) return false;
  TextField part_type;
  TextField part_text;
  bool first = true;
  while (reader.next_item()) {
    if (reader.peek() != Kind::kObject) {
      if (!reader.skip()) return false;
      continue;
    }
    if (!reader.enter_object()) return false;
    part_type.clear();
    part_text.clear();
    std::string_view key;
    while (reader.next_member(key)) {
      bool ok;
      if (key == "type") {
        ok = read_first(reader, part_type);
      } else if (key == "text") {
        ok = read_first(reader, part_text);
      } else {
        ok = reader.skip();
      }
      if (!ok) return false;
    }
    if (reader.failed()) return false;
    if (!part_type.is_text || part_type.text != "text" || !part_text.is_text) continue;
    if (!first) fields.item_text.push_back('\n');
    fields.item_text += part_text.text;
    first = false;
  }
  return !reader.failed();
}

bool read_item(PullReader& reader, LineFields& fields) {
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  TextField type;
  bool content_seen = false;
  std::string_view key;
  while (reader.next_member(key)) {
    bool ok;
    if (key == "type") {
      ok = read_first(reader, type);
    } else if (key == "content" && !content_seen &&
               (!type.present || (type.is_text && type.text == "UserMessage"))) {
      content_seen = true;
      ok = read_item_content(reader, fields);
    } else {
      if (key == "content") content_seen = true;
      ok = reader.skip();
    }
    if (!ok) return false;
  }
  fields.user_message_item = type.is_text && type.text == "UserMessage";
  return !reader.failed();
}

enum class LineType { kUnknown, kSessionMeta, kTurnContext, kEventMsg, kOther };

LineType line_type(const TextField& type) {
  if (!type.present) return LineType::kUnknown;
  if (!type.is_text) return LineType::kOther;
  if (type.text == "session_meta") return LineType::kSessionMeta;
  if (type.text == "turn_context") return LineType::kTurnContext;
  if (type.text == "event_msg") return LineType::kEventMsg;
  return LineType::kOther;
}

bool read_session_payload(PullReader& reader, LineFields& fields) {
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  std::string_view key;
  while (reader.next_member(key)) {
    bool ok;
    if (key == "id") {
      ok = read_first(reader, fields.id);
    } else if (key == "session_id") {
      ok = read_first(reader, fields.session_id);
    } else if (key == "cwd") {
      ok = read_first(reader, fields.cwd);
    } else {
      ok = reader.skip();
    }
    if (!ok) return false;
  }
  return !reader.failed();
}

// Each payload of a turn_context line replaces the model an earlier one gave.
bool read_context_payload(PullReader& reader, LineFields& fields) {
  fields.model.clear();
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  std::string_view key;
  while (reader.next_member(key)) {
    if (key == "model") {
      fields.model.clear();
      if (!read_text_field(reader, fields.model)) return false;
    } else if (!reader.skip()) {
      return false;
    }
  }
  return !reader.failed();
}

// Whether a member of an event payload can matter once the event's type is known (while it is
// not known, every member that matters to some event is read).
bool wanted_for_event(std::string_view key, const TextField& event) {
  if (!event.present) return true;
  if (!event.is_text) return false;
  const std::string& type = event.text;
  if (key == "turn_id") {
    return type == "task_started" || type == "turn_aborted" || type == "task_complete";
  }
  if (key == "message") return type == "user_message";
  if (key == "item") return type == "item_completed";
  return type == "token_count";  // "info"
}

bool read_event_payload(PullReader& reader, LineFields& fields) {
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  bool item_seen = false;
  std::string_view key;
  while (reader.next_member(key)) {
    bool ok;
    if (key == "type") {
      ok = read_first(reader, fields.event);
    } else if (key == "turn_id" && wanted_for_event(key, fields.event)) {
      ok = read_first(reader, fields.turn_id);
    } else if (key == "message" && wanted_for_event(key, fields.event)) {
      ok = read_first(reader, fields.message);
    } else if (key == "item" && !item_seen && wanted_for_event(key, fields.event)) {
      item_seen = true;
      ok = read_item(reader, fields);
    } else if (key == "info" && wanted_for_event(key, fields.event)) {
      ok = read_info(reader, fields);
    } else {
      if (key == "item") item_seen = true;
      ok = reader.skip();
    }
    if (!ok) return false;
  }
  return !reader.failed();
}

bool read_payload(PullReader& reader, LineType type, LineFields& fields) {
  switch (type) {
    case LineType::kSessionMeta:
      return read_session_payload(reader, fields);
    case LineType::kTurnContext:
      return read_context_payload(reader, fields);
    case LineType::kEventMsg:
      return read_event_payload(reader, fields);
    default:
      return reader.skip();
  }
}

// Reads a payload that came before the line's type was known, from where it starts in `line`.
// REQUIRES: the line was read whole without a fault.
bool read_payload_at(std::string_view line, size_t start, LineType type, LineFields& fields) {
  PullReader reader(line.substr(start));
  return read_payload(reader, type, fields);
}

}  // namespace

void LineFields::clear() {
  is_object = false;
  timestamp.clear();
  type.clear();
  id.clear();
  session_id.clear();
  cwd.clear();
  model.clear();
  event.clear();
  turn_id.clear();
  message.clear();
  user_message_item = false;
  item_text.clear();
  last_usage = UsageField{};
  total_usage = UsageField{};
}

bool read_line_fields(std::string_view line, LineFields& fields) {
  fields.clear();
  PullReader reader(line);
  if (reader.peek() != Kind::kObject) return reader.skip() && reader.finish();
  if (!reader.enter_object()) return false;
  fields.is_object = true;
  // The payload counts by its first copy, except on turn_context lines, whose model is looked up
  // by a pointer and so comes from the last. A payload met before the type is read afterwards.
  bool payload_seen = false;
  std::optional<size_t> first_unread_payload;
  std::optional<size_t> last_unread_payload;
  bool last_payload_read = false;
  std::string_view key;
  while (reader.next_member(key)) {
    bool ok;
    if (key == "timestamp") {
      ok = read_first(reader, fields.timestamp);
    } else if (key == "type") {
      ok = read_first(reader, fields.type);
    } else if (key == "payload") {
      const LineType type = line_type(fields.type);
      const bool first = !payload_seen;
      payload_seen = true;
      if (type == LineType::kUnknown) {
        reader.peek();  // to the value's first byte
        if (first) first_unread_payload = reader.offset();
        last_unread_payload = reader.offset();
        last_payload_read = false;
        ok = reader.skip();
      } else if (first || type == LineType::kTurnContext) {
        last_payload_read = true;
        ok = read_payload(reader, type, fields);
      } else {
        ok = reader.skip();
      }
    } else {
      ok = reader.skip();
    }
    if (!ok) return false;
  }
  if (!reader.finish()) return false;

  const LineType type = line_type(fields.type);
  if (type == LineType::kTurnContext && last_unread_payload && !last_payload_read) {
    return read_payload_at(line, *last_unread_payload, type, fields);
  }
  if ((type == LineType::kSessionMeta || type == LineType::kEventMsg) && first_unread_payload) {
    return read_payload_at(line, *first_unread_payload, type, fields);
  }
  return true;
}

}  // namespace zorvane::ingest::internal
