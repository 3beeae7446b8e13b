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

TEST(TextTest, ARefusedValueIsQuotedWholeOnlyWhenShort) {
  const std::string sixty_four(64, 'a');
  const std::string han = "\xE4\xB8\xAD";  // three bytes
  struct Case {
    std::string value;
    std::string head;
    std::string rest;
  } cases[] = {
      {"", "", ""},
      {"modern", "modern", ""},
      {sixty_four, sixty_four, ""},
      {sixty_four + "b", sixty_four, "… (65 bytes)"},
      // A cut that would split a character keeps the whole character out.
      {std::string(62, 'a') + han + "x", std::string(62, 'a'), "… (66 bytes)"},
      {std::string(61, 'a') + han + "x", std::string(61, 'a') + han, "… (65 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RefusedValue shown = refused_value(c.value);
    EXPECT_EQ(shown.head, c.head);
    EXPECT_EQ(shown.rest, c.rest);
    EXPECT_EQ(shown.joined(), c.head + c.rest);
  }
}

TEST(TextTest, Utf8CheckAgreesWithTheDecoder) {
  auto reference = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      size_t length;
      decode_utf8(s, i, length);
      if (length == 0) return false;
      i += length;
    }
    return true;
  };
  EXPECT_TRUE(is_valid_utf8(std::string(100, 'a') + "字" + std::string(40, 'b')));
  EXPECT_FALSE(is_valid_utf8(std::string(100, 'a') + "\xe5\xad"));
  EXPECT_FALSE(is_valid_utf8(std::string(64, 'a') + "\xc0\xaf"));
  EXPECT_TRUE(is_valid_utf8(""));
  // Every short sequence of the bytes at the edges of the encoding, alone and inside ASCII runs
  // long enough for the 16-byte fast path.
  const unsigned char bytes[] = {0x41, 0x7f, 0x80, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xa0, 0xed,
                                 0x9f, 0xa0, 0xef, 0xf0, 0x90, 0xf4, 0x8f, 0xf5, 0xff};
  std::string s;
  for (unsigned char a : bytes) {
    for (unsigned char b : bytes) {
      for (unsigned char c : bytes) {
        for (unsigned char d : bytes) {
          s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                    static_cast<char>(d)});
          ASSERT_EQ(is_valid_utf8(s), reference(s)) << std::hex << +a << +b << +c << +d;
          const std::string padded = std::string(13, 'x') + s + std::string(17, 'y');
          ASSERT_EQ(is_valid_utf8(padded), reference(padded));
        }
      }
    }
  }
}

TEST(TextTest, LossyUtf8ReplacesEachBrokenByte) {
  EXPECT_EQ(to_lossy_utf8("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
  EXPECT_EQ(to_lossy_utf8("a\xff"
                          "b\xE4\xB8"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_lossy_utf8(""), "");
}

TEST(TextTest, OsErrorText) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace zorvane::text
