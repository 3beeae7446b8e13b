// The pace of the window keepers (taskbar strip, desktop layer): one pass every 250 ms, a sleep
// that a stop request ends at once. Thread-safe.
//
// KeeperPace paces a keeper whose window-system session tells of changes: a pass follows a
// change within one period (at most one pass a period), and without changes one pass every
// `idle_periods` periods; a keeper without such a session passes every period. So a keeper at
// rest neither wakes four times a second nor asks the X server what it already knows.
#ifndef ZORVANE_PLATFORM_X11_KEEPER_PACE_H_
#define ZORVANE_PLATFORM_X11_KEEPER_PACE_H_

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/x11/desktop_session.h"

namespace zorvane::platform::x11 {

inline constexpr auto kKeeperPeriod = std::chrono::milliseconds(250);

// Sleeps one keeper period; false when `stop` was requested meanwhile.
inline bool sleep_keeper_period(std::stop_token& stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, kKeeperPeriod, [] { return false; });
  return !stop.stop_requested();
}

// One owning thread.
class KeeperPace {
 public:
  // Why a pass runs.
  enum class Pass {
    kPeriod,  // a period went by (no session telling of changes)
    kChange,  // the window system told of a change, or nudge() was called
    kIdle,    // `idle_periods` periods without a change
  };

  KeeperPace(std::stop_token stop, unsigned idle_periods)
      : stop_(std::move(stop)),
        idle_span_(kKeeperPeriod * idle_periods),
        wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        on_stop_(stop_, [fd = wake_fd_] {
          if (fd >= 0) (void)!write(fd, &kOne, sizeof kOne);
        }) {}
  ~KeeperPace() {
    if (wake_fd_ >= 0) close(wake_fd_);
  }
  KeeperPace(const KeeperPace&) = delete;
  KeeperPace& operator=(const KeeperPace&) = delete;

  // Makes the next pass come within a period, as a change does. Thread-safe.
  void nudge() const {
    if (wake_fd_ >= 0) (void)!write(wake_fd_, &kOne, sizeof kOne);
  }
  // Readable after a nudge or a stop request; for waiters of other kinds (a flag's writer).
  int wake_fd() const { return wake_fd_; }

  // Waits for the next pass; none once stop is requested. `session` tells of changes when
  // `watching` (its watch() answered true); else every period is a pass.
  std::optional<Pass> next(DesktopSession* session, bool watching) {
    using Clock = std::chrono::steady_clock;
    if (session == nullptr || !watching || wake_fd_ < 0) {
      if (!sleep_keeper_period(stop_)) return std::nullopt;
      last_ = Clock::now();
      return Pass::kPeriod;
    }
    const Clock::time_point idle_at = last_ + idle_span_;
    Pass pass = Pass::kIdle;
    for (Clock::time_point now = Clock::now(); now < idle_at; now = Clock::now()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(idle_at - now);
      if (session->wait_for_change(left, wake_fd_)) {
        pass = Pass::kChange;
        break;
      }
      if (stop_.stop_requested()) return std::nullopt;
      if (take_nudge()) {
        pass = Pass::kChange;
        break;
      }
    }
    if (pass == Pass::kChange) {
      // At most one pass a period: the rest of a burst of changes is taken with this one.
      const Clock::time_point due = last_ + kKeeperPeriod;
      if (Clock::now() < due) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        cv.wait_until(lock, stop_, due, [] { return false; });
      }
      (void)session->wait_for_change(std::chrono::milliseconds(0), wake_fd_);
    }
    if (stop_.stop_requested()) return std::nullopt;
    last_ = Clock::now();
    return pass;
  }

 private:
  static constexpr uint64_t kOne = 1;

  bool take_nudge() {
    uint64_t count = 0;
    return read(wake_fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
  }

  std::stop_token stop_;
  const std::chrono::steady_clock::duration idle_span_;
  const int wake_fd_;
  std::stop_callback<std::function<void()>> on_stop_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace zorvane::platform::x11

#endif  // ZORVANE_PLATFORM_X11_KEEPER_PACE_H_
