// A DesktopSession whose answers the test sets, shared between the test's thread and the keeper
// thread that reads it (thread-safe), with an opener that hands out sessions over it.
#ifndef ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_
#define ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_

#include <map>
#include <memory>
#include <mutex>

#include "platform/x11/desktop_session.h"

namespace zorvane::monitor {

struct FakeWindowSystem {
  std::mutex mu;
  std::vector<platform::x11::DockWindow> docks;            // guarded by mu
  std::vector<platform::x11::DockWindow> above;            // guarded by mu
  std::map<uint64_t, platform::x11::ManagedState> states;  // guarded by mu
  bool desktop_foreground = false;                         // guarded by mu

  template <typename F>
  void change(F f) {
    std::lock_guard<std::mutex> lock(mu);
    f(*this);
  }
};

class FakeDesktopSession : public platform::x11::DesktopSession {
 public:
  explicit FakeDesktopSession(std::shared_ptr<FakeWindowSystem> system)
      : system_(std::move(system)) {}
  std::vector<platform::x11::DockWindow> dock_windows() override {
    std::lock_guard<std::mutex> lock(system_->mu);
    return system_->docks;
  }
  std::vector<platform::x11::DockWindow> docks_above(uint64_t, size_t) override {
    std::lock_guard<std::mutex> lock(system_->mu);
    return system_->above;
  }
  std::optional<platform::x11::ManagedState> managed_state(uint64_t window) override {
    std::lock_guard<std::mutex> lock(system_->mu);
    auto it = system_->states.find(window);
    if (it == system_->states.end()) return std::nullopt;
    return it->second;
  }
  bool desktop_is_foreground() override {
    std::lock_guard<std::mutex> lock(system_->mu);
    return system_->desktop_foreground;
  }
  std::optional<uint64_t> active_window() override { return std::nullopt; }

 private:
  std::shared_ptr<FakeWindowSystem> system_;
};

inline platform::x11::DesktopSessionOpener fake_opener(std::shared_ptr<FakeWindowSystem> system) {
  return [system] { return std::make_unique<FakeDesktopSession>(system); };
}

}  // namespace zorvane::monitor

#endif  // ZORVANE_TESTS_TASKBAR_FAKE_DESKTOP_SESSION_H_
