// The pull reader of log lines against the JSON tree it replaced: the same lines fed to a
// RolloutState and to the tree-based TreeRolloutState must leave them equal after every line
// (the line's answer, the checkpoint, the receipts, the aborted flag and the newest time), over
// the real CLI logs, a table of odd lines and seeded random mutations of both.
#include "ingest/line_fields_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixture_cases.h"
#include "ingest/checkpoint.h"
#include "ingest/line_skim_internal.h"
#include "ingest/rollout_state.h"
#include "ingest/title.h"
#include "log_lines.h"
#include "testing/testing.h"
#include "tree_rollout_state.h"
#include "util/json_pull.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

using testing::event_line;
using testing::started;
using testing::TreeRolloutState;

// A line as a test message shows it: bytes outside printable ASCII escaped, long ones cut.
std::string shown(std::string_view line) {
  std::string out;
  // Only the first 400 bytes are shown; each byte outside 0x20..0x7E becomes a \xNN escape, so a
  // tab shows as \x09 and a UTF-8 letter as two or more escapes.
  for (unsigned char c : line.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (line.size() > 400) out += "... (" + std::to_string(line.size()) + " bytes)";
  return out;
}

// An absent time shows as "none" rather than an empty string, so it cannot be mistaken for a time
// that formats empty.
std::string shown(const std::optional<rfc3339::Nanos>& at) {
  return at ? rfc3339::format_utc_offset(*at) : "none";
}

std::string shown(const std::optional<std::string>& text) { return text ? *text : "none"; }

// Every receipt field in one line, with the usage counts joined by slashes in the order input,
// cached, cache write, output, reasoning, total.
std::string shown(const db::Receipt& r) {
  const TokenUsage& u = r.usage;
  return r.turn_id + " session " + r.session_id + " " + r.started_at + ".." + r.completed_at +
         " project " + shown(r.project_path) + " name " + shown(r.project_name) + " model " +
         shown(r.model) + " title " + shown(r.title) + " usage " + std::to_string(u.input_tokens) +
         "/" + std::to_string(u.cached_input_tokens) + "/" +
         std::to_string(u.cache_write_input_tokens) + "/" + std::to_string(u.output_tokens) + "/" +
         std::to_string(u.reasoning_output_tokens) + "/" + std::to_string(u.total_tokens);
}

// Feeds each line to both readers and stops at the first line after which they differ.
class SideBySide {
 public:
  // Both readers get the same starting checkpoint, titles flag and cutoff, and nullopt for their
  // last argument, so any difference comes from reading the lines.
  SideBySide(bool titles, std::optional<rfc3339::Nanos> cutoff = std::nullopt,
             const ParserCheckpoint& start = {})
      : tree_(start, titles, cutoff, std::nullopt), pull_(start, titles, cutoff, std::nullopt) {}

  ::testing::AssertionResult feed(std::string_view line) {
    // Both readers take the line before any comparison, so each state reflects the same input.
    const bool tree_json = tree_.handle_line(line);
    const bool pull_json = pull_.handle_line(line);
    // The lambda reads lines_ when called, which is after the increment below, so messages number
    // lines from 1.
    auto differ = [&](const std::string& what) {
      return ::testing::AssertionFailure()
             << what << " after line " << lines_ << ": " << shown(line);
    };
    ++lines_;
    if (tree_json != pull_json) {
      return differ("read as JSON: tree " + std::to_string(tree_json) + ", pull " +
                    std::to_string(pull_json));
    }
    // The checks run in a fixed order, so a line that changes several things reports the
    // checkpoint first, then receipts, aborted and newest time.
    if (!(tree_.checkpoint() == pull_.checkpoint())) {
      return differ("checkpoint: tree " + serialize_parser_checkpoint(tree_.checkpoint()) +
                    ", pull " + serialize_parser_checkpoint(pull_.checkpoint()));
    }
    if (tree_.receipts() != pull_.receipts()) {
      std::string texts;
      // All receipts from both readers are listed, tree first, so the differing entry can be found
      // by eye.
      for (const auto& r : tree_.receipts()) texts += "\n tree " + shown(r);
      for (const auto& r : pull_.receipts()) texts += "\n pull " + shown(r);
      return differ("receipts:" + texts);
    }
    if (tree_.aborted() != pull_.aborted()) return differ("aborted");
    if (tree_.newest() != pull_.newest()) {
      return differ("newest: tree " + shown(tree_.newest()) + ", pull " + shown(pull_.newest()));
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult feed_all(const std::vector<std::string>& lines) {
    // Stops at the first line that differs, so later lines are not fed and the failure names that
    // line.
    for (const std::string& line : lines) {
      ::testing::AssertionResult same = feed(line);
      if (!same) return same;
    }
    return ::testing::AssertionSuccess();
  }

  // Read from the pull reader alone; after a successful feed it matches the tree, since the
  // receipts were compared.
  size_t receipt_count() const { return pull_.receipt_count(); }

 private:
  TreeRolloutState tree_;
  RolloutState pull_;
  size_t lines_ = 0;
};

// Splits after each newline and keeps the newline on the line; a last line without one is kept as
// it is, and empty text gives no lines, so "a\nb" gives "a\n" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The lines of every fixture log, one list in fixture_cases() order.
std::vector<std::string> fixture_lines() {
  std::vector<std::string> all;
  for (const auto& c : testing::fixture_cases()) {
    for (std::string& line : lines_of(zorvane::testing::read_file(testing::fixture_log(c)))) {
      all.push_back(std::move(line));
    }
  }
  return all;
}

// A whole top-level record; the payload goes in as raw text, so it may be any JSON value or
// something that is not JSON.
std::string line(std::string_view type, std::string_view payload,
                 std::string_view ts = "2026-12-16T07:00:01Z") {
  return std::string(R"({"timestamp":")") + std::string(ts) + R"(","type":")" + std::string(type) +
         R"(","payload":)" + std::string(payload) + "}\n";
}

// For example nested(3, "1") gives "[[[1]]]".
std::string nested(size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The input count goes in as raw text, so it can be any spelling, valid or not; the other counts
// stay 1, 2, 3 and 4.
std::string usage(std::string_view input) {
  return std::string(R"({"input_tokens":)") + std::string(input) +
         R"(,"cached_input_tokens":1,"output_tokens":2,"reasoning_output_tokens":3,"total_tokens":4})";
}

// token_count events whose last input count is written in each form a number can take:
// integers at and past the 64-bit bounds, fractions, exponents, too large for a double, and
// texts that are no number at all.
std::vector<std::string> number_lines() {
  // The signed 64-bit minimum and maximum and one past each, 2^64, forms a double would take, 309
  // nines (beyond a double's range) against 308 (within it), malformed numbers, and values of
  // other types.
  const std::string counts[] = {
      "-9223372036854775808",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      "1.0",
      "1e2",
      "-0",
      "1e400",
      "-1e309",
      "1e-400",
      std::string(309, '9'),
      std::string(308, '9'),
      std::string(308, '9') + ".5",
      "01",
      "1.",
      "-",
      "1e+",
      "+1",
      "\"7\"",
      "null",
      "[1]",
  };
  std::vector<std::string> lines;
  for (const std::string& count : counts) {
    // Each count gets a line of its own, so the readers meet every form separately.
    lines.push_back(event_line(
        "x", R"({"type":"token_count","info":{"last_token_usage":)" + usage(count) + "}}"));
  }
  return lines;
}

// Lines at the edges of what the parser reads: escapes, surrogates, repeated keys, numbers of
// every form, nulls and wrong types, bad UTF-8, members out of their usual order, deep nesting.
std::vector<std::string> odd_lines() {
  // A timestamp member to splice into a hand-built line where the usual helpers would put members
  // in their usual order.
  const std::string t = R"("timestamp":"2026-12-16T07:00:02Z")";
  // Order matters: each started() opens a turn that later task_complete lines close, so the
  // receipts and their usage depend on which lines fall between.
  std::vector<std::string> lines = {
      started("t1"),
      // escapes and \u forms in the values the parser keeps
      line("session_meta",
           R"({"id":"s\u0041\n\"\\\/\b\f\r\t","cwd":"/home/dev/w\u00e9rk/\u4e2d"})"),
      line("session_meta", R"({"id":"\ud83d\ude00 pair","cwd":"C:\\Users\\dev\\repo\\"})"),
      line("session_meta", R"({"id":"\ud83d lone high"})"),
      line("session_meta", R"({"id":"\ude00 lone low"})"),
      line("session_meta", R"({"id":"\ud83d\u0041 high then not low"})"),
      line("session_meta", R"({"id":"\u12"})"),
      line("session_meta", R"({"id":"\x41"})"),
      line("session_meta", "{\"id\":\"tab\tinside\"}"),
      line("session_meta", "{\"id\":\"del\x7f ok\"}"),
      line("turn_context", R"({"model":"gpt-\u0035"})"),
      started(R"(t\u0032)"),
      event_line("x", R"({"typ\u0065":"task_complete","turn_id":"t2"})"),
      started("t3"),
      event_line("x",
                 R"({"type":"user_message","message":"  \u3000first\r\nsecond\u2028third  "})"),
      event_line("x", R"({"type":"task_complete","turn_id":"t\u0033"})"),
      // repeated keys: which copy counts
      line("session_meta", R"({"id":"first","id":"second","cwd":"/a","cwd":"/b"})"),
      line("session_meta", R"({"session_id":5,"session_id":"later"})"),
      line("session_meta", R"({"session_id":"x"},"payload":{"id":"second payload"})"),
      line("turn_context", R"({"model":"m1","model":"m2"},"payload":{"model":"m3"})"),
      line("turn_context", R"({"model":"m1"},"payload":null)"),
      line("turn_context", R"({"model":"m1"},"payload":{"model":7})"),
      R"({"type":"turn_context","type":"session_meta","payload":{"model":"m4","id":"no"}})"
      "\n",
      R"({"type":5,"type":"turn_context","payload":{"model":"m5"}})"
      "\n",
      R"({"timestamp":"2026-12-16T07:00:09Z","timestamp":"2026-12-16T08:00:00Z","type":"x"})"
      "\n",
      R"({"timestamp":1,"timestamp":"2026-12-16T09:00:00Z","type":"x"})"
      "\n",
      started("t4"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":)" + usage("5") +
                          R"(},"info":{"last_token_usage":)" + usage("7") + "}}"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":)" + usage("9") +
                          R"(,"last_token_usage":)" + usage("11") + "}}"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":)" + usage("9") +
                          R"(},"info":null})"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1,)"
                      R"("input_tokens":2,"output_tokens":3}}})"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1},)"
                      R"("total_token_usage":{"input_tokens":2},"total_token_usage":null}})"),
      event_line("x", R"({"type":"task_started","type":"task_complete","turn_id":"t4"})"),
      event_line("x", R"({"type":"task_complete","turn_id":7,"turn_id":"t4"})"),
      // numbers of every form: see number_lines()
      started("t5"),
      // nulls and wrong types along the paths
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":null}})"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":[1,2]}})"),
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":"x"}})"),
      event_line("x", R"({"type":"token_count","info":[{"last_token_usage":{}}]})"),
      event_line("x", R"({"type":"token_count","info":"x"})"),
      event_line("x", R"({"type":"token_count"})"),
      event_line("x", R"({"type":"user_message","message":null})"),
      event_line("x", R"({"type":"user_message","message":["x"]})"),
      event_line(
          "x", R"({"type":"item_completed","item":{"type":"UserMessage","content":[)"
               R"({"type":"text","text":"a"},7,null,{"type":"text"},{"text":"b"},)"
               R"({"type":"text","text":"c","text":"d"},{"type":"text","type":"x","text":"e"}]}})"),
      event_line("x", R"({"type":"item_completed","item":{"content":[{"type":"text","text":"f"}],)"
                      R"("type":"UserMessage"}})"),
      event_line("x", R"({"type":"item_completed","item":{"content":[{"type":"text","text":"g"}],)"
                      R"("type":"AgentMessage"}})"),
      event_line("x", R"({"type":"item_completed","item":{"type":"UserMessage","content":{}}})"),
      event_line("x", R"({"type":"item_completed","item":{"type":"UserMessage"},"item":)"
                      R"({"type":"UserMessage","content":[{"type":"text","text":"h"}]}})"),
      event_line("x", R"({"type":"item_completed","item":{"type":"UserMessage","content":[)"
                      R"({"type":"text","text":"i"}],"content":[{"type":"text","text":"j"}]}})"),
      event_line("x", R"({"type":"item_completed","item":[]})"),
      event_line("x", R"({"type":7,"turn_id":"t5"})"),
      event_line("x", R"({"turn_id":"t5","type":"task_complete"})"),
      line("event_msg", "null"),
      line("event_msg", "[]"),
      line("session_meta", "\"text\""),
      line("session_meta", "[1]"),
      line("turn_context", "[{\"model\":\"m\"}]"),
      // members in an unusual order: the payload before the type
      R"({"payload":{"id":"late type","cwd":"/late"},"timestamp":"2026-12-16T07:00:03Z","type":"session_meta"})"
      "\n",
      R"({"payload":{"model":"early"},"payload":{"model":"late"},"type":"turn_context"})"
      "\n",
      R"({"payload":{"model":"early"},"type":"turn_context","payload":{"model":"inline"}})"
      "\n",
      R"({"payload":{"model":"inline1"},"payload":{"model":"inline2"},"type":"turn_context","type":"x"})"
      "\n",
      R"({"payload":{"type":"task_started","turn_id":"t6"},"type":"event_msg"})"
      "\n",
      R"({"payload":{"turn_id":"t6","type":"task_complete"},)" + t + R"(,"type":"event_msg"})" +
          "\n",
      R"({"payload":{"type":"task_started","turn_id":"t7"},"type":"event_msg","payload":{"type":"task_complete"}})"
      "\n",
      // bad UTF-8: in a value, in a key, outside strings, cut in the middle of a character
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"bad\xff\"}}\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"user_message\",\"message\":\"\xe4\xb8\"}}\n",
      "{\"type\":\"session_meta\",\"payload\":{\"id\":\"\xc0\x80 "
      "overlong\",\"cwd\":\"\xed\xa0\x80\"}}\n",
      "{\"type\":\"session_meta\",\"payload\":{\"i\xff"
      "d\":\"x\",\"id\":\"k\"}}\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_complete\"}}\xff\n",
      "{\"type\":\xff\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_complete\",\"turn_id\":\"bad\xff\"}}\n",
      // not one JSON value, or not an object
      "\n",
      " \t\r\n",
      "[1,2]\n",
      "\"just text\"\n",
      "7\n",
      "{}\n",
      "{\"type\":\"event_msg\",}\n",
      "{,}\n",
      "{\"a\":[1,]}\n",
      "{\"a\" 1}\n",
      "{\"a\":1}{\"b\":2}\n",
      "{\"a\":tru}\n",
      "{\"a\":nul}\n",
      "{\"a\":falsey}\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"t8\"}} x\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"t8\"}}\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"t8\"}\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"t8\n",
      "{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\",\"turn_id\":\"t\x01\"}}\n",
      "\xef\xbb\xbf{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_complete\"}}\n",
      // nesting at and past the limit
      line("event_msg", R"({"type":"task_complete","deep":)" + nested(125, "1") + "}"),
      line("event_msg", R"({"type":"task_complete","deep":)" + nested(126, "1") + "}"),
      line("session_meta", R"({"id":"deep","x":)" + nested(126, "{}") + "}"),
      line("session_meta", R"({"id":"deeper","x":)" + nested(126, "[]") + "}"),
      nested(128, "") + "\n",
      nested(129, "") + "\n",
      started("t9"),
      event_line("x", R"({"type":"task_complete","turn_id":"t9"})"),
  };
  // The number forms go where the fifth turn is open.
  const auto open_t5 = std::find(lines.begin(), lines.end(), started("t5"));
  // The number lines go just after the first line equal to started("t5"), so their usage lands in
  // an open turn and can reach a receipt.
  const std::vector<std::string> numbers = number_lines();
  lines.insert(open_t5 + 1, numbers.begin(), numbers.end());
  return lines;
}

