/*
 * Drives the save_settings and save_monitor_position commands through AppHarness and checks their
 * effects on the stored settings record, the settings-updated event, the window layer and the
 * performance metrics config. Each test seeds the database with db::store_app_settings, calls the
 * command with a JSON argument, then reads the record back with db::load_app_settings. A refused
 * input must leave the record, events and layer untouched, while a failing taskbar sync still
 * stores and announces. The last test runs both commands at once to show that their
 * read-change-write steps do not overwrite each other.
 */
#include "app/settings_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "app_testing.h"
#include "db/settings_store.h"
#include "taskbar/taskbar_window.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;

// Serializes with the same routine the app uses, so event payloads and dashboard output can be
// compared byte for byte with an expected record.
std::string settings_json(const records::AppSettings& s) {
  std::string out;
  records::serialize_app_settings(s, out);
  return out;
}

// The sent position {900, 900} is dropped because save_settings keeps the stored {5, 6}. The
// record and the event payload therefore carry {5, 6}, and every other field comes from the sent
// settings.
TEST(SaveSettings, KeepsTheStoredPositionAppliesAndAnnounces) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  records::AppSettings stored;
  stored.taskbar_monitor_position = records::MonitorPosition{5, 6};
  ASSERT_TRUE(db::store_app_settings(state->database, stored).ok());

  records::AppSettings sent;
  sent.window_layer = "bottom";
  sent.sound_enabled = false;
  sent.performance_metrics.disk = false;
  sent.taskbar_monitor_position = records::MonitorPosition{900, 900};
  Answer a = h.call("save_settings", "{\"settings\":" + settings_json(sent) + "}");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");

  records::AppSettings expected = sent;
  expected.taskbar_monitor_position = records::MonitorPosition{5, 6};
  EXPECT_EQ(db::load_app_settings(state->database).value(), expected);
  std::vector<shell::RecordedEvent> events = h.desktop().events_named("settings-updated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload_json, settings_json(expected));
  EXPECT_TRUE(state->window_layer_bottom->bottom());
  // The performance config is shared, so its mutex is held while the flags are read. With disk off
  // in the sent settings, metrics->disk must be false.
  std::lock_guard<std::mutex> lock(state->performance->mu);
  ASSERT_TRUE(state->performance->metrics.has_value());
  EXPECT_FALSE(state->performance->metrics->disk);
}

// Only the exact lowercase word bottom turns the layer on, so Bottom moves it off. Disabling the
// monitor removes the window created just before and leaves no metrics config.
TEST(SaveSettings, LayerWordIsCaseSensitiveAndAMonitorSwitchedOffGoes) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  state->window_layer_bottom->set(true);
  ASSERT_TRUE(h.desktop().create_window(taskbar::taskbar_monitor_window_options()).ok());
  Answer a = h.call("save_settings",
                    R"({"settings":{"windowLayer":"Bottom","taskbarMonitorEnabled":false}})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_FALSE(state->window_layer_bottom->bottom());
  EXPECT_EQ(h.desktop().get_window(taskbar::kTaskbarMonitorLabel), nullptr);
  std::lock_guard<std::mutex> lock(state->performance->mu);
  EXPECT_FALSE(state->performance->metrics.has_value());
}

// The replaced sync service fails after the new appearance is already stored and the event already
// sent. Only the answer carries the service's error text.
TEST(SaveSettings, ATaskbarSyncFailureIsAnsweredAfterTheStore) {
  Services s = default_services();
  s.sync_taskbar_monitor_window = [](shell::Desktop&, const records::AppSettings&) {
    return Status(make_error("创建任务栏监视器失败：x"));
  };
  AppHarness h(s);
  std::shared_ptr<AppState> state = h.manage();
  Answer a = h.call("save_settings", R"({"settings":{"appearance":"retro"}})");
  EXPECT_EQ(a.json, "创建任务栏监视器失败：x");
  EXPECT_EQ(db::load_app_settings(state->database).value().appearance, "retro");
  EXPECT_EQ(h.desktop().events_named("settings-updated").size(), 1u);
}

TEST(SaveSettings, AChoiceOutsideItsSetIsRefusedAndNothingIsStored) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  records::AppSettings stored;
  stored.appearance = "liquid";
  ASSERT_TRUE(db::store_app_settings(state->database, stored).ok());
  const std::string prefix = "invalid args `settings` for command `save_settings`: ";
  struct Case {
    std::string settings;
    std::string error;
  };
  // A huge value is quoted only by its head, so the answer stays short.
  const std::string huge(127 * 1024, 'm');
  // Each case holds a choice outside its allowed set. The huge value is 127 * 1024 = 130048 bytes,
  // so the message quotes only its first 64 bytes and then the full size. The last case pairs a
  // bad quotaDisplayStyle with a valid windowLayer, and the check after the loop shows that the
  // valid field was not applied either.
  const Case cases[] = {
      {R"({"appearance":")" + huge + "\"}",
       prefix + R"(invalid value: string ")" + huge.substr(0, 64) +
           R"("… (130048 bytes), expected one of `retro`, `modern`, `liquid`)"},
      {R"({"appearance":"xyz\u0000<script>"})",
       prefix + R"(invalid value: string "xyz\u0000<script>", expected one of `retro`, )"
                R"(`modern`, `liquid`)"},
      {R"({"historyScope":"../../etc"})",
       prefix + R"(invalid value: string "../../etc", expected one of `all`, `30d`, `now`)"},
      {R"({"quotaDisplayStyle":"month","windowLayer":"bottom"})",
       prefix + R"(invalid value: string "month", expected one of `week`, `fiveHour`, `all`)"},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters go into the trace, so the huge case does not flood the failure
    // output.
    SCOPED_TRACE(c.settings.substr(0, 80));
    Answer a = h.call("save_settings", R"({"settings":)" + c.settings + "}");
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.error);
  }
  // After every refusal the record is still the one stored at the start, no event went out, and
  // the layer never moved to bottom.
  EXPECT_EQ(db::load_app_settings(state->database).value(), stored);
  EXPECT_TRUE(h.desktop().events_named("settings-updated").empty());
  EXPECT_FALSE(state->window_layer_bottom->bottom());
}

