// The rollout parser's line reading done through a JSON tree of each line, to compare the pull
// reader of line_fields_internal.h with. The tree's answers (the first copy of a repeated member,
// the JSON pointer's copy along a path) are written out as a plain line holding only the members
// the parser acts on, which feeds a real RolloutState: the rules of what a line does stay in
// one place, and only the reading differs. Thread-compatible.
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

// The members of `line` that the rollout parser acts on, as the tree reads them, in one line
// of plain JSON with no repeated key ("null" for a value that is no object).
std::string plain_line(const json::Value& line);

// The same interface as RolloutState.
class TreeRolloutState {
 public:
  TreeRolloutState(ParserCheckpoint start, bool include_titles,
                   std::optional<rfc3339::Nanos> cutoff, std::optional<rfc3339::Nanos> newest)
      : state_(std::move(start), include_titles, cutoff, newest) {}

  bool handle_line(std::string_view line);

  const ParserCheckpoint& checkpoint() const { return state_.checkpoint(); }
  std::vector<db::Receipt>& receipts() { return state_.receipts(); }
  size_t receipt_count() const { return state_.receipt_count(); }
  bool aborted() const { return state_.aborted(); }
  std::optional<rfc3339::Nanos> newest() const { return state_.newest(); }

 private:
  RolloutState state_;
};

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_TREE_ROLLOUT_STATE_H_
