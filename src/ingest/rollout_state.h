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
#include "ingest/line_fields_internal.h"
#include "util/json_pull.h"
#include "util/rfc3339.h"

namespace zorvane::ingest {

// Adds one `token_count` event to the open turn, unless it repeats `file_last_event`, the
// previous token event of the file. `last` and `total` are the event's usage objects at
// /info/last_token_usage and /info/total_token_usage; an event without the first is ignored.
// Updates both fingerprints.
void apply_token_count(std::optional<ActiveTurn>& turn,
                       std::optional<TokenCountFingerprint>& file_last_event,
                       const internal::UsageField& last, const internal::UsageField& total);

// The project name: the last component of `path` when it is a plain name. Both '/' and '\'
// separate; a drive ("C:") or UNC ("\\server\share") prefix and the root are not names; empty
// and "." components are passed over; a last component ".." gives none.
std::optional<std::string> file_name_string(std::string_view path);

class RolloutState {
 public:
  RolloutState(ParserCheckpoint start, bool include_titles, std::optional<rfc3339::Nanos> cutoff,
               std::optional<rfc3339::Nanos> newest);

  // Handles one complete line (its line feed may be included). Answers whether the line was a
  // JSON value (blank lines and lines that are not JSON even with bad bytes replaced answer
  // false).
  bool handle_line(std::string_view line);
  // The same for a line too long to hold, read from `line` piece by piece; the caller has
  // already judged by its start that it is no line to pass over.
  bool handle_long_line(json::PullSource& line);

  const ParserCheckpoint& checkpoint() const { return state_; }
  std::vector<db::Receipt>& receipts() { return receipts_; }
  size_t receipt_count() const { return receipts_.size(); }
  // A turn_aborted line closed the open turn at least once.
  bool aborted() const { return aborted_; }
  // The newest event instant seen (or given at the start).
  std::optional<rfc3339::Nanos> newest() const { return newest_; }

 private:
  void note_timestamp(std::string_view timestamp);
  void handle_fields(const internal::LineFields& line);
  void handle_event(const internal::LineFields& line, std::string_view ts);
  void set_title(std::string_view message);
  void complete_turn(std::string_view ts);

  ParserCheckpoint state_;
  bool include_titles_;
  std::optional<rfc3339::Nanos> cutoff_;
  std::optional<rfc3339::Nanos> newest_;
  std::vector<db::Receipt> receipts_;
  bool aborted_ = false;
  internal::LineFields fields_;  // of the line being handled; its texts' storage is reused
  std::string lossy_line_;       // a line with bad bytes, read with U+FFFD in their place
};

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_ROLLOUT_STATE_H_
