/*
 * Tests RolloutState, which takes rollout log lines one at a time through handle_line and builds
 * receipts for completed turns, a checkpoint (session id, open turn, last token event), an aborted
 * flag and the newest event time. Most tests go through run, which can start from a saved
 * ParserCheckpoint, and then check receipts or checkpoint fields. Later tests cover
 * file_name_string on path strings and internal::skim_line. That skim may mark a line kIgnore,
 * with its timestamp, only when the full reading would not act on it.
 */
#include "ingest/rollout_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ingest/line_skim_internal.h"
#include "log_lines.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

using testing::completed;
using testing::started;
// Used below as event(timestamp, payload-json) to build one event line.
constexpr auto event = testing::event_line;

// Builds a usage object with input n, output 1 and total n+1; for n=10 that is input 10, output 1,
// total 11, which is TokenUsage{10, 0, 0, 1, 0, 11} further down.
std::string usage_json(int64_t n) {
  return "{\"input_tokens\":" + std::to_string(n) +
         ",\"cached_input_tokens\":0,"
         "\"output_tokens\":1,\"reasoning_output_tokens\":0,\"total_tokens\":" +
         std::to_string(n + 1) + "}";
}
// A token_count event with last usage n and running total t.
std::string tokens(int64_t n, int64_t t) {
  // The running total t fills total_token_usage and n fills last_token_usage, so tokens(20, 30)
  // adds 20 input tokens to the turn.
  return event("2026-12-16T07:00:01Z", R"({"type":"token_count","info":{"total_token_usage":)" +
                                           usage_json(t) + R"(,"last_token_usage":)" +
                                           usage_json(n) + "}}");
}

// Lines are fed in order on one state, and the return value of handle_line is dropped. The fourth
// constructor argument is always nullopt here.
RolloutState run(const std::vector<std::string>& lines, bool titles = false,
                 std::optional<rfc3339::Nanos> cutoff = std::nullopt, ParserCheckpoint start = {}) {
  RolloutState state(std::move(start), titles, cutoff, std::nullopt);
  for (const std::string& line : lines) state.handle_line(line);
  return state;
}

// The project name is the last part of cwd with the trailing slash ignored. The times are the ones
// the started and completed helpers write. There is no title because run leaves titles off.
TEST(RolloutStateTest, SessionProjectAndModelComeFromTheirLines) {
  RolloutState state = run({
      R"({"timestamp":"t","type":"session_meta","payload":{"id":"sess","cwd":"/home/dev/work/proj/"}})"
      "\n",
      R"({"type":"turn_context","payload":{"model":"gpt-5"}})"
      "\n",
      started("t1"),
      completed("t1"),
  });
  ASSERT_EQ(state.receipts().size(), 1u);
  const db::Receipt& r = state.receipts()[0];
  EXPECT_EQ(r.turn_id, "t1");
  EXPECT_EQ(r.session_id, "sess");
  EXPECT_EQ(r.project_path, "/home/dev/work/proj/");
  EXPECT_EQ(r.project_name, "proj");
  EXPECT_EQ(r.model, "gpt-5");
  EXPECT_EQ(r.started_at, "2026-12-16T07:00:00Z");
  EXPECT_EQ(r.completed_at, "2026-12-16T07:00:05Z");
  EXPECT_FALSE(r.title.has_value());
}

// Each case starts from session id "old", and the session_meta line replaces it every time. A
// string "id" wins over session_id. An id that is present but not a string gives "" and does not
// fall back to session_id. A payload that is not an object also gives "".
TEST(RolloutStateTest, SessionIdRules) {
  struct Case {
    std::string payload;
    std::string session_id;
  };
  const Case cases[] = {
      {R"({"id":"a","session_id":"b"})", "a"},
      {R"({"id":5,"session_id":"b"})", ""},
      {R"({"id":null,"session_id":"b"})", ""},
      {R"({"session_id":"b"})", "b"},
      {R"({"session_id":7})", ""},
      {"null", ""},
  };
  for (const Case& c : cases) {
    ParserCheckpoint start;
    start.session_id = "old";
    RolloutState state =
        run({R"({"type":"session_meta","payload":)" + c.payload + "}\n"}, false, {}, start);
    EXPECT_EQ(state.checkpoint().session_id, c.session_id) << c.payload;
  }
}

