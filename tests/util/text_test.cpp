#include "util/text.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "util/os_error.h"

namespace zorvane::text {
namespace {

TEST(TextTest, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xE3\x80\x80\xE6\xA0\x87\xE9\xA2\x98\xE3\x80\x80", "\xE6\xA0\x87\xE9\xA2\x98"},  // U+3000
      {"\xC2\xA0x\xC2\x85", "x"},  // NBSP, NEL
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},                               // zero-width space is not White_Space
      {"\xE2\x80\xA8x\xE2\x80\xA9", "x"},  // line and paragraph separators
      {"", ""},
      {"   ", ""},
      {"\xff ", "\xff"},  // a broken byte is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(trim(c.in)), c.out) << c.in;
}

TEST(TextTest, SplitsOnRunsOfWhiteSpace) {
  auto pieces = split_whitespace("  fix\xE3\x80\x80the \n\t bug ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "fix");
  EXPECT_EQ(pieces[1], "the");
  EXPECT_EQ(pieces[2], "bug");
  EXPECT_TRUE(split_whitespace(" \t ").empty());
}

TEST(TextTest, Utf8AndCaseAndFormat) {
  EXPECT_TRUE(is_valid_utf8("abc \xE4\xB8\xAD"));
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));      // cut inside a character
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_TRUE(equals_ignore_ascii_case("OpenAI", "openai"));
  EXPECT_FALSE(equals_ignore_ascii_case("openai ", "openai"));
  EXPECT_EQ(format("无法读取 {}：{}", {"a.json", "x"}), "无法读取 a.json：x");
  EXPECT_EQ(format("{} and {}", {"one"}), "one and {}");
}

TEST(TextTest, OsErrorText) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace zorvane::text
