// A desktop without windows: records every event (tests) and, when asked, prints each as one
// JSON line `{"event":NAME,"payload":VALUE}` (the headless driver). Thread-safe.
#ifndef ZORVANE_SHELL_HEADLESS_DESKTOP_H_
#define ZORVANE_SHELL_HEADLESS_DESKTOP_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/desktop.h"

namespace zorvane::shell {

struct RecordedEvent {
  std::string name;
  std::string payload_json;
};

class HeadlessDesktop : public Desktop {
 public:
  // `print_to` (borrowed, may be null): where each event is printed as a JSON line.
  explicit HeadlessDesktop(std::FILE* print_to = nullptr) : print_to_(print_to) {}

  void emit(std::string_view name, std::string_view payload_json) override;

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  void clear();
  // Waits until `predicate(events)` holds or `timeout` passes; answers whether it held.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& predicate,
                std::chrono::milliseconds timeout) const;

 private:
  std::FILE* print_to_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;  // guarded by mu_
};

// `{"event":NAME,"payload":VALUE}`
std::string event_line(std::string_view name, std::string_view payload_json);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_HEADLESS_DESKTOP_H_
