/*
 * Exercises open_workspace and close_workspace on the headless desktop. The view word picks the
 * address of a new window, while an existing window is navigated by event instead of reloaded. Two
 * opens at once share one window, and closing destroys the window directly.
 */
#include "app/workspace_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "app/app_windows.h"
#include "app_testing.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;

TEST(OpenWorkspace, CreatesTheWindowWithTheViewInItsAddress) {
  struct Case {
    const char* view;
    const char* url;
  };
  // Only the exact word settings selects the settings view; any other word, including Settings and
  // the empty string, falls back to ledger. A new window carries the view in its address and gets
  // no navigate event.
  for (const Case c :
       {Case{"settings", "index.html?view=settings"}, Case{"Settings", "index.html?view=ledger"},
        Case{"compact", "index.html?view=ledger"}, Case{"", "index.html?view=ledger"},
        Case{"ledger", "index.html?view=ledger"}}) {
    AppHarness h;
    Answer a = h.call("open_workspace", std::string(R"({"view":")") + c.view + "\"}");
    ASSERT_TRUE(a.ok) << a.json;
    std::optional<shell::HeadlessWindowState> w = h.desktop().window_state("workspace");
    ASSERT_TRUE(w.has_value()) << c.view;
    EXPECT_EQ(w->options.url, c.url) << c.view;
    EXPECT_TRUE(h.desktop().events_named(kNavigateWorkspaceEvent).empty());
  }
}

TEST(OpenWorkspace, AnOpenWindowIsNavigatedRestoredShownAndFocused) {
  AppHarness h;
  ASSERT_TRUE(h.call("open_workspace", R"({"view":"ledger"})").ok);
  std::shared_ptr<shell::Window> w = h.desktop().get_window("workspace");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->minimize().ok());
  ASSERT_TRUE(w->hide().ok());
  // The second call sends the view as a JSON string and undoes minimize and hide, while the
  // address stays as first loaded.
  ASSERT_TRUE(h.call("open_workspace", R"({"view":"settings"})").ok);
  std::vector<shell::RecordedEvent> events = h.desktop().events_named(kNavigateWorkspaceEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload_json, "\"settings\"");
  std::optional<shell::HeadlessWindowState> state = h.desktop().window_state("workspace");
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->focused);
  EXPECT_EQ(state->options.url, "index.html?view=ledger");  // not reloaded
}

TEST(OpenWorkspace, TwoCallsAtOnceMakeOneWindow) {
  AppHarness h;
  auto first = std::async(std::launch::async,
                          [&] { return h.call("open_workspace", R"({"view":"ledger"})"); });
  auto second = std::async(std::launch::async,
                           [&] { return h.call("open_workspace", R"({"view":"ledger"})"); });
  EXPECT_TRUE(first.get().ok);
  EXPECT_TRUE(second.get().ok);
  // A single navigate event means one call created the window and the other found it.
  EXPECT_EQ(h.desktop().events_named(kNavigateWorkspaceEvent).size(), 1u);
}

TEST(CloseWorkspace, DestroysWithoutACloseRequestAndToleratesNoWindow) {
  AppHarness h;
  EXPECT_EQ(h.call("close_workspace").json, "null");
  ASSERT_TRUE(h.call("open_workspace", R"({"view":"ledger"})").ok);
  EXPECT_EQ(h.call("close_workspace").json, "null");
  std::optional<shell::HeadlessWindowState> w = h.desktop().window_state("workspace");
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(w->destroyed);
  // The window is destroyed directly, with no close request. Its headless record remains, but
  // get_window no longer finds it.
  EXPECT_EQ(w->close_requests, 0);
  EXPECT_EQ(h.desktop().get_window("workspace"), nullptr);
}

}  // namespace
}  // namespace zorvane::app