// The stored record holds values no save would accept, including an appearance with an embedded
// NUL that is given an explicit length of 12. Loading must still succeed. The dashboard shows
// defaults in place of the unknown choices but keeps the valid windowLayer, and sending that view
// back is accepted and becomes the stored record.
TEST(SaveSettings, ARecordStoredWithUnknownChoicesStillLoadsAndSavesAgain) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  records::AppSettings old;
  old.history_scope = "../../etc";
  old.appearance = std::string("xyz\0<script>", 12);
  old.quota_display_style = "month";
  old.window_layer = "bottom";
  ASSERT_TRUE(db::store_app_settings(state->database, old).ok());

  Answer dashboard = h.call("get_dashboard");
  ASSERT_TRUE(dashboard.ok) << dashboard.json;
  const json::Value answer = testing::parsed(dashboard);
  const json::Value* shown = answer.find("settings");
  ASSERT_NE(shown, nullptr);
  records::AppSettings expected;
  expected.window_layer = "bottom";
  EXPECT_EQ(shown->dump(), settings_json(expected));
  // The page sends back what it was shown.
  Answer a = h.call("save_settings", "{\"settings\":" + shown->dump() + "}");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(db::load_app_settings(state->database).value(), expected);
}

// The replaced constraint maps (10, 20) to (max(10, 100), 1040) = (100, 1040). With dragging off,
// the call answers null but stores and emits nothing. Once the stored record allows dragging, the
// constrained position is stored and announced with the whole record as payload.
TEST(SaveMonitorPosition, StoresTheConstrainedPositionOnlyWhenDraggingIsAllowed) {
  Services s = default_services();
  s.constrain_monitor_position = [](shell::Desktop&, int32_t x, int32_t) {
    return Result<records::MonitorPosition>(records::MonitorPosition{std::max(x, 100), 1040});
  };
  AppHarness h(s);
  std::shared_ptr<AppState> state = h.manage();
  // Dragging off (the default): nothing stored, nothing sent.
  EXPECT_EQ(h.call("save_monitor_position", R"({"x":10,"y":20})").json, "null");
  EXPECT_FALSE(db::load_app_settings(state->database).value().taskbar_monitor_position);
  EXPECT_TRUE(h.desktop().events_named("settings-updated").empty());

  records::AppSettings allow;
  allow.taskbar_monitor_allow_dragging = true;
  ASSERT_TRUE(db::store_app_settings(state->database, allow).ok());
  EXPECT_EQ(h.call("save_monitor_position", R"({"x":10,"y":20})").json, "null");
  records::AppSettings stored = db::load_app_settings(state->database).value();
  EXPECT_EQ(stored.taskbar_monitor_position, (records::MonitorPosition{100, 1040}));
  std::vector<shell::RecordedEvent> events = h.desktop().events_named("settings-updated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload_json, settings_json(stored));
}

// With the default services and no monitor window, the position passes through unchanged, even at
// the int32 limits.
TEST(SaveMonitorPosition, TheProgramsConstraintKeepsThePositionWithoutAMonitorWindow) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  records::AppSettings allow;
  allow.taskbar_monitor_allow_dragging = true;
  ASSERT_TRUE(db::store_app_settings(state->database, allow).ok());
  EXPECT_TRUE(h.call("save_monitor_position", R"({"x":-2147483648,"y":2147483647})").ok);
  EXPECT_EQ(db::load_app_settings(state->database).value().taskbar_monitor_position,
            (records::MonitorPosition{-2147483648, 2147483647}));
}

TEST(SettingsWriters, NoPositionIsLostToAConcurrentSaveSettings) {
  // Positions are saved one after another while save_settings runs over and over; each of
  // those reads the stored record and writes it back, so without one lock around each
  // read-change-write a later position would be overwritten by an earlier one.
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  records::AppSettings allow;
  allow.taskbar_monitor_allow_dragging = true;
  ASSERT_TRUE(db::store_app_settings(state->database, allow).ok());
  std::atomic<bool> done{false};
  // Each save keeps dragging allowed, so save_monitor_position never skips a position. The loop
  // runs until done is set.
  std::future<void> saving = std::async(std::launch::async, [&] {
    while (!done.load()) {
      Answer a = h.call("save_settings", R"({"settings":{"taskbarMonitorAllowDragging":true}})");
      EXPECT_TRUE(a.ok) << a.json;
    }
  });
  constexpr int kPositions = 40;
  for (int i = 1; i <= kPositions; ++i) {
    Answer a = h.call("save_monitor_position", "{\"x\":" + std::to_string(i) + ",\"y\":0}");
    EXPECT_TRUE(a.ok) << a.json;
  }
  done = true;
  saving.get();
  std::optional<records::MonitorPosition> kept =
      db::load_app_settings(state->database).value().taskbar_monitor_position;
  ASSERT_TRUE(kept.has_value());
  // Positions 1 to 40 are saved in order on one thread, so the stored x must be the last one, 40.
  // An older value would mean a save_settings write-back replaced a newer position.
  EXPECT_EQ(kept->x, kPositions);
}

}  // namespace
}  // namespace zorvane::app
