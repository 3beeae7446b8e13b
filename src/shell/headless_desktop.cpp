#include "shell/headless_desktop.h"

#include "util/json_write.h"

namespace zorvane::shell {

std::string event_line(std::string_view name, std::string_view payload_json) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("event").string(name).key("payload").raw(payload_json).end_object();
  return out;
}

void HeadlessDesktop::emit(std::string_view name, std::string_view payload_json) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back({std::string(name), std::string(payload_json)});
  if (print_to_ != nullptr) {
    std::string line = event_line(name, payload_json);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), print_to_);
    std::fflush(print_to_);
  }
  changed_.notify_all();
}

std::vector<RecordedEvent> HeadlessDesktop::events() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

std::vector<RecordedEvent> HeadlessDesktop::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

void HeadlessDesktop::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  events_.clear();
}

bool HeadlessDesktop::wait_for(
    const std::function<bool(const std::vector<RecordedEvent>&)>& predicate,
    std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return predicate(events_); });
}

}  // namespace zorvane::shell
