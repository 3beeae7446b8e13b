/*
 * Exercises HeadlessDesktop, a desktop kept in memory: windows are created and found by label, one
 * per label, keep the state asked of them, and answer with errors once destroyed. The monitor list
 * can be replaced to steer placement, emitted events are recorded by name, work posted to the UI
 * thread runs, and an exit code exists only after exit().
 */
#include "shell/headless_desktop.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>

namespace zorvane::shell {
namespace {

// Options for a 1280 × 815 window that asks to be centred.
WindowOptions centred_window(std::string label) {
  WindowOptions o;
  o.label = std::move(label);
  o.width = 1280;
  o.height = 815;
  o.center = true;
  return o;
}

// A small fixed-size strip built hidden and unfocused, so it can be placed before it is shown.
WindowOptions hidden_strip(std::string label) {
  WindowOptions o;
  o.label = std::move(label);
  o.width = 76;
  o.height = 36;
  o.resizable = false;
  o.visible = false;
  o.focused = false;
  return o;
}

TEST(HeadlessDesktop, WindowsByLabelKeepWhatWasAskedOfThem) {
  HeadlessDesktop desktop;
  const WindowOptions o = centred_window("workspace");
  ASSERT_TRUE(desktop.create_window(o).ok());
  EXPECT_FALSE(desktop.create_window(o).ok());  // one window per label
  auto w = desktop.get_window("workspace");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(desktop.get_window("main"), nullptr);
  // Centred in the work area of the primary monitor.
  EXPECT_EQ(*w->outer_position(), (PhysicalPosition{320, 112}));
  ASSERT_TRUE(w->minimize().ok());
  EXPECT_TRUE(*w->is_minimized());
  ASSERT_TRUE(w->unminimize().ok());
  ASSERT_TRUE(w->set_always_on_top(true).ok());
  // close() only counts a close request in the window's state; the window lives on until
  // destroy().
  ASSERT_TRUE(w->close().ok());
  auto state = desktop.window_state("workspace");
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->always_on_top);
  EXPECT_EQ(state->close_requests, 1);

  // Destroying drops the label from lookup, while window_state keeps a record of the window marked
  // destroyed.
  ASSERT_TRUE(w->destroy().ok());
  EXPECT_EQ(desktop.get_window("workspace"), nullptr);
  EXPECT_TRUE(desktop.window_labels().empty());
  // A handle kept after destruction answers with an error, never a crash.
  EXPECT_FALSE(w->show().ok());
  EXPECT_FALSE(w->inner_size().ok());
  EXPECT_TRUE(desktop.window_state("workspace")->destroyed);
  // The label is free again.
  EXPECT_TRUE(desktop.create_window(o).ok());
}

TEST(HeadlessDesktop, MonitorsEventsUiThreadAndExit) {
  HeadlessDesktop desktop;
  MonitorInfo left{"left", 1.0, {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}};
  MonitorInfo right{"right", 2.0, {{1920, 0}, {3840, 2160}}, {{1920, 0}, {3840, 2100}}};
  desktop.set_monitors({left, right});
  WindowOptions o = hidden_strip("taskbar-monitor");
  // x 2000 lies past 1920, where the right monitor begins, so that monitor is the current one and
  // its scale 2.0 applies.
  o.x = 2000;
  o.y = 10;
  ASSERT_TRUE(desktop.create_window(o).ok());
  auto w = desktop.get_window("taskbar-monitor");
  // Built hidden and unfocused; shown once placed.
  EXPECT_FALSE(*w->is_visible());
  EXPECT_FALSE(desktop.window_state("taskbar-monitor")->focused);
  EXPECT_EQ(*w->inner_size(), (PhysicalSize{76, 36}));
  EXPECT_EQ((*w->current_monitor())->name, "right");
  EXPECT_EQ((*w->primary_monitor())->name, "left");
  EXPECT_EQ(*w->scale_factor(), 2.0);

  desktop.emit("settings-updated", R"({"appearance":"retro"})");
  ASSERT_EQ(desktop.events_named("settings-updated").size(), 1u);

  std::promise<bool> ran;
  // get() blocks until the posted callback has run.
  desktop.run_on_ui_thread([&] { ran.set_value(true); });
  EXPECT_TRUE(ran.get_future().get());

  EXPECT_FALSE(desktop.exit_code().has_value());
  desktop.exit(0);
  EXPECT_EQ(desktop.exit_code(), 0);
}

}  // namespace
}  // namespace zorvane::shell