TEST(RolloutStateTest, TurnTransitions) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> receipt_ids;
    std::optional<std::string> open;
    bool aborted;
  };
  const std::string abort_t1 = event("x", R"({"type":"turn_aborted","turn_id":"t1"})");
  const std::string abort_any = event("x", R"({"type":"turn_aborted"})");
  const std::string complete_any = event("y", R"({"type":"task_complete"})");
  // A completion closes the open turn only when its id matches or it has no id. A start with a new
  // id drops the open turn without a receipt. The aborted flag stays set once set, and it is not
  // set when no turn is open or the id differs. A start with no id opens a turn with id "".
  const Case cases[] = {
      {"complete without open turn", {completed("t1")}, {}, std::nullopt, false},
      {"complete of another turn", {started("t1"), completed("t2")}, {}, "t1", false},
      {"complete without id closes", {started("t1"), complete_any}, {"t1"}, std::nullopt, false},
      {"same start twice keeps turn",
       {started("t1"), started("t1"), completed("t1")},
       {"t1"},
       std::nullopt,
       false},
      {"new start discards",
       {started("t1"), started("t2"), completed("t1"), completed("t2")},
       {"t2"},
       std::nullopt,
       false},
      {"abort", {started("t1"), abort_t1}, {}, std::nullopt, true},
      {"abort without id", {started("t1"), abort_any}, {}, std::nullopt, true},
      {"abort of another turn",
       {started("t1"), event("x", R"({"type":"turn_aborted","turn_id":"zz"})")},
       {},
       "t1",
       false},
      {"abort stays after later turns",
       {started("t1"), abort_t1, started("t2"), completed("t2")},
       {"t2"},
       std::nullopt,
       true},
      {"abort with no turn", {abort_t1}, {}, std::nullopt, false},
      {"start without id or time",
       {R"({"type":"event_msg","payload":{"type":"task_started"}})"
        "\n"},
       {},
       "",
       false},
  };
  for (const Case& c : cases) {
    RolloutState state = run(c.lines);
    std::vector<std::string> ids;
    for (const db::Receipt& r : state.receipts()) ids.push_back(r.turn_id);
    EXPECT_EQ(ids, c.receipt_ids) << c.name;
    const auto& turn = state.checkpoint().active_turn;
    // Compares only the id of the open turn, or nullopt when none is open.
    EXPECT_EQ(turn ? std::optional<std::string>(turn->turn_id) : std::nullopt, c.open) << c.name;
    EXPECT_EQ(state.aborted(), c.aborted) << c.name;
  }
}

TEST(RolloutStateTest, TokenCountsAndTheirRepeats) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int64_t input;
  };
  const std::string info_null = event("x", R"({"type":"token_count","info":null})");
  const std::string last_null =
      event("x", R"({"type":"token_count","info":{"last_token_usage":null}})");
  // A token event that equals the last one seen is skipped, and only the last one is compared.
  // "counted" sums 10+20=30. In "older repeat" the events run 10, 5, 10, so the second 10 is new
  // and the sum is 25. info_null is no token event, so the repeat after it is skipped and the sum
  // stays 10. last_null counts as an event of zeros, so the next 10 is new and the sum is 20. The
  // last event is kept across turns and while no turn is open.
  const Case cases[] = {
      {"counted", {started("t"), tokens(10, 10), tokens(20, 30)}, 30},
      {"repeat with other lines between",
       {started("t"), tokens(10, 10), info_null, started("t"), tokens(10, 10)},
       10},
      {"older repeat counts again",
       {started("t"), tokens(10, 10), tokens(5, 15), tokens(10, 10)},
       25},
      {"info null ignored", {started("t"), info_null}, 0},
      {"last null adds zeros", {started("t"), tokens(10, 10), last_null, tokens(10, 10)}, 20},
      // The CLI repeats the previous totals when the next turn starts.
      {"repeat at turn start",
       {started("a"), tokens(10, 10), completed("a"), started("t"), tokens(10, 10), tokens(7, 17)},
       7},
      {"repeat while no turn is open", {tokens(3, 3), started("t"), tokens(3, 3)}, 0},
  };
  for (const Case& c : cases) {
    RolloutState state = run(c.lines);
    // Every case ends with a turn open, so usage is read from it.
    ASSERT_TRUE(state.checkpoint().active_turn.has_value()) << c.name;
    EXPECT_EQ(state.checkpoint().active_turn->usage.input_tokens, c.input) << c.name;
  }
}

