// The rollout parser's line rules as they were read before the pull reader: each line the
// parser acts on is parsed into a JSON tree and looked up there. Kept as the oracle that the
// pull reader's results are compared with.
#include "tree_rollout_state.h"

#include <cstdint>
#include <utility>

#include "ingest/line_skim.h"
#include "ingest/title.h"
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

int64_t count_or_zero(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr) return 0;
  Result<int64_t> count = json::read_i64(*value, json::ReadContext(json::Source::kStoredText));
  return count.ok() && *count > 0 ? *count : 0;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

void add_usage(TokenUsage& sum, const TokenUsage& add) {
  sum.input_tokens = saturating_add(sum.input_tokens, add.input_tokens);
  sum.cached_input_tokens = saturating_add(sum.cached_input_tokens, add.cached_input_tokens);
  sum.cache_write_input_tokens =
      saturating_add(sum.cache_write_input_tokens, add.cache_write_input_tokens);
  sum.output_tokens = saturating_add(sum.output_tokens, add.output_tokens);
  sum.reasoning_output_tokens =
      saturating_add(sum.reasoning_output_tokens, add.reasoning_output_tokens);
  sum.total_tokens = saturating_add(sum.total_tokens, add.total_tokens);
}

// The prompt of a current CLI's `item_completed` event whose item is the user's message: its
// text parts joined by line feeds. None for any other item.
std::optional<std::string> user_message_item_text(const json::Value& payload) {
  const json::Value* item = member(payload, "item");
  if (item == nullptr) return std::nullopt;
  const std::string* type = string_member(*item, "type");
  if (type == nullptr || *type != "UserMessage") return std::nullopt;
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
  return message;
}

}  // namespace

std::optional<TokenUsage> read_token_usage(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) return TokenUsage{};
  return TokenUsage{count_or_zero(*value, "input_tokens"),
                    count_or_zero(*value, "cached_input_tokens"),
                    count_or_zero(*value, "cache_write_input_tokens"),
                    count_or_zero(*value, "output_tokens"),
                    count_or_zero(*value, "reasoning_output_tokens"),
                    count_or_zero(*value, "total_tokens")};
}

void apply_token_count(std::optional<ActiveTurn>& turn,
                       std::optional<TokenCountFingerprint>& file_last_event,
                       const json::Value& payload) {
  const json::Value* last_value = payload.pointer("/info/last_token_usage");
  if (last_value == nullptr) return;
  TokenCountFingerprint event;
  event.last_usage = *read_token_usage(last_value);
  event.total_usage = read_token_usage(payload.pointer("/info/total_token_usage"));
  // A checkpoint written before the file-wide fingerprint existed has only the turn's own.
  const std::optional<TokenCountFingerprint>& previous =
      file_last_event || !turn ? file_last_event : turn->last_token_event;
  const bool repeat = previous && *previous == event;
  file_last_event = event;
  if (!turn || repeat) return;
  add_usage(turn->usage, event.last_usage);
  turn->last_token_event = event;
}

TreeRolloutState::TreeRolloutState(ParserCheckpoint start, bool include_titles,
                                   std::optional<rfc3339::Nanos> cutoff,
                                   std::optional<rfc3339::Nanos> newest)
    : state_(std::move(start)), include_titles_(include_titles), cutoff_(cutoff), newest_(newest) {}

bool TreeRolloutState::handle_line(std::string_view line) {
  // Most bytes of a log are in lines the parser does not act on. Those are judged by the few
  // members at their start (type and timestamp) and not read further: only their timestamp
  // counts, so checking the rest of such a line would change nothing but that.
  const internal::LineSkim skim = internal::skim_line(line);
  if (skim.verdict == internal::LineSkim::Verdict::kIgnore) {
    if (skim.has_timestamp) note_timestamp(skim.timestamp);
    return true;
  }
  // The parser refuses invalid UTF-8 and blank lines on its own. A complete line with bytes
  // that are not UTF-8 is read with each replaced by U+FFFD, so that a task_complete among
  // them still closes its turn.
  json::ParseResult parsed = json::parse(line);
  if (!parsed.ok()) {
    if (text::is_valid_utf8(line)) return false;
    parsed = json::parse(text::to_lossy_utf8(line));
    if (!parsed.ok()) return false;
  }
  handle_value(*parsed.value);
  return true;
}

