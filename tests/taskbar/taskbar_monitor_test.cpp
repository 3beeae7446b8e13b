// The taskbar monitor window on the headless desktop with a window system of the test's own:
// sync builds, places, protects and shows it, re-places and destroys it; dragged positions
// are constrained; the keeper shows it again, asks for keep-above again and re-places it from
// the stored settings.
#include "taskbar/taskbar_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "db/settings_store.h"
#include "fake_desktop_session.h"
#include "shell/headless_desktop.h"
#include "taskbar/drag_constraints.h"
#include "taskbar/taskbar_window.h"
#include "testing/testing.h"

namespace zorvane::taskbar {
namespace {

using namespace std::chrono_literals;
using shell::HeadlessWindowState;
using shell::PhysicalPosition;
using shell::PhysicalSize;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3s) {
  return testing::eventually(condition, timeout, 10ms);
}

constexpr platform::x11::DockWindow kBottomPanel{7, {0, 1032, 1920, 1080}};

class TaskbarMonitorTest : public ::testing::Test {
 protected:
  TaskbarMonitorTest() {
    system_->docks = {kBottomPanel};
    host_.desktop = &desktop_;
    host_.open_session = fake_opener(system_);
  }
  ~TaskbarMonitorTest() override {
    // The constraint map is process-wide; the headless handle is the same for every test.
    if (auto w = desktop_.get_window(kTaskbarMonitorLabel)) {
      if (auto h = w->native_handle(); h.ok()) remove_drag_constraint(*h);
    }
  }

  HeadlessWindowState state() { return *desktop_.window_state(kTaskbarMonitorLabel); }
  size_t orientation_events() { return desktop_.events_named("monitor-orientation").size(); }
  uint64_t handle() { return *desktop_.get_window(kTaskbarMonitorLabel)->native_handle(); }

  shell::HeadlessDesktop desktop_;
  std::shared_ptr<FakeWindowSystem> system_ = std::make_shared<FakeWindowSystem>();
  TaskbarHost host_;
};

TEST_F(TaskbarMonitorTest, SyncBuildsPlacesThenProtectsAndShows) {
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, records::AppSettings{}).ok());
  HeadlessWindowState s = state();
  EXPECT_EQ(s.options.url, "index.html?view=taskbar-monitor");
  EXPECT_EQ(s.inner_size, (PhysicalSize{360, 48}));
  EXPECT_EQ(s.position, (PhysicalPosition{16, 1032}));
  EXPECT_EQ(s.move_limits, (shell::MoveLimits{0, 1560, 1032}));
  EXPECT_EQ(lookup_drag_constraint(handle()), (DragConstraint{0, 1920, 1032, 360, 48}));
  ASSERT_EQ(orientation_events(), 1u);
  EXPECT_EQ(desktop_.events_named("monitor-orientation")[0].payload_json, "false");
  // Protection runs on the UI thread and shows the window last.
  ASSERT_TRUE(eventually([&] { return state().visible; }));
  s = state();
  EXPECT_TRUE(s.kept_shown);
  EXPECT_TRUE(s.always_on_top);
  EXPECT_FALSE(s.focused);
  EXPECT_TRUE(desktop_.events_named("monitor-window-error").empty());
}

TEST_F(TaskbarMonitorTest, ResyncChangesOnlyWhatDiffersAndDisablingDestroys) {
  records::AppSettings settings;
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  EXPECT_EQ(orientation_events(), 1u);  // right size and place: nothing emitted

  settings.performance_monitor_enabled = false;
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  EXPECT_EQ(state().inner_size, (PhysicalSize{90, 48}));
  EXPECT_EQ(orientation_events(), 2u);

  const uint64_t h = handle();
  settings.taskbar_monitor_enabled = false;
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  EXPECT_TRUE(state().destroyed);
  EXPECT_FALSE(lookup_drag_constraint(h).has_value());
  // Without a window a position comes back as it is.
  Result<records::MonitorPosition> p = constrain_monitor_position(desktop_, -5, 9);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (records::MonitorPosition{-5, 9}));
  EXPECT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());  // nothing to destroy
}

TEST_F(TaskbarMonitorTest, ConstrainNeedsAPlacementAndClampsToTheBand) {
  ASSERT_TRUE(desktop_.create_window(taskbar_monitor_window_options()).ok());
  Result<records::MonitorPosition> early = constrain_monitor_position(desktop_, 10, 10);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message, "任务栏监视器位置约束尚未初始化");

  ASSERT_TRUE(sync_taskbar_monitor_window(host_, records::AppSettings{}).ok());
  struct Case {
    int32_t x, y;
    records::MonitorPosition want;
  } cases[] = {{5000, 3, {1560, 1032}}, {-40, 2000, {0, 1032}}, {700, 0, {700, 1032}}};
  for (const Case& c : cases) {
    Result<records::MonitorPosition> p = constrain_monitor_position(desktop_, c.x, c.y);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p, c.want) << c.x;
  }
  // Constraining moves nothing.
  EXPECT_EQ(state().position, (PhysicalPosition{16, 1032}));
}

TEST_F(TaskbarMonitorTest, SavedPositionAndTheFallbackBand) {
  records::AppSettings settings;
  settings.taskbar_monitor_position = records::MonitorPosition{1700, 3};
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  EXPECT_EQ(state().position, (PhysicalPosition{1560, 1032}));  // x pulled in, y never used
  settings.taskbar_monitor_enabled = false;
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());

  // No window system to ask: the band at the bottom of the screen.
  host_.open_session = nullptr;
  settings.taskbar_monitor_enabled = true;
  settings.taskbar_monitor_position.reset();
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, settings).ok());
  EXPECT_EQ(state().inner_size, (PhysicalSize{300, 40}));
  EXPECT_EQ(state().position, (PhysicalPosition{16, 1040}));
}

