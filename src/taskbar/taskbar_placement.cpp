/*
 * Turns a screen, its scale and the known panel rectangles into a DragConstraint and an x for the
 * strip. plan_constraint picks the band, takes the height from it and the width from the height
 * times a factor, and clips the band to the screen. default_x and target_x then choose an x within
 * that range.
 */
#include "taskbar/taskbar_placement.h"

#include <algorithm>
#include <cmath>

#include "taskbar/strip_widths_generated.h"

namespace zorvane::taskbar {

namespace {

// Truncates towards zero, saturating to the signed 32-bit range (NaN gives 0).
int32_t trunc_to_i32(double v) {
  if (std::isnan(v)) return 0;
  // The bounds are tested in double before the cast, because casting an out-of-range double to
  // int32_t is undefined.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rounds half away from zero, saturating.
int32_t round_to_i32(double v) { return trunc_to_i32(std::round(v)); }

bool usable_taskbar(const ScreenRect& bar, const ScreenRect& screen) {
  return bar.overlaps(screen) && (bar.right - bar.left) > (bar.bottom - bar.top);
}

}  // namespace

const StripWidths kStripWidths = {kStripWidthBase, kStripWidthPerformanceGap,
                                  kStripWidthPerformanceRing, kStripWidthNetwork};

ScreenRect taskbar_band(const ScreenRect& screen, double scale,
                        const std::vector<ScreenRect>& taskbars) {
  for (const ScreenRect& bar : taskbars) {
    if (usable_taskbar(bar, screen)) return bar;
  }
  // Example: at scale 1.5 the fallback band is trunc(60.0) = 60 pixels high at the screen's
  // bottom.
  const int32_t t = trunc_to_i32(kFallbackBandHeight * scale);
  return {screen.left, static_cast<int32_t>(static_cast<int64_t>(screen.bottom) - t), screen.right,
          screen.bottom};
}

int32_t strip_height(const ScreenRect& band, double scale) {
  const int64_t h = static_cast<int64_t>(band.bottom) - band.top;
  // Example: a 48-pixel band gives 48, while a 3-pixel band at scale 1.25 gives round(50.0) = 50.
  const int32_t height = h > 4 ? static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX))
                               : round_to_i32(kFallbackBandHeight * scale);
  return std::max(height, 1);
}

double strip_width_factor(bool performance_monitor_enabled, const records::PerformanceMetrics& m) {
  double f = kStripWidths.base;
  if (!performance_monitor_enabled) return f;
  // Example: with cpu, memory and network on, the factor is 1.875 + 2 × 0.875 + 2.75 + 0.25 =
  // 6.625.
  const int rings = int{m.cpu} + int{m.memory} + int{m.disk};
  f += kStripWidths.performance_ring * rings;
  if (m.network) f += kStripWidths.network;
  if (rings > 0 || m.network) f += kStripWidths.performance_gap;
  return f;
}

DragConstraint plan_constraint(const PlacementInput& in, const records::AppSettings& settings) {
  const ScreenRect band = taskbar_band(in.screen, in.scale, in.taskbars);
  const int32_t h = strip_height(band, in.scale);
  const double factor =
      strip_width_factor(settings.performance_monitor_enabled, settings.performance_metrics);
  // Example: height 48 with factor 1.875 gives width round(90.0) = 90.
  const int32_t w = round_to_i32(factor * h);
  const int32_t left = std::max(in.screen.left, band.left);
  const int32_t right = std::min(in.screen.right, band.right);
  const int32_t bottom = std::min(in.screen.bottom, band.bottom);
  // fixed_y puts the strip's bottom on the higher of the screen's and the band's bottom edges.
  return {left, right, static_cast<int32_t>(static_cast<int64_t>(bottom) - h), w, h};
}

int32_t default_x(const DragConstraint& c, bool icons_centered, double scale) {
  const int64_t x =
      icons_centered ? int64_t{c.min_x} + round_to_i32(kCenteredIconsMargin * scale)
                     : c.min_x + (static_cast<int64_t>(c.max_right) - c.min_x - c.window_width) / 2;
  return c.clamp_x(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)));
}

int32_t target_x(const DragConstraint& c, int32_t default_x, bool first_placement,
                 int32_t current_x, const records::AppSettings& settings) {
  const std::optional<records::MonitorPosition>& saved = settings.taskbar_monitor_position;
  int32_t candidate = default_x;
  if (first_placement) {
    if (saved) candidate = saved->x;
  } else if (saved || settings.taskbar_monitor_allow_dragging) {
    candidate = current_x;
  }
  // The clamp keeps any saved or current x inside the band's range, even one taken under another
  // layout.
  return c.clamp_x(candidate);
}

}  // namespace zorvane::taskbar
