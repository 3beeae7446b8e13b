/*
 * Drives the command dispatcher through AppHarness and checks what callers can observe, not what
 * each command does. Sync and task commands are told apart by the thread each reply runs on, or by
 * holding a task's body on a promise until dispatch() has returned. Rejection texts are compared
 * whole, and they show the order of checks: the name first, then each argument key, then the
 * managed state. Injected Services hooks stand in for platform facilities, and a null hook
 * surfaces as an unmanaged state.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "app_testing.h"
#include "records/page_events.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;

// A sync command answers inside dispatch(), on the calling thread; a task command answers from
// the runtime. Nothing is managed and no arguments are sent, so each fails at once (only
// check_for_update, which would reach the vendor, is left out).
// (That it knows exactly the bridge table's commands is checked where it is compiled.)
TEST(Dispatcher, KnowsWhichCommandsRunAsTasks) {
  AppHarness h;
  // Any reply that runs on a thread other than this one marks its command as a task.
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string_view> tasks;
  for (std::string_view name : kBridgeCommands) {
    if (name == "check_for_update") continue;
    SCOPED_TRACE(name);
    // Each pass gets a fresh promise, which the reply fulfils with the id of the thread it ran on.
    std::promise<std::thread::id> answered;
    auto reply = std::make_shared<shell::Reply>(
        [&answered](bool, std::string) { answered.set_value(std::this_thread::get_id()); });
    shell::Call call{std::string(name), json::Value::make_object(), "main", reply};
    // Dropping the local handle here, and the call's own handle after dispatch, leaves the test
    // with no reference to the reply beyond what dispatch() took.
    reply.reset();
    ASSERT_TRUE(h.dispatcher().dispatch(call));
    call.reply.reset();
    std::future<std::thread::id> by = answered.get_future();
    // The 30-second bound turns a command that never answers into a failed assertion instead of a
    // hung test.
    ASSERT_EQ(by.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    if (by.get() != caller) tasks.push_back(name);
  }
  EXPECT_EQ(tasks,
            (std::vector<std::string_view>{"save_settings", "open_workspace", "refresh_pricing",
                                           "download_update", "install_update"}));
}

TEST(Dispatcher, RejectsArgumentsByKeyInTableOrder) {
  AppHarness h;
  h.manage();
  struct Case {
    std::string command;
    std::string args;
    std::string text;
  };
  // An unknown name is quoted by its head, so a huge one sent by mistake does not come back.
  const std::string huge(100000, 'x');
  // The huge name comes back as its first 64 of 100000 bytes, then an ellipsis and the full
  // length. Names match exactly, so a trailing space or an empty name leaves two spaces in the
  // text. Missing keys are reported one at a time, scope before includeTitles, and 2147483648 is
  // one past the i32 maximum of 2147483647.
  const Case cases[] = {
      {"get_Dashboard", "{}", "Command get_Dashboard not found"},
      {huge, "{}", "Command " + huge.substr(0, 64) + "… (100000 bytes) not found"},
      {"get_dashboard ", "{}", "Command get_dashboard  not found"},
      {"", "{}", "Command  not found"},
      {"initialize_history", "{}",
       "invalid args `scope` for command `initialize_history`: command initialize_history "
       "missing required key scope"},
      {"initialize_history", R"({"scope":"all"})",
       "invalid args `includeTitles` for command `initialize_history`: command "
       "initialize_history missing required key includeTitles"},
      {"initialize_history", R"({"scope":null,"includeTitles":true})",
       "invalid args `scope` for command `initialize_history`: invalid type: null, expected a "
       "string"},
      {"save_monitor_position", R"({"x":1.5,"y":"no"})",
       "invalid args `x` for command `save_monitor_position`: invalid type: floating point "
       "`1.5`, expected i32"},
      {"save_monitor_position", R"({"x":2147483648,"y":0})",
       "invalid args `x` for command `save_monitor_position`: invalid value: integer "
       "`2147483648`, expected i32"},
      {"sync_autostart", R"({"enabled":"true"})",
       "invalid args `enabled` for command `sync_autostart`: invalid type: string \"true\", "
       "expected a boolean"},
      {"play_sound", R"({"effect":7})",
       "invalid args `effect` for command `play_sound`: invalid type: integer `7`, expected a "
       "string"},
      {"list_receipts", R"({"query":[1,2,null,null,null]})",
       "invalid args `query` for command `list_receipts`: invalid length 5, expected struct "
       "ReceiptQuery with 6 elements"},
      // Task commands read their arguments in their task and answer from there.
      {"save_settings", "{}",
       "invalid args `settings` for command `save_settings`: command save_settings missing "
       "required key settings"},
      {"save_settings", R"({"settings":{"autostart":1}})",
       "invalid args `settings` for command `save_settings`: invalid type: integer `1`, "
       "expected a boolean"},
      {"open_workspace", R"({"view":null})",
       "invalid args `view` for command `open_workspace`: invalid type: null, expected a string"},
      {"download_update", "{}",
       "invalid args `version` for command `download_update`: command download_update missing "
       "required key version"},
      {"install_update", R"({"version":false})",
       "invalid args `version` for command `install_update`: invalid type: boolean `false`, "
       "expected a string"},
  };
  for (const Case& c : cases) {
    Answer a = h.call(c.command, c.args);
    // Only the first 80 bytes of the name go into a failure message, so the huge case cannot flood
    // the log.
    EXPECT_FALSE(a.ok) << c.command.substr(0, 80) << " " << c.args;
    EXPECT_EQ(a.json, c.text) << c.command.substr(0, 80) << " " << c.args;
  }
}

TEST(Dispatcher, ExtraKeysAreIgnored) {
  AppHarness h;
  h.manage();
  Answer plain = h.call("cancel_history_import");
  Answer extra = h.call("cancel_history_import", R"({"unused":[1,{"a":null}]})");
  EXPECT_TRUE(plain.ok && extra.ok);
  EXPECT_EQ(extra.json, plain.json);
}

TEST(Dispatcher, StateCommandsBeforeStartUpNameTheMissingState) {
  AppHarness h;  // nothing managed yet
  // Nothing was managed, so a command that needs state fails and names the parameter `state`.
  EXPECT_EQ(h.call("get_dashboard").json,
            "state `state` of command `get_dashboard` is not managed");
  // The page's arguments are read first.
  EXPECT_EQ(h.call("list_receipts").json,
            "invalid args `query` for command `list_receipts`: command list_receipts missing "
            "required key query");
  // An empty query object gets past argument reading, so the state check is reached and named.
  EXPECT_EQ(h.call("list_receipts", R"({"query":{}})").json,
            "state `state` of command `list_receipts` is not managed");
  // A command without state answers all the same.
  EXPECT_TRUE(h.call("close_workspace").ok);
}

TEST(Dispatcher, SyncAutostartNeedsTheStartAtLogonFacility) {
  Services without = default_services();
  // With a null hook the command reports its `manager` state as not managed and calls nothing.
  without.sync_autostart = nullptr;
  AppHarness missing(without);
  EXPECT_EQ(missing.call("sync_autostart", R"({"enabled":true})").json,
            "state `manager` of command `sync_autostart` is not managed");

  Services with = default_services();
  std::vector<bool> asked;
  // Records each request in order and fails only when asked to disable. The error text comes back
  // verbatim as the answer, not as a quoted JSON string.
  with.sync_autostart = [&asked](bool enabled) {
    asked.push_back(enabled);
    return enabled ? Status() : Status(make_error("无法移除登录启动项：x"));
  };
  AppHarness present(with);
  EXPECT_TRUE(present.call("sync_autostart", R"({"enabled":true})").ok);
  Answer off = present.call("sync_autostart", R"({"enabled":false})");
  EXPECT_FALSE(off.ok);
  EXPECT_EQ(off.json, "无法移除登录启动项：x");
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

TEST(Dispatcher, SyncCommandsAnswerBeforeDispatchReturnsTaskCommandsLater) {
  AppHarness h;
  h.manage();
  // A task command's body runs on the runtime: hold it until dispatch has returned.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This second harness has a blocking install_update body, while h keeps the default services for
  // the sync check below.
  Services s = default_services();
  // The body waits on the shared future, so it cannot answer before the check that follows
  // dispatch().
  s.install_update = [released](std::string_view, shell::Desktop&) {
    released.wait();
    return Status();
  };
  AppHarness tasks(s);
  std::atomic<bool> answered{false};
  auto reply = std::make_shared<shell::Reply>([&](bool, std::string) { answered = true; });
  shell::Call call{"install_update", *json::parse(R"({"version":"9.9.9"})").value, "main", reply};
  reply.reset();
  ASSERT_TRUE(tasks.dispatcher().dispatch(call));
  call.reply.reset();
  EXPECT_FALSE(answered.load());
  release.set_value();
  // Polls at most 500 times at 5 ms each, about 2.5 s, for the released task to answer.
  for (int i = 0; i < 500 && !answered.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(answered.load());

  // This reply clears the flag that the task left true, so seeing it still false right after
  // dispatch() proves the answer ran inside the call.
  auto sync_reply = std::make_shared<shell::Reply>([&](bool, std::string) { answered = false; });
  shell::Call sync{"cancel_history_import", json::Value::make_object(), "main", sync_reply};
  sync_reply.reset();
  ASSERT_TRUE(h.dispatcher().dispatch(sync));
  EXPECT_FALSE(answered.load());  // answered inside dispatch()
}

}  // namespace
}  // namespace zorvane::app