TEST(LineFieldsTest, EveryFixtureLineGivesWhatTheTreeGave) {
  // The cutoff falls inside the fixtures' times, so some of their turns lie on each side of it.
  const rfc3339::Nanos cutoff = rfc3339::parse("2026-12-16T07:00:31Z")->utc;
  for (const auto& c : testing::fixture_cases()) {
    const std::vector<std::string> lines =
        lines_of(zorvane::testing::read_file(testing::fixture_log(c)));
    ASSERT_GT(lines.size(), 10u) << c.name;
    // Each fixture is read with titles on and off; either way the count of receipts must be what
    // the fixture case lists.
    for (const bool titles : {true, false}) {
      SideBySide both(titles);
      EXPECT_TRUE(both.feed_all(lines)) << c.name << " titles " << titles;
      EXPECT_EQ(both.receipt_count(), c.receipts.size()) << c.name;
    }
    // With a cutoff the receipt count is not checked, only that both readers agree line by line.
    SideBySide cut(true, cutoff);
    EXPECT_TRUE(cut.feed_all(lines)) << c.name << " with a cutoff";
  }
}

TEST(LineFieldsTest, OddLinesGiveWhatTheTreeGave) {
  const std::vector<std::string> lines = odd_lines();
  for (const bool titles : {true, false}) {
    SideBySide both(titles);
    // Fed one at a time with EXPECT, so a line that differs is reported and the rest are still
    // fed.
    for (const std::string& l : lines) EXPECT_TRUE(both.feed(l));
    // The odd lines must still close at least three turns into receipts, so the comparison covers
    // receipts and not only rejections.
    EXPECT_GE(both.receipt_count(), 3u);
  }
}

