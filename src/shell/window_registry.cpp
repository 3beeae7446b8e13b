/*
 * Keeps the label-to-window map under one mutex, and its readers return copies so callers can act
 * on windows without the lock. add() checks the label and inserts it during a single lock hold.
 * remove() and clear() move windows out of the map, so their last references drop only after the
 * mutex is released.
 */
#include "shell/window_registry.h"

namespace zorvane::shell {

std::shared_ptr<Window> WindowRegistry::find(std::string_view label) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

std::vector<std::shared_ptr<Window>> WindowRegistry::windows() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& [label, w] : windows_) out.push_back(w);
  return out;
}

Status WindowRegistry::check_free_locked(std::string_view label) const {
  if (label.empty()) return make_error("a window needs a label");
  if (windows_.find(label) != windows_.end()) {
    return make_error("a window with label `" + std::string(label) + "` already exists");
  }
  return {};
}

Status WindowRegistry::check_free(std::string_view label) const {
  std::lock_guard<std::mutex> lock(mu_);
  return check_free_locked(label);
}

Status WindowRegistry::add(std::shared_ptr<Window> window) {
  std::lock_guard<std::mutex> lock(mu_);
  // The check and the insert share one lock hold, so two adds of the same label cannot both
  // succeed.
  ZV_RETURN_IF_ERROR(check_free_locked(window->label()));
  windows_.emplace(window->label(), std::move(window));
  return {};
}

void WindowRegistry::remove(std::string_view label) {
  // Declared before the lock_guard, so it is destroyed after the mutex unlocks, and a window torn
  // down here may call back into the registry.
  std::shared_ptr<Window> gone;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  gone = std::move(it->second);
  windows_.erase(it);
}  // `gone` is released after the lock

void WindowRegistry::clear() {
  std::map<std::string, std::shared_ptr<Window>, std::less<>> gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    gone.swap(windows_);
  }
  // The windows are released outside the lock: a window's teardown may call back in.
}

}  // namespace zorvane::shell