TEST_F(TaskbarMonitorTest, NoScreenIsAnError) {
  desktop_.set_monitors({});
  Status s = sync_taskbar_monitor_window(host_, records::AppSettings{});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "无法识别监视器所在屏幕");
  // The hidden window stays; the next sync only places it.
  EXPECT_FALSE(state().visible);
}

class TaskbarKeeperTest : public TaskbarMonitorTest {
 protected:
  void SetUp() override {
    auto opened = db::open_database(dir_ / "data" / db::kLedgerFileName);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    database_.emplace(std::move(opened).value());
    ASSERT_TRUE(sync_taskbar_monitor_window(host_, records::AppSettings{}).ok());
    ASSERT_TRUE(eventually([&] { return state().visible; }));
    window_ = desktop_.get_window(kTaskbarMonitorLabel);
    set_managed({.mapped = true, .above = true, .frame = {16, 1032, 376, 1080}});
    keeper_ = std::jthread(
        [this](std::stop_token stop) { run_taskbar_monitor_keeper(host_, *database_, stop); });
  }
  void TearDown() override { keeper_ = {}; }

  void set_managed(platform::x11::ManagedState s) {
    const uint64_t h = handle();
    system_->change([&](FakeWindowSystem& sys) { sys.states[h] = s; });
  }

  testing::TempDir dir_;
  std::optional<db::Database> database_;
  std::shared_ptr<shell::Window> window_;
  std::jthread keeper_;
};

TEST_F(TaskbarKeeperTest, ShowsAHiddenOrIconifiedWindowAndAsksForKeepAboveAgain) {
  ASSERT_TRUE(window_->hide().ok());
  ASSERT_TRUE(window_->minimize().ok());
  ASSERT_TRUE(window_->set_always_on_top(false).ok());
  set_managed({.mapped = false, .iconified = true, .above = false});
  EXPECT_TRUE(eventually([&] {
    HeadlessWindowState s = state();
    return s.visible && !s.minimized && s.always_on_top;
  })) << state().visible
      << state().minimized << state().always_on_top;
  EXPECT_FALSE(state().focused);
}

TEST_F(TaskbarKeeperTest, LiftsTheStripOnlyOverAPanelThatCoversIt) {
  ASSERT_TRUE(window_->set_always_on_top(false).ok());
  // Above and a panel above it elsewhere on the screen: nothing to do.
  system_->change([](FakeWindowSystem& s) { s.above = {{9, {0, 0, 1920, 40}}}; });
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(state().always_on_top);
  system_->change([](FakeWindowSystem& s) { s.above = {kBottomPanel}; });
  EXPECT_TRUE(eventually([&] { return state().always_on_top; }));
}

// Told of changes by the window system, the keeper asks it nothing at rest, acts on a change
// without waiting for its idle pass, and still places from settings stored meanwhile.
TEST_F(TaskbarKeeperTest, ToldOfChangesItAsksNothingAtRestAndStillKeepsAndPlaces) {
  keeper_ = {};
  {
    std::lock_guard<std::mutex> lock(system_->mu);
    system_->tells_changes = true;
  }
  keeper_ = std::jthread(
      [this](std::stop_token stop) { run_taskbar_monitor_keeper(host_, *database_, stop); });
  // Each idle pass is over once the keeper waits again.
  auto idle_pass_done = [&](int idle_passes) {
    if (!eventually([&] { return system_->waits_that_ran_out() >= idle_passes; }, 30s)) {
      return false;
    }
    const int waits = system_->waited();
    return eventually([&] { return system_->waited() > waits; }, 30s);
  };
  ASSERT_TRUE(idle_pass_done(1));  // the first passes and the first placement
  const int settled = system_->asked();
  ASSERT_TRUE(idle_pass_done(2));
  EXPECT_EQ(system_->asked(), settled) << "the window system was asked at rest";

  ASSERT_TRUE(window_->hide().ok());
  ASSERT_TRUE(window_->set_always_on_top(false).ok());
  const int ran_out = system_->waits_that_ran_out();
  set_managed({.mapped = false, .above = false, .frame = {16, 1032, 376, 1080}});
  EXPECT_TRUE(eventually([&] { return state().visible && state().always_on_top; }, 30s));
  EXPECT_EQ(system_->waits_that_ran_out(), ran_out) << "kept by the idle pass";

  records::AppSettings stored;
  stored.performance_metrics = {false, false, false, true};
  ASSERT_TRUE(db::store_app_settings(*database_, stored).ok());
  EXPECT_TRUE(eventually([&] { return state().inner_size == PhysicalSize{234, 48}; }, 4s));
}

TEST_F(TaskbarKeeperTest, ReplacesFromTheStoredSettingsEveryEighthPass) {
  records::AppSettings stored;
  stored.performance_metrics = {false, false, false, true};
  ASSERT_TRUE(db::store_app_settings(*database_, stored).ok());
  EXPECT_TRUE(eventually([&] { return state().inner_size == PhysicalSize{234, 48}; }, 4s));
  // Without a saved position or dragging, a strip moved aside goes back to its default x.
  ASSERT_TRUE(window_->set_position({900, 1032}).ok());
  EXPECT_TRUE(eventually([&] { return state().position.x == 16; }, 4s));
}

}  // namespace
}  // namespace zorvane::taskbar