// A usage member followed by a 100,000-element array, and a prompt of 3 << 20 bytes (3,145,728);
// both readers must still agree and close the one turn.
TEST(LineFieldsTest, HugeLinesGiveWhatTheTreeGave) {
  std::string many =
      R"({"type":"token_count","info":{"last_token_usage":)" + usage("5") + R"(,"pad":[)";
  for (int i = 0; i < 100'000; ++i) many += "0,";
  many += "0]}}";
  std::string big_prompt = R"({"type":"user_message","message":")";
  big_prompt.append(3 << 20, 'p');
  big_prompt += "\"}";
  SideBySide both(true);
  EXPECT_TRUE(both.feed_all({started("t"), event_line("x", many), event_line("x", big_prompt),
                             event_line("x", R"({"type":"task_complete"})")}));
  EXPECT_EQ(both.receipt_count(), 1u);
}

// A text read as a file's bytes are, a few at a time.
class TextSource : public json::PullSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  // Returns how many bytes were copied, at most size, and 0 at or past the end, which tells the
  // reader the text has run out.
  int64_t read_at(uint64_t offset, char* out, size_t size) override {
    if (offset >= text_.size()) return 0;
    const size_t n = std::min<size_t>(size, text_.size() - offset);
    std::copy_n(text_.data() + offset, n, out);
    return static_cast<int64_t>(n);
  }

 private:
  std::string text_;
};