void TreeRolloutState::note_timestamp(std::string_view timestamp) {
  std::optional<rfc3339::Timestamp> instant = rfc3339::parse(timestamp);
  if (instant && (!newest_ || *newest_ < instant->utc)) newest_ = instant->utc;
}

void TreeRolloutState::handle_value(const json::Value& line) {
  if (!line.is_object()) return;
  const std::string* timestamp = string_member(line, "timestamp");
  const std::string_view ts = timestamp != nullptr ? std::string_view(*timestamp) : "";
  if (timestamp != nullptr) note_timestamp(*timestamp);
  const std::string* type = string_member(line, "type");
  if (type == nullptr) return;
  static const json::Value kNull;
  const json::Value* payload_value = line.find("payload");
  const json::Value& payload = payload_value != nullptr ? *payload_value : kNull;

  if (*type == "session_meta") {
    if (const json::Value* id = member(payload, "id")) {
      state_.session_id = id->is_string() ? id->as_string() : "";
    } else if (const std::string* session_id = string_member(payload, "session_id")) {
      state_.session_id = *session_id;
    } else {
      state_.session_id.clear();
    }
    const std::string* cwd = string_member(payload, "cwd");
    state_.project_path = cwd != nullptr ? std::optional<std::string>(*cwd) : std::nullopt;
  } else if (*type == "turn_context") {
    const json::Value* model = line.pointer("/payload/model");
    state_.model = model != nullptr && model->is_string()
                       ? std::optional<std::string>(model->as_string())
                       : std::nullopt;
  } else if (*type == "event_msg") {
    if (const std::string* event = string_member(payload, "type")) {
      const bool was_open = state_.active_turn.has_value();
      handle_event(*event, payload, ts);
      if (was_open && !state_.active_turn && *event == "turn_aborted") aborted_ = true;
    }
  }
}

void TreeRolloutState::handle_event(std::string_view type, const json::Value& payload,
                                    std::string_view ts) {
  std::optional<ActiveTurn>& turn = state_.active_turn;
  const std::string* turn_id = string_member(payload, "turn_id");
  if (type == "task_started") {
    const std::string_view id = turn_id != nullptr ? std::string_view(*turn_id) : ts;
    if (turn && turn->turn_id == id) return;
    turn = ActiveTurn{std::string(id), std::string(ts), std::nullopt, TokenUsage{}, std::nullopt};
  } else if (type == "token_count") {
    apply_token_count(turn, state_.last_token_event, payload);
  } else if (!turn) {
    return;
  } else if (type == "user_message") {
    const std::string* message = string_member(payload, "message");
    set_title(message != nullptr ? std::string_view(*message) : "");
  } else if (type == "item_completed") {
    if (std::optional<std::string> message = user_message_item_text(payload)) set_title(*message);
  } else if (type == "turn_aborted") {
    if (turn_id == nullptr || *turn_id == turn->turn_id) turn.reset();
  } else if (type == "task_complete") {
    if (turn_id == nullptr || *turn_id == turn->turn_id) complete_turn(ts);
  }
}

void TreeRolloutState::set_title(std::string_view message) {
  if (include_titles_) state_.active_turn->title = normalize_title(message);
}

void TreeRolloutState::complete_turn(std::string_view ts) {
  ActiveTurn turn = std::move(*state_.active_turn);
  state_.active_turn.reset();
  if (cutoff_) {
    std::optional<rfc3339::Timestamp> completed = rfc3339::parse(ts);
    if (completed && completed->utc < *cutoff_) return;
  }
  db::Receipt receipt;
  receipt.turn_id = std::move(turn.turn_id);
  receipt.session_id = state_.session_id;
  receipt.started_at = std::move(turn.started_at);
  receipt.completed_at = std::string(ts);
  receipt.project_path = state_.project_path;
  if (state_.project_path) receipt.project_name = file_name_string(*state_.project_path);
  receipt.model = state_.model;
  receipt.title = std::move(turn.title);
  receipt.usage = turn.usage;
  receipts_.push_back(std::move(receipt));
}

}  // namespace zorvane::ingest::testing
