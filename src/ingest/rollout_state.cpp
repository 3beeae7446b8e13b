#include "ingest/rollout_state.h"

#include <cstdint>
#include <utility>

#include "ingest/line_skim_internal.h"
#include "ingest/line_source_internal.h"
#include "ingest/title.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// A turn's count stops at the 64-bit limit rather than wrapping round to a negative one. (A
// checkpoint of an older build may hold a negative running sum; it saturates the same way.)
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

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void apply_token_count(std::optional<ActiveTurn>& turn,
                       std::optional<TokenCountFingerprint>& file_last_event,
                       const internal::UsageField& last, const internal::UsageField& total) {
  if (!last.present) return;
  TokenCountFingerprint event;
  event.last_usage = last.usage;
  if (total.present) event.total_usage = total.usage;
  // A checkpoint written before the file-wide fingerprint existed has only the turn's own.
  const std::optional<TokenCountFingerprint>& previous =
      file_last_event || !turn ? file_last_event : turn->last_token_event;
  const bool repeat = previous && *previous == event;
  file_last_event = event;
  if (!turn || repeat) return;
  add_usage(turn->usage, event.last_usage);
  turn->last_token_event = event;
}

std::optional<std::string> file_name_string(std::string_view path) {
  size_t start = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // UNC prefix: \\server\share (or a verbatim \\?\ form); its parts are not names.
    start = 2;
    for (int part = 0; part < 2 && start < path.size(); ++part) {
      while (start < path.size() && !is_separator(path[start])) ++start;
      if (part == 0 && start < path.size()) ++start;
    }
  } else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    start = 2;
  }
  std::string_view last;
  size_t i = start;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const size_t begin = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    const std::string_view component = path.substr(begin, i - begin);
    if (component.empty() || component == ".") continue;
    last = component;
  }
  if (last.empty() || last == "..") return std::nullopt;
  if (!text::is_valid_utf8(last)) return std::nullopt;
  return std::string(last);
}

RolloutState::RolloutState(ParserCheckpoint start, bool include_titles,
                           std::optional<rfc3339::Nanos> cutoff,
                           std::optional<rfc3339::Nanos> newest)
    : state_(std::move(start)), include_titles_(include_titles), cutoff_(cutoff), newest_(newest) {}

bool RolloutState::handle_line(std::string_view line) {
  // Most bytes of a log are in lines the parser does not act on. Those are judged by the few
  // members at their start (type and timestamp) and not read further: only their timestamp
  // counts, so checking the rest of such a line would change nothing but that.
  const internal::LineSkim skim = internal::skim_line(line);
  if (skim.verdict == internal::LineSkim::Verdict::kIgnore) {
    if (skim.has_timestamp) note_timestamp(skim.timestamp);
    return true;
  }
  // The reader refuses invalid UTF-8 and blank lines on its own. A complete line with bytes
  // that are not UTF-8 is read with each replaced by U+FFFD, so that a task_complete among
  // them still closes its turn.
  bool read = internal::read_line_fields(line, fields_);
  if (!read && !text::is_valid_utf8(line)) {
    lossy_line_ = text::to_lossy_utf8(line);
    read = internal::read_line_fields(lossy_line_, fields_);
    internal::clear_text(lossy_line_);
  }
  if (read) handle_fields(fields_);
  fields_.clear();  // a long prompt's text is not held until the next line
  return read;
}

bool RolloutState::handle_long_line(json::PullSource& line) {
  bool read = internal::read_line_fields(line, fields_);
  if (!read) {
    // Read again with bad bytes replaced: a line that was valid UTF-8 fails the same way.
    internal::LossySource lossy(line);
    read = internal::read_line_fields(lossy, fields_);
  }
  if (read) handle_fields(fields_);
  fields_.clear();
  return read;
}

void RolloutState::note_timestamp(std::string_view timestamp) {
  std::optional<rfc3339::Timestamp> instant = rfc3339::parse(timestamp);
  if (instant && (!newest_ || *newest_ < instant->utc)) newest_ = instant->utc;
}

void RolloutState::handle_fields(const internal::LineFields& line) {
  if (!line.is_object) return;
  const std::string_view ts = line.timestamp.is_text ? std::string_view(line.timestamp.text) : "";
  if (line.timestamp.is_text) note_timestamp(ts);
  if (!line.type.is_text) return;
  const std::string_view type = line.type.text;

  if (type == "session_meta") {
    if (line.id.present) {
      state_.session_id = line.id.is_text ? line.id.text : "";
    } else if (line.session_id.is_text) {
      state_.session_id = line.session_id.text;
    } else {
      state_.session_id.clear();
    }
    state_.project_path =
        line.cwd.is_text ? std::optional<std::string>(line.cwd.text) : std::nullopt;
  } else if (type == "turn_context") {
    state_.model = line.model.is_text ? std::optional<std::string>(line.model.text) : std::nullopt;
  } else if (type == "event_msg") {
    if (line.event.is_text) {
      const bool was_open = state_.active_turn.has_value();
      handle_event(line, ts);
      if (was_open && !state_.active_turn && std::string_view(line.event.text) == "turn_aborted")
        aborted_ = true;
    }
  }
}

void RolloutState::handle_event(const internal::LineFields& line, std::string_view ts) {
  std::optional<ActiveTurn>& turn = state_.active_turn;
  const std::string_view type = line.event.text;
  const std::string* turn_id = line.turn_id.is_text ? &line.turn_id.text : nullptr;
  if (type == "task_started") {
    const std::string_view id = turn_id != nullptr ? std::string_view(*turn_id) : ts;
    if (turn && turn->turn_id == id) return;
    turn = ActiveTurn{std::string(id), std::string(ts), std::nullopt, TokenUsage{}, std::nullopt};
  } else if (type == "token_count") {
    apply_token_count(turn, state_.last_token_event, line.last_usage, line.total_usage);
  } else if (!turn) {
    return;
  } else if (type == "user_message") {
    set_title(line.message.is_text ? std::string_view(line.message.text) : "");
  } else if (type == "item_completed") {
    if (line.user_message_item) set_title(line.item_text);
  } else if (type == "turn_aborted") {
    if (turn_id == nullptr || *turn_id == turn->turn_id) turn.reset();
  } else if (type == "task_complete") {
    if (turn_id == nullptr || *turn_id == turn->turn_id) complete_turn(ts);
  }
}

void RolloutState::set_title(std::string_view message) {
  if (include_titles_) state_.active_turn->title = normalize_title(message);
}

void RolloutState::complete_turn(std::string_view ts) {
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

}  // namespace zorvane::ingest
