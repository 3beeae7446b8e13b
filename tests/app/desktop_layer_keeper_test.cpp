// The desktop-layer keeper of `main`: its decision table, and the thread on the headless
// desktop with a window system of the test's own.
#include "app/desktop_layer_keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "shell/headless_desktop.h"
#include "taskbar/fake_desktop_session.h"
#include "testing/testing.h"

namespace zorvane::app {
namespace {

using namespace std::chrono_literals;

TEST(DesktopLayerStep, EntersLiftsOnceAndLeavesDropsOnce) {
  struct Case {
    const char* name;
    bool on_desktop, iconified, desktop, bottom;
    DesktopLayerStep want;
  } cases[] = {
      {"entering", false, false, true, true, {false, true, false, true}},
      {"staying: nothing more is sent", true, false, true, true, {false, false, false, true}},
      {"leaving", true, false, false, true, {false, false, true, false}},
      {"layer top: the desktop changes nothing", false, false, true, false, {}},
      {"layer switched to top while lifted: keep-above left as it is",
       true,
       false,
       true,
       false,
       {}},
      {"iconified is restored in either layer",
       false,
       true,
       false,
       false,
       {true, false, false, false}},
      {"iconified on the desktop", false, true, true, true, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    const DesktopLayerStep s = desktop_layer_step(c.on_desktop, c.iconified, c.desktop, c.bottom);
    EXPECT_EQ(s.restore, c.want.restore) << c.name;
    EXPECT_EQ(s.lift, c.want.lift) << c.name;
    EXPECT_EQ(s.drop, c.want.drop) << c.name;
    EXPECT_EQ(s.on_desktop_after, c.want.on_desktop_after) << c.name;
  }
}

TEST(DesktopWidgetKeeper, RestoresLiftsAndDropsMain) {
  shell::HeadlessDesktop desktop;
  auto system = std::make_shared<taskbar::FakeWindowSystem>();
  WindowLayerFlag flag;
  records::AppSettings settings;
  settings.window_layer = "bottom";
  flag.set_from(settings);
  std::jthread keeper([&](std::stop_token stop) {
    run_desktop_widget_keeper(desktop, flag, taskbar::fake_opener(system), stop);
  });
  std::this_thread::sleep_for(300ms);  // passes without a window do nothing

  shell::WindowOptions o;
  o.label = "main";
  auto main = desktop.create_window(o);
  ASSERT_TRUE(main.ok());
  auto state = [&] { return *desktop.window_state("main"); };
  auto eventually = [](const std::function<bool()>& condition) {
    return testing::eventually(condition, 3s, 10ms);
  };
  ASSERT_TRUE((*main)->minimize().ok());
  EXPECT_TRUE(eventually([&] { return !state().minimized; }));
  EXPECT_FALSE(state().always_on_top);

  ASSERT_TRUE((*main)->hide().ok());
  system->change([](taskbar::FakeWindowSystem& s) { s.desktop_foreground = true; });
  EXPECT_TRUE(eventually([&] { return state().always_on_top && state().visible; }));
  // Lifted once: a keep-above taken away meanwhile is not asked again while on the desktop.
  ASSERT_TRUE((*main)->set_always_on_top(false).ok());
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(state().always_on_top);

  ASSERT_TRUE((*main)->set_always_on_top(true).ok());
  system->change([](taskbar::FakeWindowSystem& s) { s.desktop_foreground = false; });
  EXPECT_TRUE(eventually([&] { return !state().always_on_top; }));
}

// Told of changes by the window system, the keeper asks it nothing at rest and still acts on a
// change it is told of and on a change of the layer flag, without waiting for its idle pass.
TEST(DesktopWidgetKeeper, ToldOfChangesItAsksNothingAtRestAndActsWithinAPeriod) {
  shell::HeadlessDesktop desktop;
  auto system = std::make_shared<taskbar::FakeWindowSystem>();
  {
    std::lock_guard<std::mutex> lock(system->mu);
    system->tells_changes = true;
  }
  WindowLayerFlag flag;
  shell::WindowOptions o;
  o.label = "main";
  auto main = desktop.create_window(o);
  ASSERT_TRUE(main.ok());
  std::jthread keeper([&](std::stop_token stop) {
    run_desktop_widget_keeper(desktop, flag, taskbar::fake_opener(system), stop);
  });
  auto state = [&] { return *desktop.window_state("main"); };
  auto eventually = [](const std::function<bool()>& condition) {
    return testing::eventually(condition, 30s, 10ms);
  };
  // The first pass asks once; then the keeper rests through an idle pass and into the next
  // wait without asking anything.
  ASSERT_TRUE(eventually([&] { return system->waited() >= 1; }));
  const int settled = system->asked();
  ASSERT_TRUE(eventually([&] { return system->waits_that_ran_out() >= 1; }));
  const int rested = system->waited();
  ASSERT_TRUE(eventually([&] { return system->waited() > rested; }));
  EXPECT_EQ(system->asked(), settled) << "the window system was asked at rest";

  // Acted on the change: no wait ran out between the change and the act.
  int ran_out = system->waits_that_ran_out();
  ASSERT_TRUE((*main)->minimize().ok());
  system->change([](taskbar::FakeWindowSystem&) {});
  EXPECT_TRUE(eventually([&] { return !state().minimized; }));
  EXPECT_EQ(system->waits_that_ran_out(), ran_out) << "restored by the idle pass";

  // Once the pass that took the change is over (the keeper waits again), nothing was lifted.
  const int before = system->waited();
  system->change([](taskbar::FakeWindowSystem& s) { s.desktop_foreground = true; });
  ASSERT_TRUE(eventually([&] { return system->waited() > before; }));
  EXPECT_FALSE(state().always_on_top) << "layer top: the desktop changes nothing";
  ran_out = system->waits_that_ran_out();
  flag.set(true);  // no window-system change: the flag itself wakes the keeper
  EXPECT_TRUE(eventually([&] { return state().always_on_top; }));
  EXPECT_EQ(system->waits_that_ran_out(), ran_out) << "lifted by the idle pass";
}

}  // namespace
}  // namespace zorvane::app
