/*
 * Checks the streaming pull reader against the tree-building parse, which acts as the reference
 * for which texts are valid. Each text is read once from memory and again through PieceSource at
 * several piece sizes, so a verdict that depends on where a piece boundary falls shows up as a
 * mismatch. Beyond agreeing on accept or reject, the tests walk objects with enter_object,
 * next_member and next_item and read strings and numbers out of them. They also stream a very
 * large document through a small window, and confirm that a read error or a syntax fault leaves
 * the reader failed. Both readers take an optional number bound, which decides whether
 * out-of-range numbers are refused.
 */
#include "util/json_pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "util/json_read.h"

namespace zorvane::json {
namespace {

// A text handed to the reader in pieces, from an offset.
class PieceSource : public PullSource {
 public:
  // Holds only a view, so the text must outlive the source and any reader built on it.
  explicit PieceSource(std::string_view text) : text_(text) {}
  // Copies up to size bytes from offset and returns the count, or 0 at or past the end, so only
  // the last piece is short.
  int64_t read_at(uint64_t offset, char* out, size_t size) override {
    if (offset >= text_.size()) return 0;
    // For a 10-byte text read at offset 8 with size 5, n is min(5, 2) = 2.
    const size_t n = std::min<size_t>(size, text_.size() - offset);
    std::memcpy(out, text_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  std::string_view text_;
};

// Pieces as small as one byte cut every token and every escape somewhere.
constexpr size_t kSteps[] = {1, 2, 3, 5, 13, 64};

// Returns the whole-text verdict and records a failure for each piece size whose verdict differs;
// finish must also succeed, so text left after the one value makes the verdict false.
bool pull_accepts(std::string_view text) {
  PullReader reader(text);
  const bool whole = reader.skip() && reader.finish();
  for (size_t step : kSteps) {
    PieceSource source(text);
    PullReader pieces(source, 0, step);
    const bool read = pieces.skip() && pieces.finish();
    // EXPECT rather than ASSERT, so every step is still tried and the whole verdict is still
    // returned.
    EXPECT_EQ(read, whole) << "in pieces of " << step << ": " << text;
  }
  return whole;
}

// Every text the tree reader takes, and only those, is taken by the pull reader.
TEST(PullReaderTest, AcceptsWhatTheTreeReaderAccepts) {
  // These two depths sit on either side of the tree reader's nesting limit, and the pull reader
  // must draw the line at the same place.
  const std::string deep128 = std::string(128, '[') + std::string(128, ']');
  const std::string deep129 = std::string(129, '[') + std::string(129, ']');
  // The cases cover literals and their prefixes, number grammar and range, escapes and surrogate
  // pairs, raw control and non-ASCII bytes in strings, stray or missing separators, repeated keys,
  // depth, bytes before the value and an embedded NUL. A case only has to get the same verdict
  // from both readers. In the two object cases the object adds one level, so 127 and 128 inner
  // brackets reach the same depths as deep128 and deep129.
  const std::vector<std::string> texts = {
      "",
      " ",
      "null",
      " true ",
      "false",
      "nul",
      "truex",
      "0",
      "-0",
      "01",
      "-",
      "-a",
      "1.",
      "1.5",
      "1e5",
      "1E+5",
      "1e-5",
      "1e",
      "1e+",
      ".5",
      "+1",
      "1e400",
      "-1e400",
      "1e-400",
      std::string(308, '9'),
      std::string(309, '9'),
      std::string(400, '9'),
      std::string(308, '9') + ".9",
      "18446744073709551616",
      "-9223372036854775809",
      "\"\"",
      "\"a\"",
      "\"a",
      "\"\\\"\"",
      "\"\\/\\b\\f\\n\\r\\t\\\\\"",
      "\"\\x\"",
      "\"\\u00e9\"",
      "\"\\u00E9\"",
      "\"\\u00g9\"",
      "\"\\u12\"",
      "\"\\ud83d\\ude00\"",
      "\"\\ud83d\"",
      "\"\\ud83d x\"",
      "\"\\ud83d\\u0041\"",
      "\"\\ude00\"",
      "\"\\ud83d\\ud83d\"",
      "\"tab\there\"",
      "\"nl\nhere\"",
      "\"\x7f\"",
      "\"\xc3\xa9\"",
      "\"\xc3\"",
      "\"\xff\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf0\x9f\x98\x80\"",
      "\"\xe4\xb8\xad\xe6\x96\x87\"",
      "[]",
      "[ ]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[1,2]",
      "[",
      "]",
      "{}",
      "{ }",
      "{\"a\":1}",
      "{\"a\":1,}",
      "{,}",
      "{\"a\"}",
      "{\"a\" 1}",
      "{\"a\":}",
      "{1:2}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1,\"a\":2}",
      "{\"a\":{\"b\":[1,{\"c\":null}]}}",
      "{\"a\":1}}",
      "{\"a\":1}{",
      "[1] x",
      "\t\r\n[1]\n",
      deep128,
      deep129,
      "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}",
      "{\"a\":" + std::string(128, '[') + std::string(128, ']') + "}",
      "\xef\xbb\xbf{}",
      "{\"k\\u0065y\":1}",
      "{\"\xff\":1}",
      std::string("[1,\0]", 5),
  };
  // parse is the judge here; pull_accepts reports any piece-size mismatch on its own.
  for (const std::string& text : texts) {
    EXPECT_EQ(pull_accepts(text), parse(text).ok()) << text;
  }
}

// Random edits of valid seeds give texts close to the grammar's edges, and the fixed seed makes
// each run repeat the same texts.
TEST(PullReaderTest, MutatedTextsAreAcceptedAsByTheTreeReader) {
  const std::vector<std::string> seeds = {
      R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\n"],"b":{"c":{}},"d":"\ud83d\ude00"})",
      R"([{"k":"v","k":"w"},[[[]]],0,-0,1E+2,"\"\\\/"])",
      "{\"t\":\"\xe4\xb8\xad\",\"n\":9223372036854775807}",
  };
  // Edit bytes come from the grammar's punctuation, digits and literal letters plus a few
  // non-printing bytes, so edits often leave almost-valid text.
  static constexpr char kBytes[] = "\"\\{}[],: 0123456789-+.eEutnfl\t\n\x01\xff\xc3\xa9";
  std::mt19937_64 rng(7);
  // n is never zero here: seeds.size() is 3 and every other call passes at least 1.
  auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[below(seeds.size())];
    // One to three edits per text, each a replace, an insert or a delete.
    for (int step = 0, steps = 1 + static_cast<int>(below(3)); step < steps; ++step) {
      // at may equal text.size(): an insert then appends, while replace and erase do nothing.
      const size_t at = below(text.size() + 1);
      // sizeof kBytes - 1 leaves out the literal's terminating NUL.
      const char b = kBytes[below(sizeof kBytes - 1)];
      switch (below(3)) {
        case 0:
          if (at < text.size()) text[at] = b;
          break;
        case 1:
          text.insert(at, 1, b);
          break;
        default:
          if (at < text.size()) text.erase(at, 1);
      }
    }
    const bool tree = parse(text).ok();
    accepted += tree;
    // ASSERT ends the test at the first disagreement, printing that text once.
    ASSERT_EQ(pull_accepts(text), tree) << text;
  }
  EXPECT_GT(accepted, 500);  // the mutations leave many texts valid, so both sides are tested
}

// Told that numbers have no bound, both readers take a number too large for a double (the tree
// one as an infinite float, the pull one as no integer) and still refuse what the grammar does.
TEST(PullReaderTest, NumbersWithoutABoundAreTakenAsByTheTreeReader) {
  ParseOptions options;
  // kNone lifts only the range check; grammar errors such as 01, a bare minus or an empty exponent
  // must still fail.
  options.numbers = json::NumberBound::kNone;
  const std::vector<std::string> texts = {
      "1e400",
      "-1e400",
      std::string(309, '9'),
      std::string(400, '9') + ".5e9",
      "[1,1e400]",
      "1e",
      "01",
      "-",
      "1e400x",
  };
  for (const std::string& text : texts) {
    const ParseResult tree = parse(text, options);
    // The pull reader takes the bound as a constructor argument, not through ParseOptions.
    PullReader reader(text, NumberBound::kNone);
    const bool whole = reader.skip() && reader.finish();
    EXPECT_EQ(whole, tree.ok()) << text;
    for (size_t step : kSteps) {
      PieceSource source(text);
      PullReader pieces(source, 0, step, NumberBound::kNone);
      EXPECT_EQ(pieces.skip() && pieces.finish(), whole) << "in pieces of " << step << ": " << text;
    }
    // A top-level number accepted this way overflows the tree's double to infinity, while
    // read_number succeeds but gives no integer.
    if (tree.ok() && tree.value->is_number()) {
      EXPECT_TRUE(std::isinf(tree.value->as_double())) << text;
      PullReader number(text, NumberBound::kNone);
      // Seeded with 7 so the check shows read_number clears the optional instead of leaving it as
      // it was.
      std::optional<int64_t> value = 7;
      ASSERT_TRUE(number.read_number(value)) << text;
      EXPECT_FALSE(value.has_value()) << text;
    }
  }
  // The default bound refuses the same text, so the option is what lets it through.
  EXPECT_TRUE(parse("1e400", options).ok());
  EXPECT_FALSE(parse("1e400").ok());
}

// Reads one document whole (step 0) and in pieces of 1, 4 and 9 bytes, and expects the same keys,
// strings and numbers each time.
TEST(PullReaderTest, ReadsMembersStringsAndNumbers) {
  const std::string text =
      R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00z","k\u0065y":[1,-9223372036854775808,)"
      R"(9223372036854775808,1.0,1e2,-0],"e":{},"skip":{"x":[{"y":"}"}]},"last":"end"})";
  for (size_t step : {size_t{0}, size_t{1}, size_t{4}, size_t{9}}) {
    SCOPED_TRACE(step);
    PieceSource source(text);
    // optional defers construction because the two readers are built with different constructors;
    // source is declared first, so it outlives the reader.
    std::optional<PullReader> read;
    if (step == 0) {
      read.emplace(text);
    } else {
      read.emplace(source, 0, step);
    }
    PullReader& reader = *read;
    ASSERT_EQ(reader.peek(), PullReader::Kind::kObject);
    ASSERT_TRUE(reader.enter_object());
    std::string_view key;
    std::vector<std::string> keys;
    std::string s;
    std::string last;
    std::vector<std::optional<int64_t>> numbers;
    while (reader.next_member(key)) {
      keys.emplace_back(key);
      if (key == "s" || key == "last") {
        ASSERT_EQ(reader.peek(), PullReader::Kind::kString);
        ASSERT_TRUE(reader.read_string(key == "s" ? s : last));
      } else if (key == "key") {
        ASSERT_TRUE(reader.enter_array());
        while (reader.next_item()) {
          std::optional<int64_t> n;
          // read_number yields an int64 only for a whole number in range: 9223372036854775808 is
          // one past INT64_MAX, and 1.0 and 1e2 are not integers in form, so each gives nullopt,
          // while -0 gives 0.
          ASSERT_TRUE(reader.read_number(n));
          numbers.push_back(n);
        }
      } else if (key == "e") {
        ASSERT_TRUE(reader.enter_object());
        // An empty object ends at once without failing the reader.
        EXPECT_FALSE(reader.next_member(key));
        EXPECT_FALSE(reader.failed());
      } else {
        // skip passes over the whole nested value, including the } inside a string.
        ASSERT_TRUE(reader.skip());
      }
    }
    EXPECT_TRUE(reader.finish());
    EXPECT_EQ(keys, (std::vector<std::string>{"s", "key", "e", "skip", "last"}));
    EXPECT_EQ(s, "a\"\\/\b\f\n\r\t\u00e9\U0001F600z");
    // The tree reader decodes the same escapes to the same bytes.
    EXPECT_EQ(s, parse(text).value->find("s")->as_string());
    EXPECT_EQ(last, "end");
    EXPECT_EQ(numbers, (std::vector<std::optional<int64_t>>{1, INT64_MIN, std::nullopt,
                                                            std::nullopt, std::nullopt, 0}));
  }
}

