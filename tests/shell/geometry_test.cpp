/*
 * Checks conversion between logical and physical pixels, and the JSON forms of positions, sizes
 * and monitors handed to the page.
 */
#include "shell/geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorvane::shell {
namespace {

TEST(Geometry, LogicalToPhysicalRoundsHalfAwayFromZeroAndSaturates) {
  struct Case {
    double logical;
    double scale;
    int32_t physical;
  };
  // Rounding is half away from zero: 250 × 1.25 = 312.5 gives 313, and -0.5 gives -1. Results
  // outside the int32 range clamp to its limits, and NaN gives 0.
  const Case cases[] = {
      {250, 1.0, 250},         {250, 1.25, 313},
      {270, 1.5, 405},         {0.5, 1.0, 1},
      {-0.5, 1.0, -1},         {76, 2.0, 152},
      {36, 1.75, 63},          {1e12, 1.0, INT32_MAX},
      {-1e12, 1.0, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logical_to_physical(c.logical, c.scale), c.physical) << c.logical << " x " << c.scale;
  }
  EXPECT_EQ(to_physical({250, 270}, 2.0), (PhysicalSize{500, 540}));
  // The reverse conversion is not rounded: 313 / 1.25 = 250.4, so a round trip need not return the
  // starting value.
  EXPECT_DOUBLE_EQ(physical_to_logical(313, 1.25), 250.4);
}

TEST(Geometry, JsonFormsAreThePageRecords) {
  EXPECT_EQ(to_json(PhysicalPosition{-8, 1040}), R"({"x":-8,"y":1040})");
  EXPECT_EQ(to_json(PhysicalSize{250, 270}), R"({"width":250,"height":270})");
  // Logical values and the scale factor are written as doubles with a decimal point, so 250 prints
  // as 250.0; physical values are integers.
  EXPECT_EQ(to_json(LogicalSize{250, 270.5}), R"({"width":250.0,"height":270.5})");
  MonitorInfo m;
  m.name = "DP-1";
  m.scale_factor = 2;
  m.bounds = {{0, 0}, {3840, 2160}};
  m.work_area = {{0, 0}, {3840, 2080}};
  EXPECT_EQ(to_json(m),
            R"({"name":"DP-1","scaleFactor":2.0,"position":{"x":0,"y":0},)"
            R"("size":{"width":3840,"height":2160},"workArea":{"position":{"x":0,"y":0},)"
            R"("size":{"width":3840,"height":2080}}})");
}

}  // namespace
}  // namespace zorvane::shell