// The saved checkpoint has no last_token_event, so the incoming event is compared with the
// fingerprint on the turn. It matches and is skipped, which leaves usage at 10 instead of 20. The
// event is still recorded as the last one.
TEST(RolloutStateTest, OldCheckpointWithoutFileFingerprintComparesWithTheTurn) {
  ParserCheckpoint start;
  TokenCountFingerprint seen{TokenUsage{10, 0, 0, 1, 0, 11}, TokenUsage{10, 0, 0, 1, 0, 11}};
  start.active_turn = ActiveTurn{"t", "", std::nullopt, TokenUsage{10, 0, 0, 1, 0, 11}, seen};
  RolloutState state = run({tokens(10, 10)}, false, {}, start);
  EXPECT_EQ(state.checkpoint().active_turn->usage.input_tokens, 10);
  EXPECT_TRUE(state.checkpoint().last_token_event.has_value());
}

// Negative, fractional, quoted, exponent and over-INT64_MAX counts are each read as 0. Only the
// plain total of 4 survives.
TEST(RolloutStateTest, TokenCountsTakeOnlyNonNegative64BitIntegers) {
  const std::string odd_counts = event(
      "x",
      R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":-5,)"
      R"("cached_input_tokens":1.5,"cache_write_input_tokens":"7",)"
      R"("output_tokens":9223372036854775808,"reasoning_output_tokens":1e2,"total_tokens":4}}})");
  RolloutState state = run({started("t"), odd_counts});
  ASSERT_TRUE(state.checkpoint().active_turn.has_value());
  EXPECT_EQ(state.checkpoint().active_turn->usage, (TokenUsage{0, 0, 0, 0, 0, 4}));

  // Sums stop at the 64-bit limit instead of wrapping round to a negative count.
  const auto huge = [](int64_t total) {
    return event("x", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
                          std::to_string(int64_t{1} << 62) + R"(,"total_tokens":)" +
                          std::to_string(total) + "}}}");
  };
  // Two input counts of 2^62 would sum to 2^63, one past INT64_MAX, so the sum is held at
  // INT64_MAX. Totals of 2^62 and 2^62+1 are held the same way.
  state = run({started("t"), huge(int64_t{1} << 62), huge((int64_t{1} << 62) + 1)});
  ASSERT_TRUE(state.checkpoint().active_turn.has_value());
  EXPECT_EQ(state.checkpoint().active_turn->usage, (TokenUsage{INT64_MAX, 0, 0, 0, 0, INT64_MAX}));

  // A usage that is not an object counts as zeros; a missing total is none.
  state =
      run({started("t"), event("x", R"({"type":"token_count","info":{"last_token_usage":3}})")});
  ASSERT_TRUE(state.checkpoint().last_token_event.has_value());
  EXPECT_EQ(state.checkpoint().last_token_event->last_usage, TokenUsage{});
  EXPECT_FALSE(state.checkpoint().last_token_event->total_usage.has_value());
}

