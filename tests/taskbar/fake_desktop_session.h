// A DesktopSession whose answers the test sets, shared between the test's thread and the keeper
// thread that reads it (thread-safe), with an opener that hands out sessions over it.
#ifndef ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_
#define ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "platform/x11/desktop_session.h"

namespace zorvane::taskbar {

struct FakeWindowSystem {
  std::mutex mu;
  std::vector<platform::x11::DockWindow> docks;            // guarded by mu
  std::vector<platform::x11::DockWindow> above;            // guarded by mu
  std::map<uint64_t, platform::x11::ManagedState> states;  // guarded by mu
  bool desktop_foreground = false;                         // guarded by mu
  // Sessions tell of every change(), as a real window system's events do.
  bool tells_changes = false;  // guarded by mu
  bool changed = false;        // guarded by mu: a change not yet told of
  int asks = 0;                // guarded by mu: questions answered
  // Waits for a change that may last (a keeper between passes), and those of them that ran
  // out of time rather than ending on a change or a wake; guarded by mu.
  int waits = 0;
  int waits_run_out = 0;

  template <typename F>
  void change(F f) {
    std::lock_guard<std::mutex> lock(mu);
    f(*this);
    changed = true;
  }
  int asked() {
    std::lock_guard<std::mutex> lock(mu);
    return asks;
  }
  int waited() {
    std::lock_guard<std::mutex> lock(mu);
    return waits;
  }
  int waits_that_ran_out() {
    std::lock_guard<std::mutex> lock(mu);
    return waits_run_out;
  }
};

class FakeDesktopSession : public platform::x11::DesktopSession {
 public:
  explicit FakeDesktopSession(std::shared_ptr<FakeWindowSystem> system)
      : system_(std::move(system)) {}
  std::vector<platform::x11::DockWindow> dock_windows() override {
    std::lock_guard<std::mutex> lock(system_->mu);
    ++system_->asks;
    return system_->docks;
  }
  std::vector<platform::x11::DockWindow> docks_above(uint64_t, size_t) override {
    std::lock_guard<std::mutex> lock(system_->mu);
    ++system_->asks;
    return system_->above;
  }
  std::optional<platform::x11::ManagedState> managed_state(uint64_t window) override {
    std::lock_guard<std::mutex> lock(system_->mu);
    ++system_->asks;
    auto it = system_->states.find(window);
    if (it == system_->states.end()) return std::nullopt;
    return it->second;
  }
  bool desktop_is_foreground() override {
    std::lock_guard<std::mutex> lock(system_->mu);
    ++system_->asks;
    return system_->desktop_foreground;
  }
  std::optional<uint64_t> active_window() override { return std::nullopt; }
  bool watch(uint64_t) override {
    std::lock_guard<std::mutex> lock(system_->mu);
    return system_->tells_changes;
  }
  bool wait_for_change(std::chrono::milliseconds timeout, int wake_fd) override {
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (timeout.count() > 0) {
      std::lock_guard<std::mutex> lock(system_->mu);
      ++system_->waits;
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(system_->mu);
        if (system_->changed) {
          system_->changed = false;
          return true;
        }
      }
      // Never out of time before `timeout`, as poll(2) in the real session is not: a wait that
      // ran out early would have the keeper wait again and again for the rest of its period.
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) {
        std::lock_guard<std::mutex> lock(system_->mu);
        if (timeout.count() > 0) ++system_->waits_run_out;
        return false;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
      pollfd wake{wake_fd, POLLIN, 0};
      if (poll(&wake, 1, static_cast<int>(std::min<int64_t>(left.count(), 5))) > 0) return false;
    }
  }

 private:
  std::shared_ptr<FakeWindowSystem> system_;
};

inline platform::x11::DesktopSessionOpener fake_opener(std::shared_ptr<FakeWindowSystem> system) {
  return [system] { return std::make_unique<FakeDesktopSession>(system); };
}

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_
