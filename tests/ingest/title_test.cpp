/*
 * Tests normalize_title, which turns a user message into an optional title. White-space runs
 * collapse to single spaces and the result is cut to a fixed number of characters. A message in
 * the file-mention form is replaced by its request text, or else by a list of the attached file
 * names. It also tests format_attachments and next_attachment_name, which walk the "## name: path"
 * lines. A property test builds random messages and compares normalize_title with title_by_steps,
 * a reference that reads the whole message before cutting.
 */
#include "ingest/title.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace zorvane::ingest {
namespace {

// Builds the long inputs for the cut cases; a `times` of zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each case pairs a message with its expected title, where nullopt means no title. The 61
// three-byte "字" characters cut to 60, so the limit counts code points, not bytes. The 30 "ab "
// pieces collapse to 89 characters ("ab ab … ab"), and their first 60 are exactly 20 "ab " pieces,
// so the cut can keep a trailing space. A lowercase heading, or one missing its colon, is not the
// file form and is only collapsed. An empty request falls back to the attachments line.
TEST(TitleTest, NormalizeTitle) {
  const std::string heading = "# Files mentioned by the user:";
  const std::string two_files = heading + "\n\n## a.txt: /tmp/a.txt\n## b.png: /tmp/b.png\n";
  struct Case {
    std::string message;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {" \t\r\n\u3000 ", std::nullopt},
      {"  fix the\r\nbuild \r  now\n\n", "fix the build now"},
      {"a\u00a0b\u2028c", "a b c"},
      {repeat("字", 61), repeat("字", 60)},
      {repeat("ab ", 30), repeat("ab ", 20)},  // cut after collapsing, spaces count
      {two_files + "## My request for Codex:\n  explain   them \n", "explain them"},
      {"\n  " + two_files + "## My request for Codex:\nplease", "please"},
      {two_files + "## My request for Codex:\n \n", "附件：a.txt、b.png"},
      {two_files, "附件：a.txt、b.png"},
      {heading + "\n## My request for Codex:\n", std::nullopt},
      {heading, std::nullopt},
      {heading + "\n## no-colon-here\n##  : empty name\n## c.md: x\r\n## My request for Codex:",
       "附件：c.md"},
      {"# files mentioned by the user:\n## a: b", "# files mentioned by the user: ## a: b"},
      {heading.substr(0, 29), heading.substr(0, 29)},
  };
  // Streaming the message prints the failing input when a case does not match.
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_title(c.message), c.title) << c.message;
  }
}

// Lines with one '#' or with no colon are skipped. The leading spaces before "##" and the spaces
// around a name are dropped, so " ##  z : 3 " gives "z". A section with no file lines gives the
// empty string.
TEST(TitleTest, AttachmentNamesSkipLinesThatAreNotFileSections) {
  EXPECT_EQ(format_attachments("## x: 1\n#y: 2\n ##  z : 3 \n"), "附件：x、z");
  EXPECT_EQ(format_attachments("nothing here"), "");
  std::string_view section = "intro\n## a.txt: one\r\n## b: two";
  EXPECT_EQ(next_attachment_name(section), "a.txt");
  // Each call consumes the view through the line it returned, including that line's "\r\n".
  EXPECT_EQ(section, "## b: two");
  EXPECT_EQ(next_attachment_name(section), "b");
  EXPECT_EQ(next_attachment_name(section), std::nullopt);
  EXPECT_TRUE(section.empty());
}

