/*
 * Converts between logical and physical pixels by multiplying or dividing by the scale factor,
 * rounding through round_to_i32, and writes the geometry records as the JSON objects the page
 * reads.
 */
#include "shell/geometry.h"

#include <cmath>
#include <limits>

#include "util/json_write.h"

namespace zorvane::shell {

int32_t round_to_i32(double value) {
  // NaN is caught first because no comparison below would match it, and casting it to an integer
  // is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // half away from zero
  // Out-of-range values saturate: 3e9 gives 2147483647 and -3e9 gives -2147483648, while 2.5 gives
  // 3 and -2.5 gives -3.
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

int32_t logical_to_physical(double logical, double scale_factor) {
  // E.g. 100.5 logical at scale 1.25 is 125.625, which becomes 126 physical.
  return round_to_i32(logical * scale_factor);
}

double physical_to_logical(int32_t physical, double scale_factor) {
  // Nothing is rounded on the way back: 126 physical at scale 1.25 gives 100.8, not the 100.5 it
  // came from.
  return static_cast<double>(physical) / scale_factor;
}

PhysicalSize to_physical(LogicalSize size, double scale_factor) {
  return {logical_to_physical(size.width, scale_factor),
          logical_to_physical(size.height, scale_factor)};
}

namespace {

void write_position(json::Writer& w, PhysicalPosition p) {
  w.begin_object().field("x", p.x).field("y", p.y).end_object();
}

void write_size(json::Writer& w, PhysicalSize s) {
  w.begin_object().field("width", s.width).field("height", s.height).end_object();
}

}  // namespace

std::string to_json(LogicalSize size) {
  std::string out;
  json::Writer w(out);
  w.begin_object().field("width", size.width).field("height", size.height).end_object();
  return out;
}

std::string to_json(PhysicalSize size) {
  std::string out;
  json::Writer w(out);
  write_size(w, size);
  return out;
}

std::string to_json(PhysicalPosition position) {
  std::string out;
  json::Writer w(out);
  write_position(w, position);
  return out;
}

std::string to_json(const MonitorInfo& monitor) {
  std::string out;
  json::Writer w(out);
  w.begin_object().field("name", monitor.name).field("scaleFactor", monitor.scale_factor);
  w.key("position");
  write_position(w, monitor.bounds.position);
  w.key("size");
  write_size(w, monitor.bounds.size);
  w.key("workArea").begin_object().key("position");
  write_position(w, monitor.work_area.position);
  w.key("size");
  write_size(w, monitor.work_area.size);
  // The first end_object() closes workArea and the second closes the whole monitor record.
  w.end_object().end_object();
  return out;
}

}  // namespace zorvane::shell
