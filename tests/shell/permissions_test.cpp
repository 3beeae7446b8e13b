/*
 * Checks the page permission grant. allowed_operations lists 105 distinct plugin commands with
 * fixed counts per area. check_permission allows a command only when it is in that grant, the
 * calling window's label is one of the application's windows and the page is the program's own. A
 * refusal's message names the command.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvane::shell {
namespace {

TEST(Permissions, TheGrantHas105OperationsByArea) {
  auto ops = allowed_operations();
  EXPECT_EQ(ops.size(), 105u);
  std::set<std::string_view> unique(ops.begin(), ops.end());
  EXPECT_EQ(unique.size(), ops.size());
  std::map<std::string, int> by_area;
  for (std::string_view op : ops) {
    ASSERT_TRUE(is_plugin_call(op)) << op;
    const size_t bar = op.find('|');
    ASSERT_NE(bar, std::string_view::npos) << op;
    // Every operation has the form plugin:AREA|NAME, and 7 is the length of "plugin:". For
    // "plugin:window|set_size", bar is 13, so the area is the 6 characters "window".
    ++by_area[std::string(op.substr(7, bar - 7))];
  }
  // The counts sum to 105, the size checked above.
  const std::map<std::string, int> expected = {
      {"app", 8},  {"autostart", 3}, {"event", 4}, {"image", 5},   {"menu", 22},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 38}};
  EXPECT_EQ(by_area, expected);
}

TEST(Permissions, CheckByOperationWindowAndPage) {
  const char* own = "zorvane://localhost/index.html?view=ledger";
  const std::vector<std::string> windows = {"main", "taskbar-monitor", "workspace"};
  struct Case {
    const char* command;
    const char* label;
    const char* page;
    bool allowed;
  };
  // Matching is exact and case-sensitive: SET_SIZE and Main are refused, though set_size and main
  // are allowed.
  const Case cases[] = {
      {"plugin:window|set_size", "main", own, true},
      {"plugin:window|set_size", "workspace", own, true},
      {"plugin:window|start_dragging", "taskbar-monitor", own, true},
      {"plugin:event|listen", "workspace", own, true},
      {"plugin:app|version", "main", own, true},
      {"plugin:window|internal_toggle_maximize", "main", own, true},
      // Focusing, destroying and changing windows are the backend's, never a page's.
      {"plugin:window|set_focus", "main", own, false},
      {"plugin:window|destroy", "workspace", own, false},
      {"plugin:window|set_title", "main", own, false},
      {"plugin:window|create", "main", own, false},
      {"plugin:webview|set_webview_size", "main", own, false},
      {"plugin:window|SET_SIZE", "main", own, false},
      // Only the windows the application names, and only our pages.
      {"plugin:window|set_size", "other", own, false},
      {"plugin:window|set_size", "Main", own, false},
      {"plugin:window|set_size", "main", "https://example.com/index.html", false},
      {"plugin:app|version", "main", "zorvane://localhost.example/", false},
  };
  for (const Case& c : cases) {
    Status s = check_permission(c.command, c.label, c.page, windows);
    EXPECT_EQ(s.ok(), c.allowed) << c.command << " " << c.label << " " << c.page;
    if (!s.ok()) {
      EXPECT_NE(s.error().message.find(c.command), std::string::npos) << s.error().message;
    }
  }
  // A plugin call needs more than the bare word plugin, and ordinary command names are not plugin
  // calls.
  EXPECT_FALSE(is_plugin_call("get_dashboard"));
  EXPECT_FALSE(is_plugin_call("plugin"));
}

}  // namespace
}  // namespace zorvane::shell
