#include "ingest/title.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zorvane::ingest {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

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
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_title(c.message), c.title) << c.message;
  }
}

TEST(TitleTest, AttachmentNamesSkipLinesThatAreNotFileSections) {
  EXPECT_EQ(format_attachments("## x: 1\n#y: 2\n ##  z : 3 \n"), "附件：x、z");
  EXPECT_EQ(format_attachments("nothing here"), "");
  std::string_view section = "intro\n## a.txt: one\r\n## b: two";
  EXPECT_EQ(next_attachment_name(section), "a.txt");
  EXPECT_EQ(section, "## b: two");
  EXPECT_EQ(next_attachment_name(section), "b");
  EXPECT_EQ(next_attachment_name(section), std::nullopt);
  EXPECT_TRUE(section.empty());
}

}  // namespace
}  // namespace zorvane::ingest
