// Where the taskbar strip's window goes and how large it is: the taskbar band of its screen,
// the strip's height and width (width factors of the view's parts, in units of the height),
// its drag constraint and its target position. Pure arithmetic on physical pixels; no window
// is touched here (taskbar_monitor.h applies the plan). Thread-safe.
#ifndef ZORVANE_TASKBAR_TASKBAR_PLACEMENT_H_
#define ZORVANE_TASKBAR_TASKBAR_PLACEMENT_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/desktop_session.h"
#include "records/settings.h"
#include "taskbar/drag_constraints.h"

namespace zorvane::taskbar {

using platform::x11::ScreenRect;

// Widths of the view's parts in units of the strip's height; the page lays itself out with
// the same table (web/src/features/taskbar-monitor/strip-widths.json).
struct StripWidths {
  double base;              // padding and the two quota rings with their gap
  double performance_gap;   // the extra gap before the first performance item
  double performance_ring;  // each performance ring with its gap
  double network;           // the network block with its gap
};
extern const StripWidths kStripWidths;

// The strip's height when the band is too thin, and the fallback band's height, at scale 1.
inline constexpr double kFallbackBandHeight = 40;
// The left margin of the strip when the panel's icons are centred, at scale 1.
inline constexpr double kCenteredIconsMargin = 16;

// The first of `taskbars` that overlaps `screen` and is wider than high; otherwise the band
// of 40 x scale pixels (truncated) at the bottom of the screen.
ScreenRect taskbar_band(const ScreenRect& screen, double scale,
                        const std::vector<ScreenRect>& taskbars);

// The band's height when above 4 pixels, else 40 x scale rounded; at least 1.
int32_t strip_height(const ScreenRect& band, double scale);

// 1.875, plus 0.875 per shown ring, 2.75 for the network block and 0.25 when any of the four
// is shown; 1.875 alone with the performance display off.
double strip_width_factor(bool performance_monitor_enabled,
                          const records::PerformanceMetrics& metrics);

struct PlacementInput {
  ScreenRect screen;
  double scale = 1;
  std::vector<ScreenRect> taskbars;  // in the order they are tried
  bool icons_centered = true;
};

// The band the strip keeps to and its size (window_width x window_height is the inner size).
DragConstraint plan_constraint(const PlacementInput& input, const records::AppSettings& settings);

// x where a placement puts the strip by default: 16 x scale right of the band's left end with
// centred panel icons, else centred in the band; clamped into the range.
int32_t default_x(const DragConstraint& constraint, bool icons_centered, double scale);

// x a placement moves the strip to: on the first placement the saved x (or the default), later
// the current x while a position is saved or dragging is allowed (else the default); clamped.
int32_t target_x(const DragConstraint& constraint, int32_t default_x, bool first_placement,
                 int32_t current_x, const records::AppSettings& settings);

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_TASKBAR_PLACEMENT_H_
