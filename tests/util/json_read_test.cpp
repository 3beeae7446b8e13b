/*
 * Exercises the tree parser and the record layer built on it. parse turns text into a Value, or
 * into an error whose text names the fault with a line and column. Value answers kind queries,
 * find, pointer lookups and dump. RecordReader passes each of an object's named fields, or each of
 * an array's positions, to a callback by field index. read_stored and read_argument show the same
 * reader reporting errors for two sources: stored text adds a position and arguments do not, and
 * the two also differ on repeated fields and extra array items.
 */
#include "util/json_read.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorvane::json {
namespace {

TEST(JsonParseTest, SyntaxErrorsUseTheReadersWords) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
       "column 0"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"?", "expected value at line 1 column 1"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
  };
  // Every case must fail; for example 200 brackets stop at column 129, the first bracket past 128
  // levels of nesting.
  for (const auto& c : cases) {
    ParseResult r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error.text(), c.error) << c.text;
  }
}

// Integers keep their sign and width, from INT64_MIN up to UINT64_MAX. One past UINT64_MAX, any
// fraction and any exponent give a float, and an exponent that underflows gives 0.0 rather than an
// error.
TEST(JsonParseTest, NumbersKeepTheirKind) {
  auto v = parse(R"([0, -0, 5, -5, 1.5, 1e3, 1E-2, 18446744073709551615, -9223372036854775808,
                    18446744073709551616, 1e-400])");
  ASSERT_TRUE(v.ok()) << v.error.text();
  const auto& items = v.value->items();
  EXPECT_TRUE(items[0].is_integer());
  EXPECT_TRUE(items[1].is_integer());
  EXPECT_EQ(items[3].as_int64_raw(), -5);
  EXPECT_TRUE(items[4].is_float());
  EXPECT_TRUE(items[5].is_float());  // an exponent makes a float, even when whole
  EXPECT_DOUBLE_EQ(items[6].as_double(), 0.01);
  EXPECT_EQ(items[7].as_uint64_raw(), 18446744073709551615ULL);
  EXPECT_EQ(items[8].as_int64_raw(), INT64_MIN);
  EXPECT_TRUE(items[9].is_float());  // beyond 64 bits
  // 1e-400 underflows to zero, unlike 1e400, which is refused as out of range.
  EXPECT_EQ(items[10].as_double(), 0.0);
}

