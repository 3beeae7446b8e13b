#include "ingest/line_skim_internal.h"

#include <cstdint>
#include <optional>

namespace zorvane::ingest::internal {
namespace {

bool acts_on_line_type(std::string_view type) {
  return type == "session_meta" || type == "turn_context" || type == "event_msg";
}

bool acts_on_event_type(std::string_view type) {
  return type == "task_started" || type == "user_message" || type == "token_count" ||
         type == "turn_aborted" || type == "task_complete" || type == "item_completed";
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
  }
  bool consume(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  size_t position() const { return pos_; }
  char peek() {
    skip_space();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // A string without escapes, as its raw content; nothing when it has an escape or no end.
  // REQUIRES: peek() == '"'
  std::optional<std::string_view> plain_string() {
    const size_t start = pos_ + 1;
    for (size_t i = start; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\\') return std::nullopt;
      if (c == '"') {
        pos_ = i + 1;
        return text_.substr(start, i - start);
      }
    }
    return std::nullopt;
  }
  // Skips a number, true, false or null.
  bool skip_scalar() {
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ',' || c == '}' || c == ']' || is_json_space(c)) break;
      ++pos_;
    }
    return pos_ > start;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The first member of the object at the cursor when it is "type" with a plain string value.
std::optional<std::string_view> leading_type_member(Cursor& cursor) {
  if (!cursor.consume('{') || cursor.peek() != '"') return std::nullopt;
  std::optional<std::string_view> key = cursor.plain_string();
  if (!key || *key != "type" || !cursor.consume(':') || cursor.peek() != '"') {
    return std::nullopt;
  }
  return cursor.plain_string();
}

// For an item_completed event, with the cursor after the payload's leading "type" member:
// whether the event may be the user's prompt. Only an "item" whose leading "type" is
// "UserMessage" is; the answer is yes whenever the members before "item" are not plain.
bool may_be_user_message(Cursor& cursor) {
  while (true) {
    if (cursor.peek() == '}') return false;  // no item: nothing to read
    if (!cursor.consume(',') || cursor.peek() != '"') return true;
    std::optional<std::string_view> key = cursor.plain_string();
    if (!key || !cursor.consume(':')) return true;
    const char next = cursor.peek();
    if (*key == "item") {
      if (next != '{') return true;
      std::optional<std::string_view> item = leading_type_member(cursor);
      return !item || *item == "UserMessage";
    }
    if (next == '"') {
      if (!cursor.plain_string()) return true;
    } else if (next == '{' || next == '[' || !cursor.skip_scalar()) {
      return true;
    }
  }
}

}  // namespace

LineSkim skim_line(std::string_view line, bool whole_line) {
  LineSkim parse_it;
  // Only a line that plausibly holds one object can be judged without parsing it.
  size_t end = line.size();
  if (whole_line) {
    while (end > 0 && is_json_space(line[end - 1])) --end;
    if (end == 0 || line[end - 1] != '}') return parse_it;
  }

  Cursor cursor(line.substr(0, end));
  if (!cursor.consume('{')) return parse_it;
  bool seen_timestamp = false;
  std::string_view timestamp;
  bool timestamp_is_text = false;
  std::optional<std::string_view> type;  // set once the first "type" member is read
  bool type_is_text = false;

  auto ignore = [&] {
    LineSkim skim;
    skim.verdict = LineSkim::Verdict::kIgnore;
    skim.has_timestamp = timestamp_is_text;
    skim.timestamp = timestamp;
    skim.judged_by = cursor.position();
    return skim;
  };

  bool first = true;
  while (true) {
    if (cursor.peek() == '}') return ignore();  // no type at all: only the timestamp counts
    if (!first && !cursor.consume(',')) return parse_it;
    first = false;
    if (cursor.peek() != '"') return parse_it;
    std::optional<std::string_view> key = cursor.plain_string();
    if (!key || !cursor.consume(':')) return parse_it;
    const char next = cursor.peek();

    if (*key == "timestamp" && !seen_timestamp) {
      seen_timestamp = true;
      if (next == '"') {
        std::optional<std::string_view> text = cursor.plain_string();
        if (!text) return parse_it;
        timestamp = *text;
        timestamp_is_text = true;
      } else if (next == '{' || next == '[' || !cursor.skip_scalar()) {
        return parse_it;
      }
    } else if (*key == "type" && !type) {
      if (next == '"') {
        type = cursor.plain_string();
        if (!type) return parse_it;
        type_is_text = true;
      } else if (next == '{' || next == '[' || !cursor.skip_scalar()) {
        return parse_it;
      } else {
        type = std::string_view();
      }
      if (type_is_text && (*type == "session_meta" || *type == "turn_context")) {
        return parse_it;
      }
    } else if (*key == "payload" && type && type_is_text && *type == "event_msg") {
      if (!seen_timestamp) return parse_it;
      std::optional<std::string_view> event = leading_type_member(cursor);
      if (!event) return parse_it;
      if (*event == "item_completed") {
        if (may_be_user_message(cursor)) return parse_it;
      } else if (acts_on_event_type(*event)) {
        return parse_it;
      }
      return ignore();
    } else if (next == '"') {
      if (!cursor.plain_string()) return parse_it;
    } else if (next == '{' || next == '[' || !cursor.skip_scalar()) {
      // A nested value before the line is judged: not worth skipping by hand.
      return parse_it;
    }

    if (type && seen_timestamp && !(type_is_text && acts_on_line_type(*type))) return ignore();
  }
}

}  // namespace zorvane::ingest::internal
