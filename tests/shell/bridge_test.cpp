/*
 * Drives a Bridge over a HeadlessDesktop holding one window, main, and an EventHub, feeding it
 * page messages and collecting each answer through a Reply. The tests cover routing plain commands
 * to a dispatcher set later and refusing foreign pages, unknown windows and malformed messages.
 * They also cover window operations and their argument checks, event listening, and how long names
 * are shortened in errors. The window must exist on the desktop before calls name it.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "shell/headless_desktop.h"
#include "util/json_write.h"

namespace zorvane::shell {
namespace {

// The page address the bridge takes as its own; messages from other addresses are refused.
constexpr const char* kOwnPage = "zorvane://localhost/index.html";

struct Answer {
  bool ok = false;
  std::string json;
};

// Collects the single answer of one call.
class Catcher {
 public:
  // Each Reply records into this catcher, under the mutex. The lambda captures this, so the
  // catcher must outlive any reply handed out.
  ReplyPtr reply() {
    return std::make_shared<Reply>([this](bool ok, std::string json) {
      std::lock_guard<std::mutex> lock(mu_);
      answers_.push_back({ok, std::move(json)});
    });
  }
  // Returns a copy, so the caller reads the answers without holding the lock.
  std::vector<Answer> answers() {
    std::lock_guard<std::mutex> lock(mu_);
    return answers_;
  }

 private:
  std::mutex mu_;
  std::vector<Answer> answers_;
};

class FakeDispatcher : public CommandDispatcher {
 public:
  // Records each command with its calling window, then handles it by name. It answers echo with
  // its arguments, rejects fail, keeps forget's reply unanswered, and returns false otherwise,
  // which the bridge reports as not found.
  bool dispatch(Call& call) override {
    seen.push_back(call.command + "@" + call.window);
    if (call.command == "echo") {
      call.reply->resolve(call.args.dump());
      return true;
    }
    if (call.command == "fail") {
      call.reply->reject("无法读取 ledger：磁盘已满");
      return true;
    }
    if (call.command == "forget") return true;  // owns the reply and drops it
    return false;
  }
  std::vector<std::string> seen;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : bridge_(desktop_, hub_, AppFacts{"Zorvane", "0.2.25", "cn.pellora.zorvane"}, {"main"}) {
    WindowOptions main;
    main.label = "main";
    main.width = 250;
    main.height = 270;
    // Window operations and listens from main act on this headless window, so it must be created
    // before any call.
    EXPECT_TRUE(desktop_.create_window(main).ok());
  }

  // By default a call comes from main on the own page. Answers are read right after handle
  // returns, so each message must be answered exactly once by then; the size check catches none or
  // a second answer.
  Answer call(std::string_view message, MessageSource source = {"main", kOwnPage}) {
    Catcher catcher;
    bridge_.handle(source, message, catcher.reply());
    auto answers = catcher.answers();
    EXPECT_EQ(answers.size(), 1u) << message;
    return answers.empty() ? Answer{} : answers.front();
  }

  HeadlessDesktop desktop_;
  EventHub hub_;
  Bridge bridge_;
};

TEST_F(BridgeTest, CommandsGoToTheDispatcherOrAreNotFound) {
  // Before a dispatcher is set, every plain command is not found.
  EXPECT_EQ(call(R"({"cmd":"get_dashboard"})").json, R"("Command get_dashboard not found")");
  auto dispatcher = std::make_shared<FakeDispatcher>();
  bridge_.set_dispatcher(dispatcher);

  Answer echo = call(R"({"cmd":"echo","args":{"x":1,"s":"账本"}})");
  EXPECT_TRUE(echo.ok);
  EXPECT_EQ(echo.json, R"({"x":1,"s":"账本"})");

  Answer fail = call(R"({"cmd":"fail","args":{}})");
  EXPECT_FALSE(fail.ok);
  EXPECT_EQ(fail.json, R"("无法读取 ledger：磁盘已满")");

  // Names are never trimmed or case-folded; the dispatcher sees them as sent.
  EXPECT_EQ(call(R"({"cmd":"Echo"})").json, R"("Command Echo not found")");
  // The trailing space stays in the name, which is why the message shows two spaces.
  EXPECT_EQ(call(R"({"cmd":"echo "})").json, R"("Command echo  not found")");
  // No arguments reach the dispatcher as an empty object.
  EXPECT_EQ(call(R"({"cmd":"echo"})").json, "{}");
  // A reply dropped unanswered still answers the page.
  Answer dropped = call(R"({"cmd":"forget"})");
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.json, "\"the call ended without an answer\"");
  // Only the first recorded call is checked.
  EXPECT_EQ(dispatcher->seen.front(), "echo@main");
}

// A page that sends a huge name gets back only its head.
TEST_F(BridgeTest, AHugeNameIsQuotedByItsHead) {
  // A name longer than 64 bytes is quoted by its first 64 bytes, an ellipsis and its full byte
  // count, here 100000.
  const std::string huge(100000, 'n');
  const std::string shown = huge.substr(0, 64) + "… (100000 bytes)";
  const std::string plugin = "plugin:window|" + huge;
  struct Case {
    std::string message;
    std::string text;
  };
  // The plugin name is 14 bytes longer because of its prefix, giving 100014. The event name has
  // "!" appended, giving 100001 bytes and a character that is not allowed.
  const Case cases[] = {
      {R"({"cmd":")" + huge + R"("})", "Command " + shown + " not found"},
      {R"({"cmd":")" + plugin + R"("})", plugin.substr(0, 64) +
                                             "… (100014 bytes) not allowed: "
                                             "the operation is not granted to any window"},
      {R"({"cmd":"plugin:event|listen","args":{"event":")" + huge + R"(!"}})",
       "invalid event name \"" + huge.substr(0, 64) +
           "… (100001 bytes)\": only letters, digits, -, /, : and _ are allowed"},
  };
  for (const Case& c : cases) {
    Answer a = call(c.message);
    EXPECT_FALSE(a.ok);
    std::string expected;
    // Expected texts are turned into JSON string literals, the form in which the bridge sends
    // errors.
    json::append_string(expected, c.text);
    EXPECT_EQ(a.json, expected);
  }
}

TEST_F(BridgeTest, RefusesMessagesFromPagesOrWindowsThatAreNotOurs) {
  auto dispatcher = std::make_shared<FakeDispatcher>();
  bridge_.set_dispatcher(dispatcher);
  // Other origins, a host that only starts with localhost, blank or empty addresses, and a window
  // the bridge was not given are all refused. The empty seen list below shows none of them reached
  // the dispatcher.
  const MessageSource foreign[] = {
      {"main", "https://example.com/index.html"},
      {"main", "zorvane://localhost.example.com/index.html"},
      {"main", "about:blank"},
      {"main", ""},
      {"ghost", kOwnPage},
  };
  for (const MessageSource& source : foreign) {
    Answer a = call(R"({"cmd":"echo","args":{}})", source);
    EXPECT_FALSE(a.ok) << source.window << " " << source.page_uri;
    EXPECT_NE(a.json.find("message refused"), std::string::npos) << a.json;
  }
  EXPECT_TRUE(dispatcher->seen.empty());

  // Messages that are not complete JSON, are not an object, lack a string cmd, or carry non-object
  // args are refused the same way.
  for (const char* bad : {"", "[]", "\"echo\"", R"({"args":{}})", R"({"cmd":5})",
                          R"({"cmd":"echo","args":[1]})", "{\"cmd\":"}) {
    Answer a = call(bad);
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_NE(a.json.find("message refused"), std::string::npos) << bad;
  }
}

TEST_F(BridgeTest, WindowOperationsActOnTheCallingWindow) {
  // Each set operation changes the window that sent it, here main, as the headless state read
  // below shows.
  EXPECT_TRUE(call(R"({"cmd":"plugin:window|set_size","args":{"width":320,"height":480}})").ok);
  EXPECT_TRUE(call(R"({"cmd":"plugin:window|set_position","args":{"x":-20,"y":40}})").ok);
  EXPECT_TRUE(call(R"({"cmd":"plugin:window|set_always_on_bottom","args":{"value":true}})").ok);
  auto state = desktop_.window_state("main");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->inner_size, (PhysicalSize{320, 480}));
  EXPECT_EQ(state->position, (PhysicalPosition{-20, 40}));
  EXPECT_TRUE(state->always_on_bottom);
  EXPECT_FALSE(state->always_on_top);

  EXPECT_EQ(call(R"({"cmd":"plugin:window|outer_size"})").json, R"({"width":320,"height":480})");
  EXPECT_EQ(call(R"({"cmd":"plugin:window|outer_position"})").json, R"({"x":-20,"y":40})");
  // The headless desktop reports one fixed 1920 by 1080 monitor at scale 1, with a work area 40
  // pixels shorter.
  EXPECT_EQ(call(R"({"cmd":"plugin:window|current_monitor"})").json,
            R"({"name":"headless","scaleFactor":1.0,"position":{"x":0,"y":0},)"
            R"("size":{"width":1920,"height":1080},"workArea":{"position":{"x":0,"y":0},)"
            R"("size":{"width":1920,"height":1040}}})");
  EXPECT_EQ(call(R"({"cmd":"plugin:app|version"})").json, "\"0.2.25\"");

  struct Bad {
    const char* message;
    const char* text;
  };
  // Only the start of each error is checked. 3000000000 lies above INT32_MAX and is refused like
  // the fraction 1.5. Ungranted operations are "not allowed", while tray and emit are "not
  // available in this shell".
  const Bad bad[] = {
      {R"({"cmd":"plugin:window|set_position","args":{"x":1.5,"y":2}})",
       "invalid args `x` for command `plugin:window|set_position`: "},
      {R"({"cmd":"plugin:window|set_position","args":{"x":3000000000,"y":2}})",
       "invalid args `x` for command `plugin:window|set_position`: "},
      {R"({"cmd":"plugin:window|set_position","args":{"y":2}})",
       "invalid args `x` for command `plugin:window|set_position`: command "
       "plugin:window|set_position missing required key x"},
      {R"({"cmd":"plugin:window|set_always_on_top","args":{"value":"true"}})",
       "invalid args `value` for command `plugin:window|set_always_on_top`: "},
      {R"({"cmd":"plugin:window|set_focus"})", "plugin:window|set_focus not allowed"},
      {R"({"cmd":"plugin:window|destroy"})", "plugin:window|destroy not allowed"},
      {R"({"cmd":"plugin:tray|new"})", "plugin:tray|new is not available in this shell"},
      {R"({"cmd":"plugin:event|emit","args":{"event":"x"}})",
       "plugin:event|emit is not available in this shell"},
  };
  for (const Bad& b : bad) {
    Answer a = call(b.message);
    EXPECT_FALSE(a.ok) << b.message;
    EXPECT_NE(a.json.find(b.text), std::string::npos) << a.json;
  }
  // The refused ones changed nothing.
  EXPECT_EQ(desktop_.window_state("main")->position, (PhysicalPosition{-20, 40}));
  EXPECT_FALSE(desktop_.window_state("main")->destroyed);
}

TEST_F(BridgeTest, ListenRegistersOnTheCallingWindow) {
  // Listen answers with the new listener id as a bare JSON number, which the test parses with
  // stoul.
  Answer first = call(R"({"cmd":"plugin:event|listen","args":{"event":"receipt-created"}})");
  Answer moved = call(R"({"cmd":"plugin:event|listen","args":{"event":"zorvane://move"}})");
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(moved.ok);
  auto targets = hub_.targets("receipt-created");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].window, "main");
  EXPECT_EQ(targets[0].listener_ids,
            std::vector<uint32_t>{static_cast<uint32_t>(std::stoul(first.json))});
  EXPECT_EQ(hub_.window_listeners("main", kMovedEvent).size(), 1u);
  EXPECT_FALSE(call(R"({"cmd":"plugin:event|listen","args":{"event":"bad name!"}})").ok);

  // Unlisten takes the event name and the id that listen returned; afterwards the event has no
  // targets left.
  EXPECT_TRUE(
      call(std::string(
               R"({"cmd":"plugin:event|unlisten","args":{"event":"receipt-created","eventId":)") +
           first.json + "}}")
          .ok);
  EXPECT_TRUE(hub_.targets("receipt-created").empty());
}

TEST(EventHub, TargetsByWindowAndForgetsDestroyedOnes) {
  EventHub hub;
  uint32_t a = *hub.listen("main", "settings-updated");
  uint32_t b = *hub.listen("workspace", "settings-updated");
  uint32_t c = *hub.listen("main", "settings-updated");
  (void)*hub.listen("taskbar-monitor", "pricing-updated");
  // Targets group listener ids by window, here with main first and its two ids in listen order.
  // The window listening to another event is left out.
  auto targets = hub.targets("settings-updated");
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].window, "main");
  EXPECT_EQ(targets[0].listener_ids, (std::vector<uint32_t>{a, c}));
  EXPECT_EQ(targets[1].listener_ids, (std::vector<uint32_t>{b}));
  // One window cannot remove another's listener.
  EXPECT_FALSE(hub.unlisten("workspace", a));
  // Forgetting a window drops all of its listeners, which leaves only workspace's.
  hub.forget_window("main");
  ASSERT_EQ(hub.targets("settings-updated").size(), 1u);
  EXPECT_TRUE(hub.unlisten("workspace", b));
  EXPECT_TRUE(hub.targets("settings-updated").empty());
}

}  // namespace
}  // namespace zorvane::shell