// A prompt of any length keeps only the first kPromptTextLimit bytes of its text, decoded and
// cut between whole characters, in a user_message and in the current CLI's text parts, read
// whole or piece by piece; the title is the same.
TEST(LineFieldsTest, APromptKeepsOnlyWhatItsTitleNeeds) {
  // Escapes and multi-byte characters all along, so that cuts fall inside and between them.
  const std::string head = R"(  fix \u00e9\"quoted\" )";
  const std::string piece = R"(\u4fee\ud83d\ude00 \n\\ ab 修)";
  std::string text = head;
  while (text.size() < (3u << 20)) text += piece;
  const std::string prompt = R"({"type":"user_message","message":")" + text + "\"}";
  const std::string parts = R"({"type":"item_completed","item":{"type":"UserMessage","content":[)"
                            R"({"type":"text","text":")" +
                            text + R"("},{"type":"text","text":")" + text + R"("}]}})";
  std::string full;
  {
    // Twenty pieces of the same text, read whole, give the reference that the long prompt's kept
    // start must agree with.
    std::string short_text = head;
    for (int i = 0; i < 20; ++i) short_text += piece;
    internal::LineFields whole;
    ASSERT_TRUE(internal::read_line_fields(
        event_line("x", R"({"type":"user_message","message":")" + short_text + "\"}"), whole));
    full = whole.message.text;
  }
  // Each payload is read twice, from memory and through TextSource, so both entry points of
  // read_line_fields are checked.
  for (const std::string& payload : {prompt, parts}) {
    const std::string line = event_line("x", payload);
    internal::LineFields in_memory, from_source;
    ASSERT_TRUE(internal::read_line_fields(line, in_memory));
    TextSource source(line);
    ASSERT_TRUE(internal::read_line_fields(source, from_source));
    for (const internal::LineFields* fields : {&in_memory, &from_source}) {
      // A user_message keeps its text in message.text, the text parts of an item in item_text.
      const std::string& got = payload == prompt ? fields->message.text : fields->item_text;
      // The size bounds leave room for the cut backing off to the last whole character; the UTF-8
      // check shows no character was split.
      EXPECT_LE(got.size(), internal::kPromptTextLimit + 1);
      EXPECT_GE(got.size(), internal::kPromptTextLimit - 4);
      EXPECT_TRUE(text::is_valid_utf8(got));
      // The first 100 bytes and the normalized title match the short reference, so the cut keeps
      // the start of the prompt and loses nothing the title uses.
      EXPECT_EQ(got.substr(0, 100), full.substr(0, 100));
      EXPECT_EQ(normalize_title(got), normalize_title(full));
    }
  }
}