TEST(JsonParseTest, StringsDecodeEscapesAndSurrogatePairs) {
  auto v = parse(R"(["\u4e2d\/\n", "\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(v.ok()) << v.error.text();
  EXPECT_EQ(v.value->items()[0].as_string(), "\xE4\xB8\xAD/\n");
  // A surrogate pair combines into one four-byte UTF-8 sequence.
  EXPECT_EQ(v.value->items()[1].as_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(v.value->items()[2].as_string(), std::string(1, '\0'));
}

// By default both members survive in order; keep_last_duplicate keeps one member per key, at the
// key's first place, holding its last value.
TEST(JsonParseTest, RepeatedKeysAreKeptUnlessAskedOtherwise) {
  auto kept = parse(R"({"a":1,"a":2})");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value->members().size(), 2u);
  auto last = parse(R"({"a":1,"b":0,"a":2})", ParseOptions{.keep_last_duplicate = true});
  ASSERT_TRUE(last.ok());
  ASSERT_EQ(last.value->members().size(), 2u);
  EXPECT_EQ(last.value->find("a")->as_uint64_raw(), 2u);
}

// Past the size where the reader switches from a scan to an index, the first place of a key
// and the last value still win, for repeats near and far.
TEST(JsonParseTest, LastDuplicateWinsInLargeObjects) {
  std::string text = "{";
  // 100 members k0 to k99 come first, then k3 twice, k99 once and new once, so 104 entries
  // collapse to 101, with k3 at index 3 holding 2003 and new last.
  for (int k = 0; k < 100; ++k) text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  text += R"("k3":1003,"k99":1099,"k3":2003,"new":7})";
  auto parsed = parse(text, ParseOptions{.keep_last_duplicate = true});
  ASSERT_TRUE(parsed.ok());
  const auto& members = parsed.value->members();
  ASSERT_EQ(members.size(), 101u);
  EXPECT_EQ(members[3].first, "k3");
  EXPECT_EQ(members[3].second.as_uint64_raw(), 2003u);
  EXPECT_EQ(members[99].second.as_uint64_raw(), 1099u);
  EXPECT_EQ(members[100].first, "new");
  // A key that never repeats is still found in the large object.
  EXPECT_EQ(parsed.value->find("k50")->as_uint64_raw(), 50u);
}

// In a pointer ~0 stands for ~ and ~1 for /, so x~0~1y names the key x~/y. "/" names the empty key
// and "" the whole value. A path without a leading /, an index with a leading zero or an index
// past the end finds nothing.
TEST(JsonParseTest, PointerLookup) {
  auto v = parse(R"({"payload":{"info":{"last":[10,{"x~/y":3}]}},"":7})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value->pointer("/payload/info/last/0")->as_uint64_raw(), 10u);
  EXPECT_EQ(v.value->pointer("/payload/info/last/1/x~0~1y")->as_uint64_raw(), 3u);
  EXPECT_EQ(v.value->pointer("/")->as_uint64_raw(), 7u);
  EXPECT_EQ(v.value->pointer(""), &*v.value);
  EXPECT_EQ(v.value->pointer("/payload/missing"), nullptr);
  EXPECT_EQ(v.value->pointer("/payload/info/last/01"), nullptr);
  EXPECT_EQ(v.value->pointer("/payload/info/last/9"), nullptr);
  EXPECT_EQ(v.value->pointer("payload"), nullptr);
}

// A member found in a temporary would dangle once the statement ends, so the lookups refuse
// to compile on one.
template <typename V>
concept SearchableIn = requires(V&& v) {
  std::forward<V>(v).find("a");
  std::forward<V>(v).pointer("/a");
};
static_assert(SearchableIn<Value&>);
static_assert(SearchableIn<const Value&>);
// A prvalue and an rvalue reference both count as temporaries, so both must fail the requirement.
static_assert(!SearchableIn<Value>);
static_assert(!SearchableIn<Value&&>);

// Whitespace is dropped and the escape is written back as raw UTF-8 bytes, not as an escape.
TEST(JsonParseTest, DumpIsCompact) {
  auto v = parse(" { \"a\" : [ 1 , 2.5 , -3 , true , null , \"\\u00e9\" ] } ");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value->dump(), "{\"a\":[1,2.5,-3,true,null,\"\xC3\xA9\"]}");
}

// A small record used to exercise RecordReader: {name: string (required), count: i64
// (required), note: optional string}.
struct Sample {
  std::string name;
  int64_t count = 0;
  std::optional<std::string> note;
};

// visit calls the lambda with the list index of each field it finds. For an array, positions 0 to
// 2 stand for the three fields; for an object, other names (including "Count", which differs only
// in case) are ignored, as the cases below show.
Result<Sample> read_sample(const Value& v, const ReadContext& ctx) {
  Sample s;
  // The two strings are the expected-type words used in the invalid type and invalid length
  // messages.
  RecordReader r(v, ctx, "struct Sample", "struct Sample with 3 elements",
                 {"name", "count", "note"});
  ZV_RETURN_IF_ERROR(r.visit([&](size_t field, const Value& value) -> Status {
    switch (field) {
      case 0: {
        ZV_ASSIGN_OR_RETURN(s.name, read_string(value, ctx));
        return {};
      }
      case 1: {
        ZV_ASSIGN_OR_RETURN(s.count, read_i64(value, ctx));
        return {};
      }
      default: {
        // note takes null as absent, which is why ["a",1,null] reads.
        ZV_ASSIGN_OR_RETURN(s.note, read_optional<std::string>(value, ctx, read_string));
        return {};
      }
    }
  }));
  // Only name and count are required; a missing note is fine.
  ZV_RETURN_IF_ERROR(r.require(0));
  ZV_RETURN_IF_ERROR(r.require(1));
  return s;
}

Result<Sample> read_argument(std::string_view text) {
  // keep_last_duplicate folds a repeated name into one member before the reader sees it, so an
  // argument is never reported as having a duplicate field.
  auto parsed = parse(text, ParseOptions{.keep_last_duplicate = true});
  if (!parsed.ok()) return make_error(parsed.error.text());
  // Errors read under this context carry no line and column, unlike stored text.
  ReadContext ctx(Source::kArgument);
  return read_sample(*parsed.value, ctx);
}

// Each text is read as stored text, whose errors end with a position, and as an argument, which
// gives the bare message. The last case shows one more difference: stored reading reports trailing
// characters at the fourth item, while an argument reports an invalid length. An exponent also
// makes 1e2 a float, shown as `100.0`.
TEST(RecordReaderTest, StoredTextAndArgumentRules) {
  struct Case {
    std::string text;
    std::string stored;    // "" means it reads
    std::string argument;  // "" means it reads
  } cases[] = {
      {R"({"name":"a","count":1})", "", ""},
      {R"({"name":"a","count":1,"Count":"x","other":[1,{}]})", "", ""},
      {R"(["a",1,null])", "", ""},
      {R"({"name":"a"})", "missing field `count` at line 1 column 12", "missing field `count`"},
      {R"({"count":1})", "missing field `name` at line 1 column 11", "missing field `name`"},
      {R"({"name":"a","count":1,"name":"b"})", "duplicate field `name` at line 1 column 28", ""},
      {R"({"name":1,"count":1})", "invalid type: integer `1`, expected a string at line 1 column 9",
       "invalid type: integer `1`, expected a string"},
      {R"({"name":"a","count":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 21",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"name":"a","count":1e2})",
       "invalid type: floating point `100.0`, expected i64 at line 1 column 21",
       "invalid type: floating point `100.0`, expected i64"},
      {R"({"name":"a","count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"name":null,"count":1})", "invalid type: null, expected a string at line 1 column 9",
       "invalid type: null, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample at line 1 column 1",
       "invalid type: string \"text\", expected struct Sample"},
      {R"(["a",1])", "invalid length 2, expected struct Sample with 3 elements at line 1 column 7",
       "invalid length 2, expected struct Sample with 3 elements"},
      {R"(["a",1,null,true])", "trailing characters at line 1 column 13",
       "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto stored = read_stored<Sample>(c.text, read_sample);
    // An empty expected message stands for success.
    EXPECT_EQ(stored.ok() ? "" : stored.error().message, c.stored) << c.text;
    auto argument = read_argument(c.text);
    EXPECT_EQ(argument.ok() ? "" : argument.error().message, c.argument) << c.text;
  }
}

// Each reader checks kind and range: an integer outside i32 or a negative one for u32 is an
// invalid value, a number given for a bool is an invalid type, and f64 takes an integer but not a
// numeric string.
TEST(RecordReaderTest, IntegerRanges) {
  ReadContext ctx(Source::kArgument);
  // Returns a copy of the parsed Value, so it outlives the ParseResult; each text here must parse.
  auto value = [](const char* t) { return *parse(t).value; };
  EXPECT_EQ(*read_i32(value("-2147483648"), ctx), INT32_MIN);
  EXPECT_EQ(read_i32(value("2147483648"), ctx).error().message,
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(read_u32(value("-1"), ctx).error().message,
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(*read_u64(value("18446744073709551615"), ctx), UINT64_MAX);
  EXPECT_EQ(read_bool(value("1"), ctx).error().message,
            "invalid type: integer `1`, expected a boolean");
  EXPECT_DOUBLE_EQ(*read_f64(value("3"), ctx), 3.0);
  EXPECT_EQ(read_f64(value("\"3\""), ctx).error().message,
            "invalid type: string \"3\", expected f64");
}

}  // namespace
}  // namespace zorvane::json
