// The few members of a session-log line that the rollout parser acts on, read straight from the
// line's bytes with a pull reader: no tree of the line is built.
//
// Which copy of a repeated key counts is fixed per key, so a line reads the same whichever way
// it is taken apart: the first one for plain members, the last one along the two JSON-pointer
// paths the parser follows (`/payload/model` of turn_context lines, `/info/last_token_usage`
// and `/info/total_token_usage` in a token_count payload).
//
// Internal to the rollout parser. Thread-compatible.
#ifndef ZORVANE_INGEST_LINE_FIELDS_INTERNAL_H_
#define ZORVANE_INGEST_LINE_FIELDS_INTERNAL_H_

#include <string>
#include <string_view>

#include "records/token_usage.h"
#include "util/json_pull.h"

namespace zorvane::ingest::internal {

// Texts up to this size keep their storage from line to line; a larger one (a long prompt) is
// given back once its line is done.
inline constexpr size_t kKeptTextCapacity = 64 << 10;

inline void clear_text(std::string& text) {
  if (text.capacity() > kKeptTextCapacity) {
    std::string().swap(text);
  } else {
    text.clear();
  }
}

// Bytes kept of a prompt's text (a user_message's "message", each text part of a UserMessage
// item, and their join): its title is made from its first characters, and a prompt of hundreds
// of megabytes must cost no more memory than a line the parser passes over. The title of a
// longer prompt is that of its first 1 MiB.
inline constexpr size_t kPromptTextLimit = 1 << 20;

// One member as found: absent, or present with its decoded text when its value is a string.
struct TextField {
  bool present = false;
  bool is_text = false;
  std::string text;

  void clear() {
    present = false;
    is_text = false;
    clear_text(text);
  }
};

// A log usage object found along a path: absent, or present with its six counts (zeros when the
// value is not an object; each count 0 unless a JSON integer within the signed 64-bit range).
struct UsageField {
  bool present = false;
  records::TokenUsage usage;
};

struct LineFields {
  bool is_object = false;  // the line's value is an object: nothing else is set otherwise
  TextField timestamp;     // "timestamp"
  TextField type;          // "type"
  // session_meta: "id", "session_id" and "cwd" of the payload.
  TextField id;
  TextField session_id;
  TextField cwd;
  // turn_context: "/payload/model".
  TextField model;
  // event_msg: the payload's "type", "turn_id" and "message".
  TextField event;
  TextField turn_id;
  TextField message;
  // event_msg item_completed: the payload's "item" is an object whose "type" is "UserMessage";
  // `item_text` then joins the "text" of its "content" parts of type "text" with line feeds.
  bool user_message_item = false;
  std::string item_text;
  // event_msg token_count.
  UsageField last_usage;
  UsageField total_usage;

  // Empties every field, keeping the storage of texts up to kKeptTextCapacity.
  void clear();
};

// Reads `line`, one JSON value with white space around it allowed, into `fields`. False when the
// line is not one valid JSON value (exactly when `json::parse` refuses it with
// `NumberBound::kNone`: a number too large for a double fails no line); `fields` is then
// unspecified.
bool read_line_fields(std::string_view line, LineFields& fields);
// The same for a line read from `line` piece by piece: the fields are read and everything else
// is skipped within a fixed amount of memory, however long the line (a text field is held
// whole).
bool read_line_fields(json::PullSource& line, LineFields& fields);

}  // namespace zorvane::ingest::internal

#endif  // ZORVANE_INGEST_LINE_FIELDS_INTERNAL_H_
