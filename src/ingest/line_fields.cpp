#include "ingest/line_fields_internal.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "util/json_pull.h"
#include "util/text.h"

namespace zorvane::ingest::internal {
namespace {

using json::PullReader;
using Kind = PullReader::Kind;

// A count too large for any number is a value a count cannot hold: it reads as 0 on its own,
// and the rest of its line counts as written.
constexpr json::NumberBound kLineNumbers = json::NumberBound::kNone;

// Reads the value at the reader into `field` (a text is decoded, anything else only checked).
bool read_text_field(PullReader& reader, TextField& field) {
  field.present = true;
  if (reader.peek() != Kind::kString) return reader.skip();
  field.is_text = true;
  return reader.read_string(field.text);
}

// A prompt's text as far as its title may need it (see kPromptTextLimit); the rest is passed
// through the reader's window.
bool read_prompt_field(PullReader& reader, TextField& field) {
  field.present = true;
  if (reader.peek() != Kind::kString) return reader.skip();
  field.is_text = true;
  return reader.read_string_prefix(field.text, kPromptTextLimit);
}

// Appends what of `text` fits in kPromptTextLimit bytes of `out`, cut between characters.
void append_within_limit(std::string& out, std::string_view text) {
  if (out.size() >= kPromptTextLimit) return;
  out.append(text::utf8_prefix(text, kPromptTextLimit - out.size()));
}

// A first-wins member: read once, passed over when given again.
bool read_first(PullReader& reader, TextField& field) {
  return field.present ? reader.skip() : read_text_field(reader, field);
}

// A count is a JSON integer within 0 and the 64-bit limit; anything else (a negative count
// among them: no turn uses fewer than no tokens, and a number beyond any bound) reads as 0, as
// a value the key cannot hold.
bool read_count(PullReader& reader, int64_t& count) {
  if (reader.peek() != Kind::kNumber) return reader.skip();
  std::optional<int64_t> value;
  if (!reader.read_number(value)) return false;
  count = value && *value > 0 ? *value : 0;
  return true;
}

// Walks the members of the object at the reader, handing each key to `read_member`, which
// must read or skip its value. A value that is not an object is only checked.
template <typename ReadMember>
bool read_members(PullReader& reader, ReadMember&& read_member) {
  if (reader.peek() != Kind::kObject) return reader.skip();
  if (!reader.enter_object()) return false;
  std::string_view key;
  while (reader.next_member(key)) {
    if (!read_member(key)) return false;
  }
  return !reader.failed();
}

// A log usage object: the first copy of each of its six keys counts.
bool read_usage(PullReader& reader, UsageField& field) {
  field = UsageField{true, {}};
  records::TokenUsage& usage = field.usage;
  int64_t* const counts[] = {
      &usage.input_tokens,  &usage.cached_input_tokens,     &usage.cache_write_input_tokens,
      &usage.output_tokens, &usage.reasoning_output_tokens, &usage.total_tokens};
  bool seen[6] = {};
  return read_members(reader, [&](std::string_view key) {
    const size_t k = key == "input_tokens"               ? 0
                     : key == "cached_input_tokens"      ? 1
                     : key == "cache_write_input_tokens" ? 2
                     : key == "output_tokens"            ? 3
                     : key == "reasoning_output_tokens"  ? 4
                     : key == "total_tokens"             ? 5
                                                         : 6;
    if (k == 6 || seen[k]) return reader.skip();
    seen[k] = true;
    return read_count(reader, *counts[k]);
  });
}

// The payload's "info": each copy replaces what an earlier one gave, as a pointer lookup finds
// the last; within it the last "last_token_usage" and "total_token_usage" count.
bool read_info(PullReader& reader, LineFields& fields) {
  fields.last_usage = UsageField{};
  fields.total_usage = UsageField{};
  return read_members(reader, [&](std::string_view key) {
    if (key == "last_token_usage") return read_usage(reader, fields.last_usage);
    if (key == "total_token_usage") return read_usage(reader, fields.total_usage);
    return reader.skip();
  });
}

// The "content" parts of a UserMessage item: the text of each part of type "text".
bool read_item_content(PullReader& reader, LineFields& fields) {
  if (reader.peek() != Kind::kArray) return reader.skip();
  if (!reader.enter_array()) return false;
  TextField part_type;
  TextField part_text;
  bool first = true;
  while (reader.next_item()) {
    part_type.clear();
    part_text.clear();
    const bool ok = read_members(reader, [&](std::string_view key) {
      if (key == "type") return read_first(reader, part_type);
      if (key == "text") {
        return part_text.present ? reader.skip() : read_prompt_field(reader, part_text);
      }
      return reader.skip();
    });
    if (!ok) return false;
    if (!part_type.is_text || std::string_view(part_type.text) != "text" || !part_text.is_text)
      continue;
    if (!first) append_within_limit(fields.item_text, "\n");
    append_within_limit(fields.item_text, part_text.text);
    first = false;
  }
  return !reader.failed();
}

bool read_item(PullReader& reader, LineFields& fields) {
  TextField type;
  bool content_seen = false;
  const bool ok = read_members(reader, [&](std::string_view key) {
    if (key == "type") return read_first(reader, type);
    if (key != "content" || content_seen) return reader.skip();
    content_seen = true;
    if (type.present && !(type.is_text && std::string_view(type.text) == "UserMessage"))
      return reader.skip();
    return read_item_content(reader, fields);
  });
  fields.user_message_item = type.is_text && std::string_view(type.text) == "UserMessage";
  return ok;
}

enum class LineType { kUnknown, kSessionMeta, kTurnContext, kEventMsg, kOther };

LineType line_type(const TextField& field) {
  if (!field.present) return LineType::kUnknown;
  if (!field.is_text) return LineType::kOther;
  const std::string_view type = field.text;
  if (type == "session_meta") return LineType::kSessionMeta;
  if (type == "turn_context") return LineType::kTurnContext;
  if (type == "event_msg") return LineType::kEventMsg;
  return LineType::kOther;
}

bool read_session_payload(PullReader& reader, LineFields& fields) {
  return read_members(reader, [&](std::string_view key) {
    if (key == "id") return read_first(reader, fields.id);
    if (key == "session_id") return read_first(reader, fields.session_id);
    if (key == "cwd") return read_first(reader, fields.cwd);
    return reader.skip();
  });
}

// Each payload of a turn_context line replaces the model an earlier one gave.
bool read_context_payload(PullReader& reader, LineFields& fields) {
  fields.model.clear();
  return read_members(reader, [&](std::string_view key) {
    if (key != "model") return reader.skip();
    fields.model.clear();
    return read_text_field(reader, fields.model);
  });
}

// Whether a member of an event payload can matter once the event's type is known (while it is
// not known, every member that matters to some event is read).
bool wanted_for_event(std::string_view key, const TextField& event) {
  if (!event.present) return true;
  if (!event.is_text) return false;
  const std::string_view type = event.text;
  if (key == "turn_id") {
    return type == "task_started" || type == "turn_aborted" || type == "task_complete";
  }
  if (key == "message") return type == "user_message";
  if (key == "item") return type == "item_completed";
  return type == "token_count";  // "info"
}

bool read_event_payload(PullReader& reader, LineFields& fields) {
  bool item_seen = false;
  return read_members(reader, [&](std::string_view key) {
    if (key == "type") return read_first(reader, fields.event);
    const bool known = key == "turn_id" || key == "message" || key == "item" || key == "info";
    if (!known || !wanted_for_event(key, fields.event)) {
      if (key == "item") item_seen = true;
      return reader.skip();
    }
    if (key == "turn_id") return read_first(reader, fields.turn_id);
    if (key == "message") {
      return fields.message.present ? reader.skip() : read_prompt_field(reader, fields.message);
    }
    if (key == "info") return read_info(reader, fields);
    if (item_seen) return reader.skip();  // the first "item" counts
    item_seen = true;
    return read_item(reader, fields);
  });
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

// The line: its bytes at hand, or a source to read them from.
struct LineInput {
  std::string_view text;
  json::PullSource* source = nullptr;
};

// Reads a payload that came before the line's type was known, from where it starts in the line.
// REQUIRES: the line was read whole without a fault.
bool read_payload_at(const LineInput& line, uint64_t start, LineType type, LineFields& fields) {
  if (line.source != nullptr) {
    PullReader reader(*line.source, start, PullReader::kSourceStep, kLineNumbers);
    return read_payload(reader, type, fields);
  }
  PullReader reader(line.text.substr(static_cast<size_t>(start)), kLineNumbers);
  return read_payload(reader, type, fields);
}

bool read_fields(PullReader& reader, const LineInput& line, LineFields& fields) {
  fields.clear();
  if (reader.peek() != Kind::kObject) return reader.skip() && reader.finish();
  if (!reader.enter_object()) return false;
  fields.is_object = true;
  // The payload counts by its first copy, except on turn_context lines, whose model is looked up
  // by a pointer and so comes from the last. A payload met before the type is read afterwards.
  bool payload_seen = false;
  std::optional<uint64_t> first_unread_payload;
  std::optional<uint64_t> last_unread_payload;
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
  clear_text(item_text);
  last_usage = UsageField{};
  total_usage = UsageField{};
}

bool read_line_fields(std::string_view line, LineFields& fields) {
  PullReader reader(line, kLineNumbers);
  return read_fields(reader, LineInput{line}, fields);
}

bool read_line_fields(json::PullSource& line, LineFields& fields) {
  PullReader reader(line, 0, PullReader::kSourceStep, kLineNumbers);
  return read_fields(reader, LineInput{{}, &line}, fields);
}

}  // namespace zorvane::ingest::internal