// Values that are skipped pass through the window: a text of many megabytes, read from a
// source, is held a piece at a time, and its members after the long ones are still found.
TEST(PullReaderTest, ASourceIsReadThroughAWindowOfItsOwn) {
  // 20 << 20 is 20 MiB of x in one string, far more than the 4096-byte window below.
  std::string text = R"({"skip":")" + std::string(20 << 20, 'x') + R"(","many":[)";
  // A million "12," items add about 3 MB more in one array that is also skipped.
  for (int i = 0; i < 1'000'000; ++i) text += "12,";
  text += R"(0],"obj":{"k\u0065y":"v"},"n":-42,"s":"\u00e9nd"})";
  PieceSource source(text);
  PullReader reader(source, 0, 4096);
  ASSERT_TRUE(reader.enter_object());
  std::string_view key;
  std::optional<int64_t> n;
  std::string s;
  std::string inner;
  while (reader.next_member(key)) {
    if (key == "n") {
      ASSERT_TRUE(reader.read_number(n));
    } else if (key == "s") {
      ASSERT_TRUE(reader.read_string(s));
    } else if (key == "obj") {
      ASSERT_TRUE(reader.enter_object());
      ASSERT_TRUE(reader.next_member(key));
      EXPECT_EQ(key, "key");
      ASSERT_TRUE(reader.read_string(inner));
      EXPECT_FALSE(reader.next_member(key));
    } else {
      ASSERT_TRUE(reader.skip()) << key;
    }
  }
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(n, -42);
  EXPECT_EQ(s, "\u00e9nd");
  EXPECT_EQ(inner, "v");
  // The offset equals the text length, so every byte of the source was consumed.
  EXPECT_EQ(reader.offset(), text.size());
}

