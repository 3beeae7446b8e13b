/*
 * Checks that bootstrap_script embeds a window label as a JSON string literal and leaves no LABEL
 * placeholder behind. It also checks that reply_text wraps a value or an error in the object form
 * the page reads.
 */
#include "shell/gtk/bootstrap.h"

#include <gtest/gtest.h>

namespace zorvane::shell::gtk {
namespace {

TEST(Bootstrap, LabelIsAJsonStringLiteral) {
  const std::string script = bootstrap_script("work\"space</script>");
  // Only the quote is escaped; the closing script tag stays inside the string as sent.
  EXPECT_NE(script.find(R"(label: "work\"space</script>")"), std::string::npos);
  EXPECT_EQ(script.find("LABEL"), std::string::npos);
  EXPECT_NE(bootstrap_script("main").find("label: \"main\""), std::string::npos);
}

TEST(Bootstrap, RepliesAreJsonData) {
  EXPECT_EQ(reply_text(true, R"({"a":1})"), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(reply_text(false, R"("Command x not found")"),
            R"({"ok":false,"error":"Command x not found"})");
}

}  // namespace
}  // namespace zorvane::shell::gtk
