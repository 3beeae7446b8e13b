// Window geometry records and the conversions between logical and physical pixels.
//
// Sizes a page gives its window are logical pixels; positions, outer sizes, monitor geometry
// and the window-moved payload are physical pixels; the monitor's scale factor converts.
// Plain values; thread-compatible.
#ifndef ZORVANE_SHELL_GEOMETRY_H_
#define ZORVANE_SHELL_GEOMETRY_H_

#include <cstdint>
#include <string>

namespace zorvane::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

struct MonitorInfo {
  std::string name;
  double scale_factor = 1.0;
  PhysicalRect bounds;
  PhysicalRect work_area;
  bool operator==(const MonitorInfo&) const = default;
};

// Rounds half away from zero and saturates to the signed 32-bit range; NaN gives 0.
int32_t round_to_i32(double value);

// logical x scale, rounded half away from zero, saturated.
PhysicalSize to_physical(LogicalSize size, double scale_factor);

// Converts a coordinate in the desktop toolkit's units (logical) to physical pixels and back.
int32_t logical_to_physical(double logical, double scale_factor);
double physical_to_logical(int32_t physical, double scale_factor);

// JSON forms the page reads: {"width":w,"height":h}, {"x":x,"y":y}, and the monitor record
// {"name","scaleFactor","position","size","workArea":{"position","size"}}.
std::string to_json(LogicalSize size);
std::string to_json(PhysicalSize size);
std::string to_json(PhysicalPosition position);
std::string to_json(const MonitorInfo& monitor);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_GEOMETRY_H_