// Random damage to real and odd lines: bytes changed, dropped, doubled, and pieces of JSON
// (keys the parser reads, numbers at their limits, escapes, bad UTF-8) put in their way.
class Mutator {
 public:
  explicit Mutator(uint64_t seed) : rng_(seed) {}

  std::string mutate(std::string line) {
    // One to three damage steps; the loop ends early if a step leaves the line empty, since
    // below(0) would divide by zero.
    const int steps = 1 + static_cast<int>(below(3));
    for (int s = 0; s < steps && !line.empty(); ++s) {
      // The position is drawn before the kind of damage, so each case works from the same random
      // point.
      const size_t at = below(line.size());
      switch (below(8)) {
        case 0:
          line[at] = byte();
          break;
        case 1:
          line.insert(at, 1, byte());
          break;
        case 2:
          line.erase(at, 1);
          break;
        case 3: {  // a piece repeated, which often repeats a member
          // The copied piece is 1 to min(bytes left after at, 80) long and goes in at a fresh
          // random position, which often repeats a member or a key.
          const size_t length = 1 + below(std::min<size_t>(line.size() - at, 80));
          line.insert(below(line.size()), line.substr(at, length));
          break;
        }
        case 4:
          // The line is cut at the drawn position and given back its newline, so it ends as a real
          // log line would.
          line.resize(at);
          line += "\n";
          break;
        case 5:
          line.insert(at, kPieces[below(std::size(kPieces))]);
          break;
        case 6: {  // a key the parser reads, where a key was
          // Finds the first `":` at or after the position and the quote that opens that key, then
          // swaps the key's name for one the parser reads.
          const size_t quote = line.find("\":", at);
          if (quote == std::string::npos) break;
          const size_t open = line.rfind('"', quote - 1);
          if (open == std::string::npos) break;
          line.replace(open + 1, quote - open - 1, kKeys[below(std::size(kKeys))]);
          break;
        }
        case 7: {  // a plain letter written as an escape
          const unsigned char c = static_cast<unsigned char>(line[at]);
          if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          line.replace(at, 1, escape);
          break;
        }
      }
    }
    return line;
  }

