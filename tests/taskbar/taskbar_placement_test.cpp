// The taskbar monitor's placement arithmetic, as tables against the worked examples: bands,
// scales, metric sets, centred or left-aligned icons, saved and default x, clamps.
#include "taskbar/taskbar_placement.h"

#include <gtest/gtest.h>

namespace zorvane::taskbar {
namespace {

// The 1920 x 1080 screen at the origin that every case uses unless it names another.
constexpr ScreenRect kScreen{0, 0, 1920, 1080};

// The flags go in the order cpu, memory, disk, network, the order the tables below list them in.
records::PerformanceMetrics metrics(bool cpu, bool memory, bool disk, bool network) {
  return {cpu, memory, disk, network};
}

// A strip's width is this factor times its height: the all-metrics 7.5 at height 48 gives the 360
// of the placement cases, and 1.875 with performance off gives 90.
TEST(StripWidthFactor, FollowsTheShownParts) {
  struct Case {
    bool enabled;
    records::PerformanceMetrics m;
    double factor;
  } cases[] = {
      {false, metrics(true, true, true, true), 1.875},
      {true, metrics(true, true, true, true), 7.5},
      {true, metrics(false, false, false, true), 4.875},
      {true, metrics(true, false, false, false), 3.0},
      {true, metrics(true, true, true, false), 4.75},
      // Everything switched off shows no performance item, so no extra gap.
      {true, metrics(false, false, false, false), 1.875},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(strip_width_factor(c.enabled, c.m), c.factor)
        << c.enabled << c.m.cpu << c.m.memory << c.m.disk << c.m.network;
  }
}

// The fallback band is the screen's bottom 40 x scale pixels, truncated: 40 x 1.25 = 50 puts its
// top at 1080 - 50 = 1030.
TEST(TaskbarBand, FirstHorizontalOverlappingBarElseTheFallback) {
  const ScreenRect bottom_bar{0, 1032, 1920, 1080};
  const ScreenRect vertical_bar{0, 0, 48, 1080};
  // Horizontal but wholly right of kScreen, so it does not overlap it.
  const ScreenRect other_screen_bar{1920, 1032, 3840, 1080};
  struct Case {
    const char* name;
    double scale;
    std::vector<ScreenRect> bars;
    ScreenRect band;
  } cases[] = {
      {"bottom bar", 1, {bottom_bar}, bottom_bar},
      {"vertical bar is never used", 1, {vertical_bar, bottom_bar}, bottom_bar},
      {"bar of another screen is skipped", 1, {other_screen_bar, bottom_bar}, bottom_bar},
      {"no bar: 40 px band", 1, {}, {0, 1040, 1920, 1080}},
      {"only a vertical bar", 1, {vertical_bar}, {0, 1040, 1920, 1080}},
      {"fallback at 1.25", 1.25, {}, {0, 1030, 1920, 1080}},
      {"fallback at 1.5", 1.5, {}, {0, 1020, 1920, 1080}},
      {"fallback at 2", 2, {}, {0, 1000, 1920, 1080}},
      // 40 x 1.37 = 54.8: the band's height is truncated.
      {"fallback truncates", 1.37, {}, {0, 1026, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(taskbar_band(kScreen, c.scale, c.bars), c.band) << c.name;
  }
}

// A band 5 px or higher gives the strip its own height. Below that the strip is 40 x scale
// rounded, so 4 px at 1.25 gives 50. At 0.01 the 0.4 rounds to 0 and is raised to 1.
TEST(StripHeight, BandHeightOrFortyTimesScaleRounded) {
  struct Case {
    int32_t band_height;
    double scale;
    int32_t height;
  } cases[] = {
      {48, 1, 48},  {5, 1, 5},  {4, 1, 40},    {4, 1.25, 50},
      {0, 1.5, 60}, {2, 2, 80}, {3, 1.37, 55},  // 54.8 rounds up, unlike the fallback band
      {1, 0.01, 1},                             // never below 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_height({0, 1000, 1920, 1000 + c.band_height}, c.scale), c.height)
        << c.band_height << " @" << c.scale;
  }
}

// One whole placement: the constraint, the default x and where a placement puts the strip.
struct PlacementCase {
  const char* name;
  ScreenRect screen = kScreen;
  double scale = 1;
  // Defaults to a 48 px bar along kScreen's bottom, so most cases differ from the first by one or
  // two fields.
  std::vector<ScreenRect> bars = {{0, 1032, 1920, 1080}};
  bool icons_centered = true;
  bool performance = true;
  records::PerformanceMetrics m;
  std::optional<records::MonitorPosition> saved;
  bool allow_dragging = false;
  // first tells target_x whether this is the first placement; current_x is where the strip already
  // is, which some later placements keep.
  bool first = true;
  int32_t current_x = 0;
  // Band left, band right, strip top, strip width and strip height: the DragConstraint test's
  // max_x of 1920 - 360 = 1560 shows the order.
  DragConstraint constraint;
  int32_t x;
};

TEST(PlanPlacement, WorkedExamples) {
  // With centred icons the default x is the band's left plus 16 x scale (16, 20, 24, 32 below;
  // 1920 + 16 = 1936 on the second screen). Left-aligned icons centre the strip instead: (1920 -
  // 360) / 2 = 780. The thin bar is 3 px high, so the strip is 80 high and its top is 1080 - 80 =
  // 1000.
  const PlacementCase cases[] = {
      {.name = "48 px bar, all metrics, centred icons",
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 16},
      {.name = "left-aligned icons: centred in the band",
       .icons_centered = false,
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 780},
      {.name = "performance off",
       .performance = false,
       .constraint = {0, 1920, 1032, 90, 48},
       .x = 16},
      {.name = "network only",
       .m = metrics(false, false, false, true),
       .constraint = {0, 1920, 1032, 234, 48},
       .x = 16},
      {.name = "no bar at 1.25: fallback band, margin 20",
       .scale = 1.25,
       .bars = {},
       .constraint = {0, 1920, 1030, 375, 50},
       .x = 20},
      {.name = "no bar at 1.5",
       .scale = 1.5,
       .bars = {},
       .constraint = {0, 1920, 1020, 450, 60},
       .x = 24},
      {.name = "no bar at 2",
       .scale = 2,
       .bars = {},
       .constraint = {0, 1920, 1000, 600, 80},
       .x = 32},
      {.name = "thin bar at 2: height 80 on the bar's bottom",
       .scale = 2,
       .bars = {{0, 1077, 1920, 1080}},
       .constraint = {0, 1920, 1000, 600, 80},
       .x = 32},
      {.name = "saved x on the first placement",
       .saved = records::MonitorPosition{500, 7},
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 500},
      {.name = "saved x beyond the right end is pulled back",
       .saved = records::MonitorPosition{1800, 0},
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 1560},
      {.name = "saved x left of the band is pulled in",
       .saved = records::MonitorPosition{-300, 0},
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 0},
      {.name = "later placement without saved x or dragging: default",
       .first = false,
       .current_x = 900,
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 16},
      {.name = "later placement with dragging: current x stays",
       .allow_dragging = true,
       .first = false,
       .current_x = 900,
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 900},
      {.name = "later placement with a saved position: current x, clamped",
       .saved = records::MonitorPosition{100, 0},
       .first = false,
       .current_x = 5000,
       .constraint = {0, 1920, 1032, 360, 48},
       .x = 1560},
      {.name = "second screen: band limited to the screen",
       .screen = {1920, 0, 3840, 1080},
       .bars = {{0, 1032, 1920, 1080}, {1800, 1040, 4000, 1080}},
       .constraint = {1920, 3840, 1040, 300, 40},
       .x = 1936},
      {.name = "band narrower than the strip: x fixed at the left end",
       .bars = {{100, 1032, 300, 1080}},
       .icons_centered = false,
       .constraint = {100, 300, 1032, 360, 48},
       .x = 100},
  };
  // Settings carry the performance flags, the saved position and the dragging switch.
  // plan_constraint picks the band and sizes the strip, default_x is derived from that constraint,
  // and target_x must give the case's x from the two.
  for (const PlacementCase& c : cases) {
    records::AppSettings settings;
    settings.performance_monitor_enabled = c.performance;
    settings.performance_metrics = c.m;
    settings.taskbar_monitor_position = c.saved;
    settings.taskbar_monitor_allow_dragging = c.allow_dragging;
    PlacementInput input{c.screen, c.scale, c.bars, c.icons_centered};
    const DragConstraint constraint = plan_constraint(input, settings);
    EXPECT_EQ(constraint, c.constraint) << c.name;
    const int32_t d = default_x(constraint, c.icons_centered, c.scale);
    EXPECT_EQ(target_x(constraint, d, c.first, c.current_x, settings), c.x) << c.name;
  }
}

TEST(DragConstraint, ClampKeepsTheWholeStripInTheBand) {
  // A strip 360 wide in the band 0..1920, so x may run from 0 to 1560 inclusive.
  const DragConstraint c{0, 1920, 1032, 360, 48};
  EXPECT_EQ(c.max_x(), 1560);
  EXPECT_EQ(c.clamp_x(-1), 0);
  EXPECT_EQ(c.clamp_x(1561), 1560);
  EXPECT_EQ(c.clamp_x(700), 700);
  // Wider than its band: the range shrinks to its left end.
  const DragConstraint narrow{100, 300, 0, 360, 48};
  EXPECT_EQ(narrow.max_x(), 100);
  EXPECT_EQ(narrow.clamp_x(250), 100);
}

// Entries are keyed by window id. A second set for the same id replaces the first, and removing an
// id that has no entry is allowed.
TEST(DragConstraints, MapStoresReplacesAndForgets) {
  const uint64_t window = 0x5100001;
  EXPECT_FALSE(lookup_drag_constraint(window).has_value());
  set_drag_constraint(window, {0, 100, 5, 10, 10});
  set_drag_constraint(window, {1, 200, 6, 10, 10});
  EXPECT_EQ(lookup_drag_constraint(window), (DragConstraint{1, 200, 6, 10, 10}));
  remove_drag_constraint(window);
  EXPECT_FALSE(lookup_drag_constraint(window).has_value());
  remove_drag_constraint(window);  // no entry: no error
}

}  // namespace
}  // namespace zorvane::taskbar
