// The rollout parser's state between two reads of one session log (`ParserCheckpoint`), kept
// as compact JSON in the `state_json` of the log's file-progress row.
//
// The JSON form has snake_case keys; token counts inside it use the camelCase `TokenUsage`
// form of the receipts. Reading is strict: one JSON object, no repeated known key, required
// keys present, values of the right JSON type; unknown keys are skipped. Anything else makes
// the whole text unreadable, and callers then start from the empty checkpoint.
// Plain value types and pure functions; thread-compatible.
#ifndef ZORVANE_INGEST_CHECKPOINT_H_
#define ZORVANE_INGEST_CHECKPOINT_H_

#include <optional>
#include <string>
#include <string_view>

#include "records/token_usage.h"
#include "util/json_read.h"

namespace zorvane::ingest {

using records::TokenUsage;

// One `token_count` event as seen in the log: a later event equal to it is a repeat.
struct TokenCountFingerprint {
  TokenUsage last_usage;
  std::optional<TokenUsage> total_usage;

  bool operator==(const TokenCountFingerprint&) const = default;
};

// The turn that has started and not yet ended.
struct ActiveTurn {
  std::string turn_id;
  std::string started_at;  // the task_started line's timestamp text, verbatim
  std::optional<std::string> title;
  TokenUsage usage;  // running sum of the counted token events
  // The last token event counted for this turn.
  std::optional<TokenCountFingerprint> last_token_event;

  bool operator==(const ActiveTurn&) const = default;
};

struct ParserCheckpoint {
  std::string session_id;
  std::optional<std::string> project_path;
  std::optional<std::string> model;
  std::optional<ActiveTurn> active_turn;
  // The last token event of the whole file (counted or not, any turn). The Codex CLI repeats
  // the previous event at the start of a turn and around aborts; comparing with this one keeps
  // those repeats out of the next turn. Optional on read: older checkpoints lack it.
  std::optional<TokenCountFingerprint> last_token_event;

  bool operator==(const ParserCheckpoint&) const = default;
};

// Compact JSON writers; keys always present, absent values written as null.
void serialize_token_count_fingerprint(const TokenCountFingerprint& fingerprint, std::string& out);
void serialize_active_turn(const ActiveTurn& turn, std::string& out);
void serialize_parser_checkpoint(const ParserCheckpoint& checkpoint, std::string& out);
std::string serialize_parser_checkpoint(const ParserCheckpoint& checkpoint);

// Readers; nothing when the value (or anything nested in it) does not read.
std::optional<TokenUsage> deserialize_token_usage(const json::Value& value);
std::optional<TokenCountFingerprint> deserialize_token_count_fingerprint(const json::Value& value);
std::optional<ActiveTurn> deserialize_active_turn(const json::Value& value);
std::optional<ParserCheckpoint> deserialize_parser_checkpoint(std::string_view text);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_CHECKPOINT_H_
