/*
 * Checks the writer side: append_string escapes text, append_double formats doubles, and Writer
 * builds a document through chained calls that put in the commas and colons itself. Strings escape
 * only quote, backslash and control bytes, keep valid UTF-8 as it is and replace broken bytes with
 * U+FFFD.
 */
#include "util/json_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zorvane::json {
namespace {

TEST(JsonWriteTest, EscapesStringsTheOneWay) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b", "\"a/b\""},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\""},  // Chinese stays UTF-8
      {"\x7f", "\"\x7f\""},
      {"bad\xff", "\"bad\xEF\xBF\xBD\""},                            // a broken byte becomes U+FFFD
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
  };
  for (const auto& c : cases) {
    std::string out;
    // The encoded surrogate becomes three replacements, one for each of its bytes.
    append_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// Each double is written as the shortest text that reads back to it. Whole values in plain
// notation get .0 but exponent forms do not, and NaN and infinity are written as null.
TEST(JsonWriteTest, DoublesAreShortestAndKeepAPoint) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-2.0, "-2.0"},
      {0.1, "0.1"},
      {37.5, "37.5"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {-2.5e-300, "-2.5e-300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {1e100, "1e100"},
      {123456789.0, "123456789.0"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_double(out, c.in);
    EXPECT_EQ(out, c.out);
    // Reading the text back with strtod shows the short form loses nothing.
    if (std::isfinite(c.in)) EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.in) << out;
  }
}

// field is a key plus its value, an empty optional writes null, and raw inserts its text unchanged
// as one value.
TEST(JsonWriteTest, WriterKeepsKeyOrderAndPutsCommas) {
  std::string out;
  Writer w(out);
  w.begin_object()
      .field("b", int64_t{-1})
      .field("a", true)
      .key("list")
      .begin_array()
      .uint64(18446744073709551615ULL)
      .null()
      .begin_object()
      .end_object()
      .end_array()
      .field("s", std::optional<std::string>())
      .key("raw")
      .raw(R"({"x":1})")
      .end_object();
  EXPECT_EQ(out,
            R"({"b":-1,"a":true,"list":[18446744073709551615,null,{}],"s":null,"raw":{"x":1}})");
}

// value_by hands the callback the same buffer; a fresh Writer on it writes one whole value that
// the outer writer counts as one item, so commas still fall between items.
TEST(JsonWriteTest, NestedWritersAppendStraightIntoTheBuffer) {
  std::string out;
  Writer w(out);
  w.begin_object()
      .key("nested")
      .value_by([](std::string& o) { Writer(o).begin_object().field("y", true).end_object(); })
      .key("more")
      .begin_array()
      .value_by([](std::string& o) { Writer(o).int64(1); })
      .value_by([](std::string& o) { Writer(o).int64(2); })
      .end_array()
      .field("after", int64_t{3})
      .end_object();
  EXPECT_EQ(out, R"({"nested":{"y":true},"more":[1,2],"after":3})");
}

}  // namespace
}  // namespace zorvane::json
