// A cheap first look at one session-log line, so that the large lines the parser has no use
// for (model input and output, tool output) are not parsed as JSON.
//
// Internal to the rollout parser. Pure functions; thread-safe.
#ifndef ZORVANE_INGEST_LINE_SKIM_INTERNAL_H_
#define ZORVANE_INGEST_LINE_SKIM_INTERNAL_H_

#include <string_view>

namespace zorvane::ingest::internal {

inline bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct LineSkim {
  // kIgnore: the line is an object whose type the parser does not act on; only its timestamp
  // matters. kParse: anything else, or the skim is not sure: parse the whole line.
  enum class Verdict { kIgnore, kParse };
  Verdict verdict = Verdict::kParse;
  // With kIgnore: the raw text of the first "timestamp" member when it is a string without
  // escapes, else empty with has_timestamp false.
  bool has_timestamp = false;
  std::string_view timestamp;
  // With kIgnore: how many bytes from the line's start the verdict rests on.
  size_t judged_by = 0;
};

// Looks at the top-level members in order until it knows the line's "type" (and, for
// event_msg lines, the payload's "type" when it is the payload's first member) and its
// "timestamp". Never reads further than that, except for the line's last byte. With
// `whole_line` false, `line` is only the start of a line and its end is not looked at (the
// caller checks that the whole line ends as an object does).
LineSkim skim_line(std::string_view line, bool whole_line = true);

}  // namespace zorvane::ingest::internal

#endif  // ZORVANE_INGEST_LINE_SKIM_INTERNAL_H_
