// The two sides of the page bridge agree: the commands the page's wrappers call are the
// dispatcher's commands, and the page's list of event names is the core's.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "records/page_events.h"
#include "testing/testing.h"

namespace zorvane::app {
namespace {

// The first quoted argument of every match of `pattern` (its group 1) in the page file.
std::vector<std::string> quoted_names(const char* page_file, const std::regex& pattern) {
  const std::string text =
      zorvane::testing::read_file(zorvane::testing::source_dir() / "web" / "src" / page_file);
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    names.push_back((*it)[1].str());
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <typename Range>
std::vector<std::string> sorted(const Range& range) {
  std::vector<std::string> names(range.begin(), range.end());
  std::sort(names.begin(), names.end());
  return names;
}

// Framework operations ("plugin:app|version") are the desktop's, not the dispatcher's.
TEST(BridgeContract, ThePageCallsEveryCommandOfTheDispatcherAndNoOther) {
  const std::regex call(R"(\bcall(?:Void)?(?:<[^>]*>)?\(\s*'([a-z_]+)')");
  const std::vector<std::string> called = quoted_names("lib/commands.ts", call);
  ASSERT_FALSE(called.empty());
  EXPECT_EQ(called, sorted(Dispatcher::command_names()));
}

TEST(BridgeContract, ThePageKnowsTheEventsTheCoreSends) {
  const std::regex name(R"(export const [A-Z_]+_EVENT = '([^']+)';)");
  const std::vector<std::string> page = quoted_names("lib/events.ts", name);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page, sorted(kPageEvents));
}

}  // namespace
}  // namespace zorvane::app
