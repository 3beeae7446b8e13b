// The band in which the taskbar strip's window may lie (`DragConstraint`) and the one
// process-wide map from window handle to it, written by every placement and read by the
// window's move limits and by constrain_monitor_position.
//
// Thread-safe: the map sits behind a reader-writer lock; each call takes it for one copy, one
// insertion or one removal and holds no other lock meanwhile.
#ifndef ZORVANE_TASKBAR_DRAG_CONSTRAINTS_H_
#define ZORVANE_TASKBAR_DRAG_CONSTRAINTS_H_

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zorvane::taskbar {

// Physical pixels. The allowed x of the left edge runs from min_x to
// max(min_x, max_right - window_width), both ends included; y is always fixed_y.
struct DragConstraint {
  int32_t min_x = 0;
  int32_t max_right = 0;
  int32_t fixed_y = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;

  int32_t max_x() const {
    return std::max(min_x, static_cast<int32_t>(static_cast<int64_t>(max_right) - window_width));
  }
  int32_t clamp_x(int32_t x) const { return std::clamp(x, min_x, max_x()); }
  bool operator==(const DragConstraint&) const = default;
};

// A copy of the entry of `window` (a native handle), or none.
std::optional<DragConstraint> lookup_drag_constraint(uint64_t window);
// Inserts or replaces the entry of `window`.
void set_drag_constraint(uint64_t window, const DragConstraint& constraint);
// Removes the entry of `window` (the window is gone); no entry is no error.
void remove_drag_constraint(uint64_t window);

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_DRAG_CONSTRAINTS_H_