// The non-empty pieces of `s` between runs of Unicode White_Space.
std::vector<std::string_view> split_whitespace(std::string_view s) {
  // `start` is npos while no piece is open. Otherwise it holds the byte offset where the current
  // piece began.
  std::vector<std::string_view> pieces;
  size_t i = 0;
  size_t start = std::string_view::npos;
  while (i < s.size()) {
    size_t length;
    char32_t cp = text::decode_utf8(s, i, length);
    // A length of 0 from decode_utf8 marks a byte that is not valid UTF-8. That byte counts as
    // part of a piece, never as white space.
    bool space = length != 0 && text::is_unicode_white_space(cp);
    // Stepping one byte past an undecodable byte keeps the loop moving to the end.
    if (length == 0) length = 1;
    if (space) {
      if (start != std::string_view::npos) {
        pieces.push_back(s.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  // Closes a piece that runs to the end of the input with no white space after it.
  if (start != std::string_view::npos) pieces.push_back(s.substr(start));
  return pieces;
}

TEST(TitleTest, TheStepsSplitOnRunsOfWhiteSpace) {
  // The multi-byte escape between "fix" and "the" splits like ASCII white space does.
  auto pieces = split_whitespace("  fix\xE3\x80\x80the \n\t bug ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "fix");
  EXPECT_EQ(pieces[1], "the");
  EXPECT_EQ(pieces[2], "bug");
  EXPECT_TRUE(split_whitespace(" \t ").empty());
}

// The title rule step by step over the whole message, as it read before it stopped at its cut:
// line ends unified, leading white space dropped, the attachment form resolved, every piece
// split out and joined, then the first 60 characters taken.
std::optional<std::string> title_by_steps(std::string_view message) {
  // Turns "\r\n" and a lone "\r" into "\n", so "a\r\nb\rc" becomes "a\nb\nc".
  std::string unified;
  for (size_t i = 0; i < message.size(); ++i) {
    unified.push_back(message[i] == '\r' ? '\n' : message[i]);
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
  }
  const std::string_view text = text::trim_start(unified);
  const std::string_view heading = "# Files mentioned by the user:";
  const std::string_view request_heading = "## My request for Codex:";
  std::string attachments;
  std::string_view source = text;
  // The heading must follow the leading white space exactly, with case kept.
  if (text.starts_with(heading)) {
    const std::string_view rest = text.substr(heading.size());
    // The request heading is looked for anywhere after the file heading; the first match wins.
    const size_t at = rest.find(request_heading);
    const std::string_view request =
        at == std::string_view::npos ? "" : text::trim(rest.substr(at + request_heading.size()));
    // With no request text, the attachments come from the part before the request heading, or from
    // the whole rest when that heading is absent, since substr(0, npos) takes everything.
    if (!request.empty()) {
      source = request;
    } else {
      attachments = format_attachments(rest.substr(0, at));
      source = attachments;
    }
  }
  std::string joined;
  for (std::string_view piece : split_whitespace(source)) {
    if (!joined.empty()) joined.push_back(' ');
    joined += piece;
  }
  // Input that is only white space, or a file form with neither a request nor a file name, has no
  // title.
  if (joined.empty()) return std::nullopt;
  size_t chars = 0;
  for (size_t i = 0; i < joined.size(); ++i) {
    // Continuation bytes are skipped, so `chars` counts code points. With 61 "字" the 61st lead
    // byte sits at i = 180 when chars is 60, giving substr(0, 180).
    if ((static_cast<unsigned char>(joined[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kMaxTitleChars) return joined.substr(0, i);
  }
  return joined;
}

// Random messages mix words, every kind of line end and white space, and fragments of the file
// form. This catches places where the fast reader and the step-by-step rule disagree.
TEST(TitleTest, ATitleReadUpToItsCutEqualsTheWholeRule) {
  const char* const pieces[] = {"a",
                                "word",
                                "字",
                                "é",
                                " ",
                                "  ",
                                "\t",
                                "\r",
                                "\n",
                                "\r\n",
                                "\u3000",
                                "\u00a0",
                                "\u2028",
                                "# Files mentioned by the user:",
                                "## My request for Codex:",
                                "## x.txt: /p\n",
                                "## : \n",
                                "## ",
                                ": ",
                                "#",
                                "\n## b.png: q"};
  // A fixed seed makes every run, and every failure, the same.
  std::mt19937_64 rng(61);
  for (int i = 0; i < 5000; ++i) {
    std::string message;
    // Each message takes 0 to 89 pieces.
    const size_t count = rng() % 90;
    for (size_t k = 0; k < count; ++k) message += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(normalize_title(message), title_by_steps(message)) << message;
  }
  // A long message is cut without being read whole; the cut is the same.
  const std::string long_message = "  " + repeat("word \n", 300'000);
  EXPECT_EQ(normalize_title(long_message), title_by_steps(long_message));
}

}  // namespace
}  // namespace zorvane::ingest