  // Modulo of the generator's output; n must not be zero, which the callers keep by checking for
  // an empty line and a non-empty bases list.
  size_t below(size_t n) { return static_cast<size_t>(rng_() % n); }

 private:
  char byte() {
    static constexpr char kBytes[] =
        "\"\\{}[],: 0123456789-+.eEutnfl\t\n\r\x01\x7f\xff\xc3\xa9\xe4"
        "\xb8\xad\xed\xa0\x80\xf0\x9f\x98";
    // sizeof counts the literal's terminating NUL, so subtracting one keeps it out of the draw.
    return kBytes[below(sizeof kBytes - 1)];
  }

  // Whole members, numbers at their limits, escapes and brackets that mutate() splices in as they
  // stand.
  static constexpr const char* kPieces[] = {
      "\"type\":\"event_msg\",",
      "\"payload\":{},",
      "\"payload\":null,",
      "\"turn_id\":\"t\",",
      "\"type\":\"task_complete\",",
      "\"type\":\"task_started\",",
      "\"model\":\"m\",",
      "\"info\":{\"last_token_usage\":{\"input_tokens\":3}},",
      "\"id\":7,",
      "1e400",
      "-0",
      "9223372036854775808",
      "1.5",
      "null",
      "\\ud83d\\ude00",
      "\\ud83d",
      "\\u00e9",
      "[[[",
      "]]]",
      "\xff",
  };
  // Key names that replace an existing key in case 6 of mutate().
  static constexpr const char* kKeys[] = {
      "type",
      "payload",
      "timestamp",
      "turn_id",
      "info",
      "model",
      "id",
      "session_id",
      "cwd",
      "message",
      "item",
      "content",
      "text",
      "last_token_usage",
      "total_token_usage",
      "input_tokens",
  };

