// Waiting for a killed process group to empty, for the tests of code that ends child
// process groups. Thread-safe.
#ifndef ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_
#define ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_

#include <sys/types.h>

#include <chrono>
#include <thread>

#include "platform/process/child_process.h"

namespace zorvane::testing {

// Whether every process of group `pgid` is gone within 10 s (killed ones may take a moment).
inline bool group_empties(pid_t pgid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::count_group_members(pgid) > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_