// A source that cannot be read fails the reader.
TEST(PullReaderTest, AnUnreadableSourceFailsTheReader) {
  // Serves the first 8 bytes, which end inside the array, and returns -1 for any offset from 8 on,
  // so the reader hits the error before the value can close.
  class Broken : public PullSource {
   public:
    int64_t read_at(uint64_t offset, char* out, size_t size) override {
      if (offset >= 8) return -1;
      const std::string_view text = R"({"a":[1,2,3,4,5]})";
      const size_t n = std::min<size_t>(size, 8 - offset);
      std::memcpy(out, text.data() + offset, n);
      return static_cast<int64_t>(n);
    }
  } broken;
  PullReader reader(broken, 0, 4);
  EXPECT_FALSE(reader.skip() && reader.finish());
  // The read error leaves the reader in its failed state, not just with a false return.
  EXPECT_TRUE(reader.failed());
}

TEST(PullReaderTest, AFaultStopsTheReader) {
  // The value of "a" breaks off at } after a comma.
  PullReader reader(R"({"a":[1,}, "b":2})");
  ASSERT_TRUE(reader.enter_object());
  std::string_view key;
  ASSERT_TRUE(reader.next_member(key));
  // skip fails at the } that follows the comma.
  EXPECT_FALSE(reader.skip());
  EXPECT_TRUE(reader.failed());
  // Once failed, later calls return false and do not resume after the fault.
  EXPECT_FALSE(reader.next_member(key));
  EXPECT_FALSE(reader.finish());

  // A reader that stopped before the end has not judged the rest.
  PullReader early(R"({"a":1,"b":})");
  ASSERT_TRUE(early.enter_object());
  ASSERT_TRUE(early.next_member(key));
  // skip reads only the 1 and succeeds; the fault after "b": is never reached, and finish fails
  // because the object was never closed.
  ASSERT_TRUE(early.skip());
  EXPECT_FALSE(early.finish());
}

}  // namespace
}  // namespace zorvane::json