  // Seeded from the constructor, so the same seed gives the same damage on every run.
  std::mt19937_64 rng_;
};

TEST(LineFieldsTest, MutatedLinesGiveWhatTheTreeGave) {
  // The lines the parser reads whole: the real logs' lines that the skim does not pass over,
  // and the odd ones.
  std::vector<std::string> bases;
  for (std::string& l : fixture_lines()) {
    // Only lines the skim sends to the full parse and under 16 KiB are kept, since others would
    // never reach the readers being compared.
    if (internal::skim_line(l).verdict == internal::LineSkim::Verdict::kParse &&
        l.size() < (16 << 10)) {
      bases.push_back(std::move(l));
    }
  }
  const size_t from_logs = bases.size();
  ASSERT_GT(from_logs, 40u);
  for (std::string& l : odd_lines()) {
    if (l.size() < (16 << 10)) bases.push_back(std::move(l));
  }

  // A fixed seed, so a failing round repeats exactly on the next run.
  Mutator mutator(20261216);
  for (int round = 0; round < 40; ++round) {
    // Titles are on in even rounds; the cutoff applies in rounds 1, 5, 9 and so on, which are odd,
    // so a cutoff is only ever tried with titles off.
    SideBySide both(round % 2 == 0, round % 4 == 1 ? rfc3339::parse("2026-12-16T07:00:31Z")->utc
                                                   : std::optional<rfc3339::Nanos>());
    for (int i = 0; i < 400; ++i) {
      const std::string& base = bases[mutator.below(bases.size())];
      // Unharmed lines now and then keep turns opening and closing between the damaged ones.
      const std::string fed = mutator.below(4) == 0 ? base : mutator.mutate(base);
      // ASSERT ends the whole test at the first difference, naming the round.
      ASSERT_TRUE(both.feed(fed)) << "round " << round;
    }
  }
}

