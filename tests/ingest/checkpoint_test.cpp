/*
 * Checks the text form of a parser checkpoint. An empty checkpoint serializes to a fixed string,
 * and a full one survives a round trip. The reader then accepts or rejects a table of hand-written
 * inputs. The table pins what reading insists on: a string session id, one object with nothing
 * after it, no repeated key, and integer counts that fit. It also pins what reading forgives:
 * surrounding whitespace, unknown keys, a missing cacheWriteInputTokens, and null or missing
 * optional fields.
 */
#include "ingest/checkpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane::ingest {
namespace {

// Every usage key, each with a different value from 1 to 6, so a count read into the wrong field
// shows up.
constexpr const char* kUsage =
    R"({"inputTokens":1,"cachedInputTokens":2,"cacheWriteInputTokens":3,"outputTokens":4,)"
    R"("reasoningOutputTokens":5,"totalTokens":6})";

TEST(CheckpointTest, EmptyCheckpointHasItsFixedForm) {
  EXPECT_EQ(serialize_parser_checkpoint(ParserCheckpoint{}),
            R"({"session_id":"","project_path":null,"model":null,"active_turn":null,)"
            R"("last_token_event":null})");
  EXPECT_EQ(deserialize_parser_checkpoint(serialize_parser_checkpoint({})), ParserCheckpoint{});
}

TEST(CheckpointTest, FullCheckpointRoundTrips) {
  ParserCheckpoint checkpoint;
  // The quote and backslash here, the non-ASCII path and the newline in the title all go through
  // escaping. The negative counts below show that signed values are kept.
  checkpoint.session_id = "s\"1\\";
  checkpoint.project_path = "/home/dev/项目";
  checkpoint.model = "gpt-5";
  TokenCountFingerprint fingerprint{{1, 2, 3, 4, 5, 6}, TokenUsage{-7, 0, 0, 0, 0, 9}};
  checkpoint.active_turn = ActiveTurn{"t1", "2026-12-16T07:00:30.220Z", "a\ntitle",
                                      TokenUsage{10, 20, 30, 40, 50, -60}, fingerprint};
  checkpoint.last_token_event = TokenCountFingerprint{{1, 1, 1, 1, 1, 1}, std::nullopt};
  const std::string text = serialize_parser_checkpoint(checkpoint);
  // The output is compact. None of the chosen strings contains a space, so any space would come
  // from the writer.
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
  EXPECT_EQ(deserialize_parser_checkpoint(text), checkpoint);
  EXPECT_NE(text.find(R"("active_turn":{"turn_id":"t1","started_at":)"), std::string::npos);
  EXPECT_NE(text.find(R"("total_usage":{"inputTokens":-7,)"), std::string::npos);
}

TEST(CheckpointTest, ReadingRules) {
  const std::string turn_head =
      R"({"session_id":"s","active_turn":{"turn_id":"t","started_at":"x",)";
  struct Case {
    std::string text;
    bool readable;
  };
  // Readable cases must also hold every required field. "{}" fails only because session_id is
  // missing.
  const Case cases[] = {
      {R"({"session_id":"s"})", true},
      {R"(  {"session_id":"s","project_path":null,"model":null}  )", true},
      {R"({"session_id":"s","extra":[1,{"a":2}],"model":"m"})", true},
      {"{}", false},  // what a file marked as read to its end stores
      {R"({"session_id":null})", false},
      {R"({"session_id":1})", false},
      {R"({"session_id":"s","session_id":"t"})", false},
      {R"({"session_id":"s"} x)", false},
      {R"(["s",null,null,null])", false},
      {R"({"session_id":"s","model":5})", false},
      {turn_head + R"("usage":)" + kUsage + "}}", true},
      {turn_head + R"("usage":)" + kUsage + R"(,"title":null,"unknown":1}})", true},
      {turn_head + R"("title":"t"}})", false},  // usage is required
      {turn_head + R"("usage":{"inputTokens":1,"cachedInputTokens":2,"outputTokens":4,)"
                   R"("reasoningOutputTokens":5,"totalTokens":6}}})",
       true},  // cacheWriteInputTokens came later: 0
      {turn_head + R"("usage":{"inputTokens":1,"cachedInputTokens":2,"outputTokens":4,)"
                   R"("reasoningOutputTokens":5}}})",
       false},
      {turn_head + R"("usage":{"inputTokens":1.0,"cachedInputTokens":2,"outputTokens":4,)"
                   R"("reasoningOutputTokens":5,"totalTokens":6}}})",
       false},
      {turn_head + R"("usage":{"inputTokens":9223372036854775808,"cachedInputTokens":2,)"
                   R"("outputTokens":4,"reasoningOutputTokens":5,"totalTokens":6}}})",
       false},
      {turn_head + R"("usage":)" + kUsage + R"(,"last_token_event":{"total_usage":null}}})", false},
      {R"({"session_id":"s","last_token_event":{"last_usage":)" + std::string(kUsage) + "}}", true},
      {R"({"session_id":"s","last_token_event":{"last_usage":)" + std::string(kUsage) +
           R"(,"total_usage":"x"}})",
       false},
  };
  // Only acceptance is judged here. The read values are checked in the other tests.
  for (const Case& c : cases) {
    EXPECT_EQ(deserialize_parser_checkpoint(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(CheckpointTest, MissingAndNullOptionalsReadAsNone) {
  auto read = deserialize_parser_checkpoint(
      std::string(R"({"session_id":"s","active_turn":{"turn_id":"t","started_at":"x","usage":)") +
      R"({"inputTokens":1,"cachedInputTokens":2,"outputTokens":4,"reasoningOutputTokens":5,)"
      R"("totalTokens":6},"last_token_event":{"last_usage":)" +
      kUsage + R"(,"total_usage":null}}})");
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->project_path.has_value());
  EXPECT_FALSE(read->last_token_event.has_value());
  ASSERT_TRUE(read->active_turn.has_value());
  EXPECT_FALSE(read->active_turn->title.has_value());
  // The usage object lacks cacheWriteInputTokens, so the third count reads as 0.
  EXPECT_EQ(read->active_turn->usage, (TokenUsage{1, 2, 0, 4, 5, 6}));
  ASSERT_TRUE(read->active_turn->last_token_event.has_value());
  // A null total_usage inside the turn's last_token_event reads as none, just as a null top-level
  // last_token_event does.
  EXPECT_FALSE(read->active_turn->last_token_event->total_usage.has_value());
}

}  // namespace
}  // namespace zorvane::ingest
