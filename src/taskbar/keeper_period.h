// The pace of the window keepers (taskbar strip, desktop layer): one pass every 250 ms, a sleep
// that a stop request ends at once. Thread-safe.
#ifndef ZORVANE_TASKBAR_KEEPER_PERIOD_H_
#define ZORVANE_TASKBAR_KEEPER_PERIOD_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace zorvane::monitor {

inline constexpr auto kKeeperPeriod = std::chrono::milliseconds(250);

// Sleeps one keeper period; false when `stop` was requested meanwhile.
inline bool sleep_keeper_period(std::stop_token& stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, kKeeperPeriod, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace zorvane::monitor

#endif  // ZORVANE_TASKBAR_KEEPER_PERIOD_H_
