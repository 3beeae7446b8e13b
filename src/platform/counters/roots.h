// Where the system counters are read from: the /proc and /sys trees, injectable so that tests
// can point the readers at fixture folders. Plain value type; thread-compatible.
#ifndef ZORVANE_PLATFORM_COUNTERS_ROOTS_H_
#define ZORVANE_PLATFORM_COUNTERS_ROOTS_H_

#include <filesystem>

namespace zorvane::platform::counters {

struct Roots {
  std::filesystem::path proc = "/proc";
  std::filesystem::path sys = "/sys";
};

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_ROOTS_H_
