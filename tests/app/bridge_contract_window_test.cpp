// The window operations the page calls, as the table of the page bridge lists them
// (web/src/lib/bridge-contract.json, "windowOperations"): each one is granted to the program's
// windows, the shell reads its argument keys in the table's order with their types, and its
// answer has the keys of the table's record. The page's calls are checked against the same
// list by web/tests/contract.test.ts.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "bridge_contract_table.h"
#include "shell/bridge.h"
#include "shell/headless_desktop.h"
#include "shell/permissions.h"
#include "taskbar/taskbar_window.h"
#include "util/json_read.h"

namespace zorvane::app {
namespace {

using namespace contract;

const std::string kOwnPage = "zorvane://localhost/index.html";

class WindowOperations : public ::testing::Test {
 protected:
  WindowOperations() : bridge_(desktop_, hub_, shell::AppFacts{"Zorvane", "0", "id"}, windows_) {
    shell::WindowOptions main;
    main.label = std::string(kMainWindowLabel);
    EXPECT_TRUE(desktop_.create_window(main).ok());
  }

  // Sends "plugin:window|{operation}" with `args` from the main window; the bridge answers
  // window operations before handle() returns.
  Outcome call(const std::string& operation, const std::string& args) {
    std::mutex mu;
    std::vector<Outcome> answers;
    auto reply = std::make_shared<shell::Reply>([&](bool ok, std::string json) {
      std::lock_guard<std::mutex> lock(mu);
      answers.push_back({ok, std::move(json)});
    });
    const std::string message =
        object_text({{"cmd", "\"plugin:window|" + operation + "\""}, {"args", args}});
    bridge_.handle({std::string(kMainWindowLabel), kOwnPage}, message, reply);
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(answers.size(), 1u) << message;
    if (answers.empty()) return {};
    Outcome answer = answers.front();
    if (!answer.ok) {
      // A rejection travels as a JSON string; the text is what the page reads.
      json::ParseResult text = json::parse(answer.text);
      if (text.ok() && text.value->is_string()) answer.text = text.value->as_string();
    }
    return answer;
  }

  const std::vector<std::string> windows_{std::string(kMainWindowLabel),
                                          std::string(taskbar::kTaskbarMonitorLabel),
                                          std::string(kWorkspaceLabel)};
  shell::HeadlessDesktop desktop_;
  shell::EventHub hub_;
  shell::Bridge bridge_;
};

TEST_F(WindowOperations, EachOfTheTableIsGrantedToThePagesWindows) {
  ASSERT_FALSE(section("windowOperations").empty());
  for (const std::string& operation : names_of("windowOperations")) {
    for (const std::string& window : windows_) {
      Status granted =
          shell::check_permission("plugin:window|" + operation, window, kOwnPage, windows_);
      EXPECT_TRUE(granted.ok()) << operation << " in " << window << ": " << granted.error().message;
    }
  }
}

TEST_F(WindowOperations, EachReadsTheTablesArgumentKeysInOrderWithTheirTypes) {
  for (const json::Value& entry : section("windowOperations")) {
    const std::string operation = text_of(entry, "name");
    expect_reads_table_keys(entry, "plugin:window|" + operation,
                            [&](const std::string& args) { return call(operation, args); });
  }
}

TEST_F(WindowOperations, EachAnswersTheTablesRecord) {
  for (const json::Value& entry : section("windowOperations")) {
    const std::string operation = text_of(entry, "name");
    const std::string reply = text_of(entry, "reply");
    Outcome answer = call(operation, valid_args(entry));
    ASSERT_TRUE(answer.ok) << operation << ": " << answer.text;
    const bool may_be_null = reply == "null" || reply.ends_with(" | null");
    if (answer.text == "null") {
      EXPECT_TRUE(may_be_null) << operation << " answers null, the table " << reply;
      continue;
    }
    EXPECT_NE(reply, "null") << operation << " answers " << answer.text;
    if (reply != "null") expect_json_record(record_named(reply), answer.text);
  }
}

}  // namespace
}  // namespace zorvane::app