// Negative, fractional, quoted, out-of-range and exponent counts all read as 0, so only
// total_tokens keeps its 4; a total_token_usage that is a number still counts as present, with all
// zeros.
TEST(LineFieldsTest, UsageCountsAreNonNegative64BitIntegersOnly) {
  internal::LineFields fields;
  ASSERT_TRUE(internal::read_line_fields(
      event_line("x", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":-5,)"
                      R"("cached_input_tokens":1.5,"cache_write_input_tokens":"7",)"
                      R"("output_tokens":9223372036854775808,"reasoning_output_tokens":1e2,)"
                      R"("total_tokens":4},"total_token_usage":3}})"),
      fields));
  EXPECT_TRUE(fields.last_usage.present);
  EXPECT_EQ(fields.last_usage.usage, (TokenUsage{0, 0, 0, 0, 0, 4}));
  EXPECT_TRUE(fields.total_usage.present);  // not an object: zeros
  EXPECT_EQ(fields.total_usage.usage, TokenUsage{});

  // The same fields are read into again; last_usage coming back absent shows that read_line_fields
  // clears what a previous line left.
  ASSERT_TRUE(internal::read_line_fields(
      event_line("x", R"({"type":"token_count","info":{"total_token_usage":{}}})"), fields));
  EXPECT_FALSE(fields.last_usage.present);
  EXPECT_TRUE(fields.total_usage.present);
}

// A count too large for any number (for a double too) reads as 0 on its own: the line is still
// read, and its other counts and members keep their values, whole or piece by piece.
TEST(LineFieldsTest, ACountBeyondAnyNumberReadsAsZeroAlone) {
  const std::string counts[] = {"1e400", "-1e309", std::string(309, '9'), std::string(400, '9'),
                                std::string(400, '9') + ".5e10"};
  for (const std::string& count : counts) {
    SCOPED_TRACE(count.substr(0, 12));
    const std::string payload = R"({"type":"token_count","info":{"last_token_usage":)" +
                                usage(count) + R"(,"total_token_usage":{"input_tokens":)" + count +
                                R"(,"output_tokens":5}},"rate_limits":{"primary":)" + count + "}}";
    const std::string line = event_line("x", payload);
    // In TokenUsage order: input 0 from the bad count, cached 1, cache write 0 since usage()
    // leaves it out, output 2, reasoning 3, total 4.
    const TokenUsage want{0, 1, 0, 2, 3, 4};
    internal::LineFields in_memory, from_source;
    ASSERT_TRUE(internal::read_line_fields(line, in_memory));
    TextSource source(line);
    ASSERT_TRUE(internal::read_line_fields(source, from_source));
    for (const internal::LineFields* fields : {&in_memory, &from_source}) {
      EXPECT_EQ(fields->last_usage.usage, want);
      // Only output_tokens survives in the total, as 5; the bad input count reads as 0.
      EXPECT_EQ(fields->total_usage.usage, (TokenUsage{0, 0, 0, 5, 0, 0}));
    }

    // A full RolloutState with no titles and no cutoff: the bad count's line inside one started
    // and completed turn gives one receipt carrying the same usage.
    RolloutState state({}, false, std::nullopt, std::nullopt);
    for (const std::string& l :
         {started("t"), line, event_line("x", R"({"type":"task_complete"})")}) {
      EXPECT_TRUE(state.handle_line(l));
    }
    ASSERT_EQ(state.receipt_count(), 1u);
    EXPECT_EQ(state.receipts()[0].usage, want);
  }
}

}  // namespace
}  // namespace zorvane::ingest
