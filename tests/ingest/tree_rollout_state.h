// The rollout parser's line rules read through a JSON tree of each line, as the parser did
// before it read the few fields it needs straight from the bytes. Tests run both side by side
// and compare every result. Thread-compatible.
#ifndef ZORVANE_TESTS_INGEST_TREE_ROLLOUT_STATE_H_
#define ZORVANE_TESTS_INGEST_TREE_ROLLOUT_STATE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/receipt.h"
#include "ingest/checkpoint.h"
#include "ingest/rollout_state.h"
#include "util/json_read.h"
#include "util/rfc3339.h"

namespace zorvane::ingest::testing {

// Six counts of a log usage object; none when `value` is null (the path did not exist).
std::optional<TokenUsage> read_token_usage(const json::Value* value);

// The token_count rule on the event's payload tree.
void apply_token_count(std::optional<ActiveTurn>& turn,
                       std::optional<TokenCountFingerprint>& file_last_event,
                       const json::Value& payload);

// The same interface as RolloutState.
class TreeRolloutState {
 public:
  TreeRolloutState(ParserCheckpoint start, bool include_titles,
                   std::optional<rfc3339::Nanos> cutoff, std::optional<rfc3339::Nanos> newest);

  bool handle_line(std::string_view line);

  const ParserCheckpoint& checkpoint() const { return state_; }
  std::vector<db::Receipt>& receipts() { return receipts_; }
  size_t receipt_count() const { return receipts_.size(); }
  bool aborted() const { return aborted_; }
  std::optional<rfc3339::Nanos> newest() const { return newest_; }

 private:
  void note_timestamp(std::string_view timestamp);
  void handle_value(const json::Value& line);
  void handle_event(std::string_view type, const json::Value& payload, std::string_view ts);
  void set_title(std::string_view message);
  void complete_turn(std::string_view ts);

  ParserCheckpoint state_;
  bool include_titles_;
  std::optional<rfc3339::Nanos> cutoff_;
  std::optional<rfc3339::Nanos> newest_;
  std::vector<db::Receipt> receipts_;
  bool aborted_ = false;
};

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_TREE_ROLLOUT_STATE_H_
