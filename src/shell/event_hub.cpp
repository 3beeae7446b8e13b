/*
 * Keeps a registry of listeners keyed by id under one mutex. listen() checks the name and hands
 * out ids from a counter starting at 1; unlisten() and forget_window() remove entries; targets()
 * and window_listeners() collect matching ids in id order.
 */
#include "shell/event_hub.h"

#include "util/text.h"

namespace zorvane::shell {

namespace {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<uint32_t> EventHub::listen(std::string_view window, std::string_view event) {
  if (!valid_event_name(event)) {
    return make_error("invalid event name \"" + text::refused_value(event).joined() +
                      "\": only letters, digits, -, /, : and _ are allowed");
  }
  std::lock_guard<std::mutex> lock(mu_);
  // The counter is never lowered, so the next listen() does not reuse a removed id.
  uint32_t id = next_id_++;
  listeners_[id] = Listener{std::string(window), std::string(event)};
  return id;
}

bool EventHub::unlisten(std::string_view window, uint32_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = listeners_.find(id);
  // An id registered by another window is left in place and answers false.
  if (it == listeners_.end() || it->second.window != window) return false;
  listeners_.erase(it);
  return true;
}

void EventHub::forget_window(std::string_view window) {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window == window; });
}

std::vector<EventTarget> EventHub::targets(std::string_view event) const {
  // The std::map groups ids by window and orders the result by label; the lock covers only the
  // scan, not building the result.
  std::map<std::string, std::vector<uint32_t>> by_window;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [id, l] : listeners_) {
      if (l.event == event) by_window[l.window].push_back(id);
    }
  }
  std::vector<EventTarget> out;
  for (auto& [window, ids] : by_window) out.push_back({window, std::move(ids)});
  return out;
}

std::vector<uint32_t> EventHub::window_listeners(std::string_view window,
                                                 std::string_view event) const {
  std::vector<uint32_t> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& [id, l] : listeners_) {
    if (l.window == window && l.event == event) out.push_back(id);
  }
  return out;
}

}  // namespace zorvane::shell