TEST(RolloutStateTest, TitlesFromBothCliGenerations) {
  const std::string old_prompt = event("x", R"({"type":"user_message","message":"  old\nstyle "})");
  const std::string new_prompt = event(
      "x",
      R"({"type":"item_completed","item":{"type":"UserMessage","content":[)"
      R"({"type":"text","text":"new"},{"type":"image","text":"no"},{"type":"text","text":"style"}]}})");
  const std::string agent = event(
      "x",
      R"({"type":"item_completed","item":{"type":"AgentMessage","content":[{"type":"text","text":"x"}]}})");
  const std::string no_message = event("x", R"({"type":"user_message"})");
  struct Case {
    std::vector<std::string> lines;
    bool titles;
    std::optional<std::string> title;
  };
  // The old user_message text is trimmed, and its newline becomes a space. New-style text parts
  // are joined with a space, and the image part is skipped. Agent messages leave the title alone.
  // A later prompt replaces an earlier one. A user_message without a message clears the title. A
  // prompt seen before the turn starts is not used. With titles off there is never a title.
  const Case cases[] = {
      {{started("t"), old_prompt, completed("t")}, true, "old style"},
      {{started("t"), new_prompt, agent, completed("t")}, true, "new style"},
      {{started("t"), new_prompt, completed("t")}, false, std::nullopt},
      {{started("t"), old_prompt, new_prompt, completed("t")}, true, "new style"},
      {{started("t"), old_prompt, no_message, completed("t")}, true, std::nullopt},
      {{old_prompt, started("t"), completed("t")}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    RolloutState state = run(c.lines, c.titles);
    ASSERT_EQ(state.receipts().size(), 1u);
    EXPECT_EQ(state.receipts()[0].title, c.title);
  }
}

TEST(RolloutStateTest, CutoffDropsTurnsCompletedStrictlyBefore) {
  const rfc3339::Nanos cutoff = rfc3339::parse("2026-12-16T07:00:05Z")->utc;
  struct Case {
    std::string completed_at;
    bool receipt;
  };
  // A turn is dropped only when it completed strictly before the cutoff. The +01:00 time is
  // 07:00:04Z, so it is dropped. Lowercase t and z still parse, and an unparseable time keeps the
  // receipt. The turn is closed either way.
  const Case cases[] = {
      {"2026-12-16T07:00:04.999999999Z", false},
      {"2026-12-16T07:00:05Z", true},
      {"2026-12-16T08:00:04+01:00", false},
      {"2026-12-16t07:00:06z", true},
      {"not a time", true},
  };
  for (const Case& c : cases) {
    RolloutState state = run({started("t"), completed("t", c.completed_at)}, false, cutoff);
    EXPECT_EQ(state.receipts().size(), c.receipt ? 1u : 0u) << c.completed_at;
    EXPECT_FALSE(state.checkpoint().active_turn.has_value());
  }
}

TEST(RolloutStateTest, NewestEventTimeComesFromEveryLineType) {
  // The newest time is the largest among lines that parse, 07:00:09, even though it is not the
  // last line. The broken line's later 09:00 time is not counted.
  RolloutState state = run({
      R"({"timestamp":"2026-12-16T07:00:09Z","type":"response_item","payload":{"x":1}})"
      "\n",
      R"({"timestamp":"2026-12-16T07:00:03Z","type":"event_msg","payload":{"type":"x"}})"
      "\n",
      R"({"timestamp":"2026-12-16T09:00:00Z","type":"response_item","payload":{"x":1)"
      "\n",  // not JSON
  });
  ASSERT_TRUE(state.newest().has_value());
  EXPECT_EQ(rfc3339::format_utc_offset(*state.newest()), "2026-12-16T07:00:09+00:00");
}

// handle_line reports whether the line was read as JSON. It is false for blank lines (U+3000
// counts as blank) and for broken JSON, and true for valid JSON that is not an object.
TEST(RolloutStateTest, LinesThatAreNotUsableAreSkipped) {
  RolloutState state(ParserCheckpoint{}, false, std::nullopt, std::nullopt);
  EXPECT_FALSE(state.handle_line("\n"));
  EXPECT_FALSE(state.handle_line(" \u3000 \n"));
  EXPECT_FALSE(state.handle_line("{not json\n"));
  EXPECT_FALSE(state.handle_line("{\"type\":\xff\n"));  // not JSON even with U+FFFD
  EXPECT_TRUE(state.handle_line("[1,2]\n"));
  // Bytes that are not UTF-8 inside a JSON line are read as U+FFFD: the line still counts.
  EXPECT_TRUE(
      state.handle_line("{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_"
                        "id\":\"bad\xff\"}}\n"));
  ASSERT_TRUE(state.checkpoint().active_turn.has_value());
  EXPECT_EQ(state.checkpoint().active_turn->turn_id, "bad\uFFFD");
  // A start with a new id replaces the turn opened by the earlier line.
  EXPECT_TRUE(state.handle_line(started("t")));
  EXPECT_TRUE(state.checkpoint().active_turn.has_value());
}

TEST(FileNameStringTest, LastPlainComponent) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // The name is the last component after / or \, ignoring trailing separators and a final ".".
  // Bare roots, drive letters, a UNC server and share, a trailing "..", and the empty string give
  // no name.
  const Case cases[] = {
      {"/home/dev/work/project", "project"},
      {"/home/dev/work/project/", "project"},
      {"/home/dev/work/project/.", "project"},
      {"C:\\Users\\dev\\repo\\", "repo"},
      {"C:\\", std::nullopt},
      {"C:", std::nullopt},
      {"/", std::nullopt},
      {"\\\\server\\share", std::nullopt},
      {"\\\\server\\share\\folder", "folder"},
      {"/home/..", std::nullopt},
      {"relative", "relative"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_string(c.path), c.name) << c.path;
}

// The skim must never let a line through that the full reading would act on.
TEST(LineSkimTest, IgnoresOnlyLinesTheParserDoesNotActOn) {
  using internal::LineSkim;
  struct Case {
    std::string line;
    LineSkim::Verdict verdict;
    std::string timestamp;
  };
  const auto kIgnore = LineSkim::Verdict::kIgnore;
  const auto kParse = LineSkim::Verdict::kParse;
  // Ignored lines here are response_item lines, agent messages, and AgentMessage items in a fixed
  // key order, plus a few malformed shapes: a non-string timestamp or type, repeated keys (the
  // first timestamp is kept) and spaces around tokens. Anything the skim cannot be sure of goes to
  // kParse, such as a token_count, a user message, other line types, unexpected nesting or key
  // order, a missing timestamp, escapes, unfinished text and arrays.
  const Case cases[] = {
      {R"({"timestamp":"T","ordinal":3,"type":"response_item","payload":{"a":[1]}})"
       "\n",
       kIgnore, "T"},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"agent_message","m":"x"}})",
       kIgnore, "T"},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"token_count"}})", kParse, ""},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"item_completed"}})", kIgnore, "T"},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"item_completed","thread_id":"a",)"
       R"("n":3,"item":{"type":"AgentMessage","content":[]}}})",
       kIgnore, "T"},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"item_completed","thread_id":"a",)"
       R"("item":{"type":"UserMessage","content":[]}}})",
       kParse, ""},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"item_completed","x":{},)"
       R"("item":{"type":"AgentMessage"}}})",
       kParse, ""},
      {R"({"timestamp":"T","type":"event_msg","payload":{"type":"item_completed",)"
       R"("item":{"id":1,"type":"AgentMessage"}}})",
       kParse, ""},
      {R"({"timestamp":"T","type":"event_msg","payload":{"x":1,"type":"agent_message"}})", kParse,
       ""},
      {R"({"timestamp":"T","type":"session_meta","payload":{}})", kParse, ""},
      {R"({"timestamp":"T","type":"turn_context","payload":{}})", kParse, ""},
      {R"({"payload":{},"timestamp":"T","type":"response_item"})", kParse, ""},
      {R"({"type":"response_item","payload":{}})", kParse, ""},  // timestamp still unknown
      {R"({"timestamp":"T\u0041","type":"response_item"})", kParse, ""},
      {R"({"timestamp":"T","typ\u0065":"event_msg","payload":{}})", kParse, ""},
      {R"({"timestamp":"T","type":"response_item","payload":{"a":1)", kParse, ""},  // unfinished
      {R"({"timestamp":5,"type":"response_item"})", kIgnore, ""},
      {R"({"timestamp":"T","type":7,"payload":{}})", kIgnore, "T"},
      {R"({"timestamp":"T","type":"response_item","type":"event_msg"})", kIgnore, "T"},
      {R"({"timestamp":"T","timestamp":"U","type":"x"})", kIgnore, "T"},
      {R"({ "timestamp" : "T" , "type" : "x" })", kIgnore, "T"},
      {R"([{"timestamp":"T","type":"x"}])", kParse, ""},
  };
  for (const Case& c : cases) {
    LineSkim skim = internal::skim_line(c.line);
    EXPECT_EQ(skim.verdict, c.verdict) << c.line;
    // The timestamp is checked only for ignored lines; a parsed line gets its time from the full
    // reading.
    if (c.verdict == kIgnore) {
      EXPECT_EQ(skim.timestamp, c.timestamp) << c.line;
    }
  }
}

}  // namespace
}  // namespace zorvane::ingest
