// The rollout parser's rules for single lines: what each session-log line does to the parser
// state (session, project, model, the open turn) and which completed turns become receipts.
//
// One RolloutState follows one pass over one file; the file reading around it lives in
// rollout_parser.h. Thread-compatible.
#ifndef ZORVANE_INGEST_ROLLOUT_STATE_H_
#define ZORVANE_INGEST_ROLLOUT_STATE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/receipt.h"
#include "ingest/checkpoint.h"
#include "util/json_read.h"
#include "util/rfc3339.h"

namespace zorvane::ingest {

// Six counts of a log usage object; none when `value` is null (the path did not exist).
// A value that is not an object gives zeros; a count that is not an integer within the signed
// 64-bit range gives 0.
std::optional<TokenUsage> read_token_usage(const json::Value* value);

// Adds one `token_count` event (`payload` of the event) to the open turn, unless it repeats
// `file_last_event`, the previous token event of the file. Updates both fingerprints.
void apply_token_count(std::optional<ActiveTurn>& turn,
                       std::optional<TokenCountFingerprint>& file_last_event,
                       const json::Value& payload);

// The project name: the last component of `path` when it is a plain name. Both '/' and '\'
// separate; a drive ("C:") or UNC ("\\server\share") prefix and the root are not names; empty
// and "." components are passed over; a last component ".." gives none.
std::optional<std::string> file_name_string(std::string_view path);

// Lines the parser acts on with more JSON values than this are ignored (about 150 bytes of
// memory each while a line is read).
inline constexpr size_t kMaxValuesPerLine = 100'000;

class RolloutState {
 public:
  RolloutState(ParserCheckpoint start, bool include_titles, std::optional<rfc3339::Nanos> cutoff,
               std::optional<rfc3339::Nanos> newest);

  // Handles one complete line (its line feed may be included). Answers whether the line was a
  // JSON value (blank lines, lines that are not JSON even with bad bytes replaced, and lines
  // of more than kMaxValuesPerLine values answer false).
  bool handle_line(std::string_view line);

  const ParserCheckpoint& checkpoint() const { return state_; }
  std::vector<db::Receipt>& receipts() { return receipts_; }
  size_t receipt_count() const { return receipts_.size(); }
  // A turn_aborted line closed the open turn at least once.
  bool aborted() const { return aborted_; }
  // The newest event instant seen (or given at the start).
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

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_ROLLOUT_STATE_H_
